/*
 * Checks that a transcript file survives being decoded to text and encoded again, as Windows-1252
 * or as UTF-8 with or without a byte-order mark. Decoding yields the text together with the
 * detected encoding, and that encoding has to be handed back when saving for the same bytes to
 * result. Line breaks are the exception: each kind is saved as CR LF. Several tests repeat the
 * work with the piecewise decoder and encoder, where the pieces are added in order, then the
 * result is taken, and it must equal that of the whole. Text that the encoding cannot hold is
 * refused, and a second function finds and describes the character at fault.
 */
#include "transcript/TranscriptCodec.h"

#include <QRandomGenerator>
#include <QTest>

#include "support/TranscriptBytes.h"

namespace {

// Random bytes of every value, broken into lines of random length with CR LF.
QByteArray randomTranscriptBytes(qsizetype size)
{
    // The fixed seed makes two calls with the same size return the same bytes; the table below
    // relies on that for its file and saved columns.
    QRandomGenerator random(1252);
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        const int lineLength = random.bounded(400);
        for (int i = 0; i < lineLength; ++i) {
            char byte = char(random.bounded(256));
            // A lone CR or LF would be saved as CR LF and the file would not come back unchanged,
            // so both become spaces and breaks occur only as the pair.
            if (byte == '\r' || byte == '\n')
                byte = ' ';
            bytes.append(byte);
        }
        // Lines are always finished, so the result can be longer than the size asked for, by at
        // most 400 bytes.
        bytes.append("\r\n");
    }
    return bytes;
}

QString fromUcs4(char32_t codePoint)
{
    // The length of 1 is needed because a single code point has no terminating zero. Beyond U+FFFF
    // the string holds two UTF-16 units.
    return QString::fromUcs4(&codePoint, 1);
}

} // namespace

// The first group of slots works with Windows-1252, the second with UTF-8 and the choice between
// the two.
class TestTranscriptCodec : public QObject {
    Q_OBJECT

private slots:
    void roundTripsBytes_data();
    void roundTripsBytes();
    void decodesCharacters_data();
    void decodesCharacters();
    void encodesAreaText_data();
    void encodesAreaText();
    void refusesUnencodableCharacter_data();
    void refusesUnencodableCharacter();
    void describesUnencodableCharacter_data();
    void describesUnencodableCharacter();

    void detectsUtf8_data();
    void detectsUtf8();
    void roundTripsUtf8_data();
    void roundTripsUtf8();
    void refusesLoneSurrogateInUtf8_data();
    void refusesLoneSurrogateInUtf8();
};

// decode then encode: every byte comes back, line breaks as CR LF.
void TestTranscriptCodec::roundTripsBytes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");


    QTest::addRow("empty file") << QByteArray() << QByteArray();
    QTest::addRow("all bytes but CR and LF") << allBytesExceptBreaks() << allBytesExceptBreaks();
    QTest::addRow("all 256 bytes in order") << everyByte() << everyByteNormalised();
    // The length is given because the constructor would otherwise stop at the first NUL.
    QTest::addRow("NUL kept") << QByteArray("a\0b\0", 4) << QByteArray("a\0b\0", 4);
    // Windows-1252 assigns no character to these five values, yet a file that contains them must
    // not change when saved.
    QTest::addRow("unassigned bytes") << QByteArray("\x81\x8d\x8f\x90\x9d") << QByteArray("\x81\x8d\x8f\x90\x9d");
    QTest::addRow("no final break") << QByteArray("Zeile 1\r\nZeile 2") << QByteArray("Zeile 1\r\nZeile 2");
    QTest::addRow("final break kept") << QByteArray("Zeile\r\n") << QByteArray("Zeile\r\n");
    QTest::addRow("only breaks") << QByteArray("\r\n\r\n\r\n") << QByteArray("\r\n\r\n\r\n");
    QTest::addRow("lone LF") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::addRow("lone CR") << QByteArray("a\rb\r") << QByteArray("a\r\nb\r\n");
    // Only CR followed by LF is one break. In the opposite order each stands alone, so two breaks
    // are saved.
    QTest::addRow("LF CR is two breaks") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb");
    // The first CR is a break of its own and the second pairs with the LF, which makes two, not
    // three.
    QTest::addRow("CR CR LF") << QByteArray("a\r\r\nb") << QByteArray("a\r\n\r\nb");
    QTest::addRow("CR LF LF") << QByteArray("a\r\n\nb") << QByteArray("a\r\n\r\nb");
    QTest::addRow("leading lone LF") << QByteArray("\nx") << QByteArray("\r\nx");
    QTest::addRow("multi-megabyte file") << randomTranscriptBytes(6 * 1024 * 1024)
                                         << randomTranscriptBytes(6 * 1024 * 1024);
}

void TestTranscriptCodec::roundTripsBytes()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);

    const DecodedTranscript decoded = decodeTranscript(file);
    // No row holds valid UTF-8 beyond ASCII, so each must be detected as Windows-1252, the empty
    // file included.
    QCOMPARE(decoded.encoding, TranscriptEncoding::Windows1252);
    const QString text = decoded.text;
    const std::optional<QByteArray> encoded = encodeTranscript(text);
    QVERIFY(encoded.has_value());
    // Comparing the sizes first gives two readable numbers on a mismatch; the check of the
    // contents reports only that it failed.
    QCOMPARE(encoded->size(), saved.size());
    QVERIFY(*encoded == saved);
    // The search for a bad character must agree with the encoder: where encoding succeeds, it
    // finds nothing.
    QVERIFY(!findUnencodableCharacter(text).has_value());

    // A file is read and the text area saved in pieces: a piece may end anywhere, between CR and LF too.
    if (file.size() > 4096)
        return;
    // Each cut from 0 to the full size is tried, so either piece may be empty. The work grows with
    // the square of the size, which is why larger files have returned before this.
    for (qsizetype at = 0; at <= file.size(); ++at) {
        // The size given in advance switches between 0 and the real one; the result must not
        // depend on it.
        TranscriptDecoder decoder(at % 2 ? file.size() : 0);
        QVERIFY(decoder.add(QByteArrayView(file).first(at)));
        QVERIFY(decoder.add(QByteArrayView(file).sliced(at)));
        QVERIFY2(decoder.take()->text == text, qPrintable(QStringLiteral("file split at byte %1").arg(at)));
    }
    // The same for saving. The decoded text has CR LF breaks, so some cuts separate the two, and
    // the encoder must still write one break there.
    for (qsizetype at = 0; at <= text.size(); ++at) {
        TranscriptEncoder encoder(at % 2 ? text.size() : 0);
        QVERIFY(encoder.add(QStringView(text).first(at)));
        QVERIFY(encoder.add(QStringView(text).sliced(at)));
        QVERIFY2(encoder.take() == saved, qPrintable(QStringLiteral("text split at character %1").arg(at)));
    }
}

void TestTranscriptCodec::decodesCharacters_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");

    // Byte 0x80 is the euro sign, U+20AC, and not the control character U+0080.
    QTest::addRow("euro sign") << QByteArray("\x80") << QStringLiteral("€");
    QTest::addRow("high half") << QByteArray("\x84\x85\x8a\x93\x94\x96\x99\x9f")
                               << QStringLiteral("„…Š“”–™Ÿ");
    // Each of these bytes maps to the control character with its own number, which gives the
    // encoder something distinct to turn back into the byte.
    QTest::addRow("unassigned bytes are C1 controls")
        << QByteArray("\x81\x8d\x8f\x90\x9d") << QString::fromUtf16(u"\u0081\u008d\u008f\u0090\u009d");
    QTest::addRow("Latin-1 half") << QByteArray("\xa0\xe4\xf6\xfc\xdf\xff")
                                  << QString::fromUtf16(u"\u00a0äöüßÿ");
    QTest::addRow("NUL") << QByteArray("\0", 1) << QString(QChar(0));
    QTest::addRow("lone LF becomes CR LF") << QByteArray("a\nb") << QStringLiteral("a\r\nb");
    QTest::addRow("lone CR becomes CR LF") << QByteArray("a\rb") << QStringLiteral("a\r\nb");
}

void TestTranscriptCodec::decodesCharacters()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);

    QCOMPARE(decodeTranscript(file).text, text);
}

void TestTranscriptCodec::encodesAreaText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("file");

    QTest::addRow("empty") << QString() << QByteArray();
    // The text area uses U+2029 between paragraphs and U+2028 within one. Both are saved as CR LF,
    // so the difference is gone after loading.
    QTest::addRow("paragraph separator") << QString::fromUtf16(u"a\u2029b\u2029") << QByteArray("a\r\nb\r\n");
    QTest::addRow("line separator from Shift+Enter") << QString::fromUtf16(u"a\u2028b") << QByteArray("a\r\nb");
    QTest::addRow("CR LF") << QStringLiteral("a\r\nb") << QByteArray("a\r\nb");
    QTest::addRow("lone LF") << QStringLiteral("a\nb") << QByteArray("a\r\nb");
    QTest::addRow("lone CR") << QStringLiteral("a\rb") << QByteArray("a\r\nb");
    // Byte 0xA0 must not turn into an ordinary space. The literal is split because "b" is a hex
    // digit and would be read as part of the escape.
    QTest::addRow("no-break space stays") << QString::fromUtf16(u"a\u00a0b") << QByteArray("a\xa0" "b");
    QTest::addRow("umlauts and euro") << QStringLiteral("Grüße €") << QByteArray("Gr\xfc\xdf" "e \x80");
    QTest::addRow("C1 controls of unassigned bytes") << QString::fromUtf16(u"\u0081\u009d") << QByteArray("\x81\x9d");
    QTest::addRow("NUL") << QString(QChar(0)) << QByteArray("\0", 1);
}

void TestTranscriptCodec::encodesAreaText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, file);

    const std::optional<QByteArray> encoded = encodeTranscript(text);
    QVERIFY(encoded.has_value());
    QCOMPARE(*encoded, file);
}

void TestTranscriptCodec::refusesUnencodableCharacter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("codePoint");
    // Line and column both count from 1.
    QTest::addColumn<qsizetype>("line");
    QTest::addColumn<qsizetype>("column");

    QTest::addRow("first character") << QStringLiteral("łódź") << 0x142u << qsizetype(1) << qsizetype(1);
    // "Zeile " fills columns 1 to 6, so the first bad letter is in column 7; the second one is not
    // reported.
    QTest::addRow("first of several") << QStringLiteral("Zeile ł ő") << 0x142u << qsizetype(1) << qsizetype(7);
    QTest::addRow("emoji after paragraphs")
        << (QString::fromUtf16(u"eins\u2029zwei\u2029d😀x")) << 0x1F600u << qsizetype(3) << qsizetype(2);
    QTest::addRow("column counts an emoji once")
        << (QStringLiteral("😀ł")) << 0x1F600u << qsizetype(1) << qsizetype(1);
    QTest::addRow("every kind of break counts once")
        << QString::fromUtf16(u"a\r\nb\rc\nd\u2028e\u2029fő") << 0x151u << qsizetype(6) << qsizetype(2);
    // Byte 0x80 already belongs to the euro sign, so U+0080 has none. U+0081 does have one, as its
    // byte is unassigned.
    QTest::addRow("C1 control without a byte")
        << QString::fromUtf16(u"x\u0080") << 0x80u << qsizetype(1) << qsizetype(2);
    QTest::addRow("lone surrogate") << QString(QChar(0xD800)) << 0xD800u << qsizetype(1) << qsizetype(1);
}

void TestTranscriptCodec::refusesUnencodableCharacter()
{
    QFETCH(QString, text);
    QFETCH(uint, codePoint);
    QFETCH(qsizetype, line);
    QFETCH(qsizetype, column);

    // The encoder only says that it failed; the position comes from a separate search of the same
    // text, and both must agree that it cannot be saved.
    QVERIFY(!encodeTranscript(text).has_value());
    const std::optional<UnencodableCharacter> found = findUnencodableCharacter(text);
    QVERIFY(found.has_value());
    QCOMPARE(uint(found->codePoint), codePoint);
    QCOMPARE(found->line, line);
    QCOMPARE(found->column, column);
}

void TestTranscriptCodec::describesUnencodableCharacter_data()
{
    QTest::addColumn<uint>("codePoint");
    QTest::addColumn<QString>("message");

    // A character that can be shown appears in quotes before its code. The control character and
    // the lone surrogate below are named by the code alone.
    QTest::addRow("letter") << 0x142u
                            << QStringLiteral("Das Zeichen „ł“ (U+0142) in Zeile 3, Spalte 5 gibt es im "
                                              "Zeichensatz Windows-1252 nicht");
    QTest::addRow("emoji") << 0x1F600u
                           << (QStringLiteral("Das Zeichen „") + fromUcs4(0x1F600)
                               + QStringLiteral("“ (U+1F600) in Zeile 3, Spalte 5 gibt es im "
                                                "Zeichensatz Windows-1252 nicht"));
    QTest::addRow("invisible control by its code")
        << 0x80u
        << QStringLiteral("Das Zeichen U+0080 in Zeile 3, Spalte 5 gibt es im Zeichensatz Windows-1252 nicht");
    QTest::addRow("lone surrogate by its code")
        << 0xDC00u
        << QStringLiteral("Das Zeichen U+DC00 in Zeile 3, Spalte 5 gibt es im Zeichensatz Windows-1252 nicht");
}

void TestTranscriptCodec::describesUnencodableCharacter()
{
    QFETCH(uint, codePoint);
    QFETCH(QString, message);

    // The fields are the code point, the line and the column, in this order.
    QCOMPARE(describeUnencodableCharacter({char32_t(codePoint), 3, 5}), message);
}

// UTF-8 only with a byte-order mark or a multi-byte sequence, and only when all of the file is
// valid UTF-8; everything else as Windows-1252, which keeps every byte.
void TestTranscriptCodec::detectsUtf8_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TranscriptEncoding>("encoding");
    QTest::addColumn<QString>("text");

    const auto utf8 = TranscriptEncoding::Utf8;
    const auto bom = TranscriptEncoding::Utf8WithBom;
    const auto windows = TranscriptEncoding::Windows1252;
    // The mark is not part of the text. It survives only in the encoding, which makes the encoder
    // write it again.
    QTest::addRow("byte-order mark") << QByteArray("\xef\xbb\xbfM\xc3\xbcller\r\n") << bom << QStringLiteral("Müller\r\n");
    QTest::addRow("byte-order mark and ASCII") << QByteArray("\xef\xbb\xbf" "Ja") << bom << QStringLiteral("Ja");
    QTest::addRow("byte-order mark alone") << QByteArray("\xef\xbb\xbf") << bom << QString();
    QTest::addRow("multi-byte") << QByteArray("Frau M\xc3\xbcller: Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac") << utf8
                                << QStringLiteral("Frau Müller: Grüße €");
    QTest::addRow("four-byte sequence") << QByteArray("a\xf0\x9f\x98\x80" "b") << utf8
                                        << (QStringLiteral("a") + QString::fromUcs4(U"\U0001F600", 1) + "b");
    // Only the first three bytes of a file count as a mark; later on they are the character U+FEFF
    // and stay in the text.
    QTest::addRow("mark later is a character") << QByteArray("a\xef\xbb\xbf") << utf8
                                                << QString::fromUtf16(u"a\uFEFF");
    // ASCII is the same in both encodings, so nothing speaks for UTF-8 and Windows-1252 is
    // reported.
    QTest::addRow("pure ASCII") << QByteArray("Frau Mueller\r\n") << windows << QStringLiteral("Frau Mueller\r\n");
    QTest::addRow("Windows-1252 umlauts") << QByteArray("Frau M\xfcller: Gr\xfc\xdf" "e \x80") << windows
                                          << QStringLiteral("Frau Müller: Grüße €");
    // One invalid byte decides for the whole file, so the valid pair C3 BC before it is read as
    // two characters, "Ã¼".
    QTest::addRow("invalid after multi-byte") << QByteArray("M\xc3\xbcller \xfc") << windows
                                              << QStringLiteral("MÃ¼ller ü");
    // Even a mark does not force UTF-8. Its three bytes then become the visible characters "ï»¿",
    // which keeps them for saving.
    QTest::addRow("byte-order mark, then invalid") << QByteArray("\xef\xbb\xbfM\xfcller") << windows
                                                   << QStringLiteral("ï»¿Müller");
    // C0 AF would be a two-byte form of "/", which UTF-8 forbids because one byte is enough.
    QTest::addRow("overlong form") << QByteArray("a\xc0\xaf") << windows << QStringLiteral("aÀ¯");
    // These bytes would give U+D800, half of a surrogate pair, which valid UTF-8 must not contain.
    QTest::addRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << windows << QStringLiteral("í\u00a0€");
    // The sequence would give U+110000, the first value after the last code point.
    QTest::addRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << windows
                                     << QString::fromUtf16(u"ô\u0090€€");
    // The final C3 announces a second byte that never comes, which shows only at the end of the
    // file. A piecewise decoder cannot refuse it earlier, as the next piece could complete it.
    QTest::addRow("sequence cut at the end") << QByteArray("M\xc3\xbcller\xc3") << windows
                                             << QStringLiteral("MÃ¼llerÃ");
    QTest::addRow("lone continuation byte") << QByteArray("a\x80") << windows << QStringLiteral("a€");
    // Windows-1252 text that happens to be valid UTF-8 reads as UTF-8: "Ã¼" is the UTF-8 of "ü".
    QTest::addRow("Windows-1252 that is valid UTF-8") << QByteArray("\xc3\xbc") << utf8 << QStringLiteral("ü");
}

void TestTranscriptCodec::detectsUtf8()
{
    QFETCH(QByteArray, file);
    QFETCH(TranscriptEncoding, encoding);
    QFETCH(QString, text);

    const DecodedTranscript decoded = decodeTranscript(file);
    QCOMPARE(decoded.text, text);
    QCOMPARE(decoded.encoding, encoding);
    // Saved as it was loaded, byte for byte.
    QCOMPARE(encodeTranscript(decoded.text, decoded.encoding), std::optional<QByteArray>(file));

    // In pieces, cut anywhere, within a sequence too; a decoder that fails wants the file again as
    // Windows-1252, which then gives the same.
    for (qsizetype at = 0; at <= file.size(); ++at) {
        // Created without an encoding, so it has to detect one from the pieces it is given.
        TranscriptDecoder decoder;
        std::optional<DecodedTranscript> pieces;
        // If the first piece is refused, the second is not added and nothing is taken, so the
        // result stays empty.
        if (decoder.add(QByteArrayView(file).first(at)) && decoder.add(QByteArrayView(file).sliced(at)))
            pieces = decoder.take();
        if (!pieces) {
            // Only a file that is not UTF-8 may make the decoder give up. A valid sequence cut in
            // two must be accepted.
            QCOMPARE(encoding, TranscriptEncoding::Windows1252);
            // Naming the encoding skips the detection that has just failed.
            pieces = decodeTranscript(file, TranscriptEncoding::Windows1252);
        }
        QVERIFY2(pieces->text == text && pieces->encoding == encoding,
                 qPrintable(QStringLiteral("file split at byte %1").arg(at)));
    }
}

// Many megabytes of UTF-8 (every plane, line breaks of every kind) come back byte for byte, with
// or without the mark.
void TestTranscriptCodec::roundTripsUtf8_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<TranscriptEncoding>("encoding");

    // The fixed seed gives the same text on each run, so a failure can be repeated.
    QRandomGenerator random(8);
    QString text;
    while (text.size() < 3 * 1024 * 1024) {
        // Half of the draws are printable ASCII from 0x20 to 0x7E; each other kind gets a tenth.
        // CR and LF occur only as a pair, so the breaks need no change when saved.
        const int kind = random.bounded(10);
        if (kind < 5)
            text.append(QChar(char16_t(0x20 + random.bounded(0x5F))));
        else if (kind == 5)
            text.append(QStringLiteral("\r\n"));
        else if (kind == 6)
            text.append(QChar(char16_t(0x80 + random.bounded(0x780))));
        else if (kind == 7)
            text.append(QChar(char16_t(0x800 + random.bounded(0xD000)))); // below the surrogates
        else if (kind == 8)
            text.append(QChar(char16_t(0xE000 + random.bounded(0x2000))));
        else {
            // The range ends at 0x10000 + 0xFFFFF = 0x10FFFF, the last code point. Each of these
            // takes four bytes in UTF-8 and a surrogate pair in the text.
            const char32_t codePoint = 0x10000 + random.bounded(0x100000);
            text.append(QString::fromUcs4(&codePoint, 1));
        }
    }
    // The encoder would write both as CR LF, and the file would not come back byte for byte.
    text.remove(QChar(0x2028)).remove(QChar(0x2029)); // line breaks of their own
    const QByteArray utf8 = text.toUtf8();
    QTest::addRow("multi-megabyte, no mark") << utf8 << utf8 << TranscriptEncoding::Utf8;
    QTest::addRow("multi-megabyte, mark") << "\xef\xbb\xbf" + utf8 << "\xef\xbb\xbf" + utf8
                                          << TranscriptEncoding::Utf8WithBom;
    // The "ä" makes the file count as UTF-8; with ASCII alone it would be Windows-1252. LF CR is
    // again two breaks.
    QTest::addRow("lone breaks become CR LF") << QByteArray("\xc3\xa4\n\rb\r") << QByteArray("\xc3\xa4\r\n\r\nb\r\n")
                                              << TranscriptEncoding::Utf8;
    // UTF-8 has bytes of its own for U+0080, C2 80, which Windows-1252 cannot save. The length
    // keeps the NUL from ending the array.
    QTest::addRow("C1 controls and NUL") << QByteArray("\xc2\x80\xc2\x9f\0x\xc3\xbf", 8)
                                         << QByteArray("\xc2\x80\xc2\x9f\0x\xc3\xbf", 8) << TranscriptEncoding::Utf8;
}

void TestTranscriptCodec::roundTripsUtf8()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    QFETCH(TranscriptEncoding, encoding);

    const DecodedTranscript decoded = decodeTranscript(file);
    QCOMPARE(decoded.encoding, encoding);
    const std::optional<QByteArray> encoded = encodeTranscript(decoded.text, encoding);
    QVERIFY(encoded.has_value());
    QCOMPARE(encoded->size(), saved.size());
    QVERIFY(*encoded == saved);
    // The encoding must be passed here too, since most of the generated characters beyond ASCII do
    // not exist in Windows-1252.
    QVERIFY(!findUnencodableCharacter(decoded.text, encoding));

    // In 1 MiB pieces as the file is read, and the text in pieces that may split a surrogate pair.
    TranscriptDecoder decoder(file.size());
    // The last piece is shortened to what is left, because sliced() must not reach past the end.
    for (qsizetype at = 0; at < file.size(); at += 1024 * 1024 - 1)
        QVERIFY(decoder.add(QByteArrayView(file).sliced(at, qMin<qsizetype>(1024 * 1024 - 1, file.size() - at))));
    QVERIFY(decoder.take()->text == decoded.text);
    // The encoder needs the encoding from the start, as it also decides whether a byte-order mark
    // is written.
    TranscriptEncoder encoder(decoded.text.size(), encoding);
    for (qsizetype at = 0; at < decoded.text.size(); at += 4097)
        QVERIFY(encoder.add(QStringView(decoded.text).sliced(at, qMin<qsizetype>(4097, decoded.text.size() - at))));
    QVERIFY(encoder.take() == saved);
}

void TestTranscriptCodec::refusesLoneSurrogateInUtf8_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("codePoint");
    QTest::addColumn<qsizetype>("column");

    // The literal is split because "c" is a hex digit and would become part of the escape.
    QTest::addRow("lone first half") << QString::fromUtf16(u"ab\xD800" "c") << 0xD800u << qsizetype(3);
    // The emoji takes two UTF-16 units but one column, so the stray half after it is in column 2,
    // not 3.
    QTest::addRow("lone second half after a pair")
        << (QString::fromUcs4(U"\U0001F600", 1) + QChar(0xDC00)) << 0xDC00u << qsizetype(2);
    // A first half may still be completed by what follows, so it proves to be alone only where the
    // text ends.
    QTest::addRow("first half at the end") << QString::fromUtf16(u"x\xDBFF") << 0xDBFFu << qsizetype(2);
}

void TestTranscriptCodec::refusesLoneSurrogateInUtf8()
{
    QFETCH(QString, text);
    QFETCH(uint, codePoint);
    QFETCH(qsizetype, column);

    QVERIFY(!encodeTranscript(text, TranscriptEncoding::Utf8).has_value());
    const std::optional<UnencodableCharacter> found = findUnencodableCharacter(text, TranscriptEncoding::Utf8);
    QVERIFY(found.has_value());
    QCOMPARE(uint(found->codePoint), codePoint);
    QCOMPARE(found->column, column);
    // No row contains a break, so the line is always 1. The code is written in capitals, as in
    // U+DBFF.
    QCOMPARE(describeUnencodableCharacter(*found, TranscriptEncoding::Utf8),
             QStringLiteral("Das Zeichen U+%1 in Zeile 1, Spalte %2 gibt es im Zeichensatz UTF-8 nicht")
                 .arg(QString::number(codePoint, 16).toUpper(), QString::number(column)));
    // A pair split between two pieces is one character.
    TranscriptEncoder encoder(0, TranscriptEncoding::Utf8);
    const QString emoji = QString::fromUcs4(U"\U0001F600", 1);
    // The first half alone is no error yet: the encoder must accept it and wait for the next
    // piece.
    QVERIFY(encoder.add(QStringView(emoji).first(1)));
    QVERIFY(encoder.add(QStringView(emoji).sliced(1)));
    // The two halves give one four-byte sequence, not two separate three-byte ones.
    QCOMPARE(encoder.take(), std::optional<QByteArray>("\xf0\x9f\x98\x80"));
}

QTEST_APPLESS_MAIN(TestTranscriptCodec)
#include "test_transcript_codec.moc"
