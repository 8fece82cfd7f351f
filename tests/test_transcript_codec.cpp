#include "transcript/TranscriptCodec.h"

#include <QRandomGenerator>
#include <QTest>

#include "support/TranscriptBytes.h"

namespace {

// Random bytes of every value, broken into lines of random length with CR LF.
QByteArray randomTranscriptBytes(qsizetype size)
{
    QRandomGenerator random(1252);
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        const int lineLength = random.bounded(400);
        for (int i = 0; i < lineLength; ++i) {
            char byte = char(random.bounded(256));
            if (byte == '\r' || byte == '\n')
                byte = ' ';
            bytes.append(byte);
        }
        bytes.append("\r\n");
    }
    return bytes;
}

QString fromUcs4(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

} // namespace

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
};

// decode then encode: every byte comes back, line breaks as CR LF.
void TestTranscriptCodec::roundTripsBytes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");


    QTest::addRow("empty file") << QByteArray() << QByteArray();
    QTest::addRow("all bytes but CR and LF") << allBytesExceptBreaks() << allBytesExceptBreaks();
    QTest::addRow("all 256 bytes in order") << everyByte() << everyByteNormalised();
    QTest::addRow("NUL kept") << QByteArray("a\0b\0", 4) << QByteArray("a\0b\0", 4);
    QTest::addRow("unassigned bytes") << QByteArray("\x81\x8d\x8f\x90\x9d") << QByteArray("\x81\x8d\x8f\x90\x9d");
    QTest::addRow("no final break") << QByteArray("Zeile 1\r\nZeile 2") << QByteArray("Zeile 1\r\nZeile 2");
    QTest::addRow("final break kept") << QByteArray("Zeile\r\n") << QByteArray("Zeile\r\n");
    QTest::addRow("only breaks") << QByteArray("\r\n\r\n\r\n") << QByteArray("\r\n\r\n\r\n");
    QTest::addRow("lone LF") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::addRow("lone CR") << QByteArray("a\rb\r") << QByteArray("a\r\nb\r\n");
    QTest::addRow("LF CR is two breaks") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb");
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
    QCOMPARE(decoded.encoding, TranscriptEncoding::Windows1252);
    const QString text = decoded.text;
    const std::optional<QByteArray> encoded = encodeTranscript(text);
    QVERIFY(encoded.has_value());
    QCOMPARE(encoded->size(), saved.size());
    QVERIFY(*encoded == saved);
    QVERIFY(!findUnencodableCharacter(text).has_value());

    // A file is read and the text area saved in pieces: a piece may end anywhere, between CR and LF too.
    if (file.size() > 4096)
        return;
    for (qsizetype at = 0; at <= file.size(); ++at) {
        TranscriptDecoder decoder(at % 2 ? file.size() : 0);
        QVERIFY(decoder.add(QByteArrayView(file).first(at)));
        QVERIFY(decoder.add(QByteArrayView(file).sliced(at)));
        QVERIFY2(decoder.take()->text == text, qPrintable(QStringLiteral("file split at byte %1").arg(at)));
    }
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

    QTest::addRow("euro sign") << QByteArray("\x80") << QStringLiteral("€");
    QTest::addRow("high half") << QByteArray("\x84\x85\x8a\x93\x94\x96\x99\x9f")
                               << QStringLiteral("„…Š“”–™Ÿ");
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
    QTest::addRow("paragraph separator") << QString::fromUtf16(u"a\u2029b\u2029") << QByteArray("a\r\nb\r\n");
    QTest::addRow("line separator from Shift+Enter") << QString::fromUtf16(u"a\u2028b") << QByteArray("a\r\nb");
    QTest::addRow("CR LF") << QStringLiteral("a\r\nb") << QByteArray("a\r\nb");
    QTest::addRow("lone LF") << QStringLiteral("a\nb") << QByteArray("a\r\nb");
    QTest::addRow("lone CR") << QStringLiteral("a\rb") << QByteArray("a\r\nb");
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
    QTest::addColumn<qsizetype>("line");
    QTest::addColumn<qsizetype>("column");

    QTest::addRow("first character") << QStringLiteral("łódź") << 0x142u << qsizetype(1) << qsizetype(1);
    QTest::addRow("first of several") << QStringLiteral("Zeile ł ő") << 0x142u << qsizetype(1) << qsizetype(7);
    QTest::addRow("emoji after paragraphs")
        << (QString::fromUtf16(u"eins\u2029zwei\u2029d😀x")) << 0x1F600u << qsizetype(3) << qsizetype(2);
    QTest::addRow("column counts an emoji once")
        << (QStringLiteral("😀ł")) << 0x1F600u << qsizetype(1) << qsizetype(1);
    QTest::addRow("every kind of break counts once")
        << QString::fromUtf16(u"a\r\nb\rc\nd\u2028e\u2029fő") << 0x151u << qsizetype(6) << qsizetype(2);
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

    QCOMPARE(describeUnencodableCharacter({char32_t(codePoint), 3, 5}), message);
}

QTEST_APPLESS_MAIN(TestTranscriptCodec)
#include "test_transcript_codec.moc"
