// libFuzzer target for the transcript codec. The input is taken two ways:
// - as the bytes of a transcript file: it is UTF-8 exactly when Qt's own decoder finds it valid and it
//   starts with the byte-order mark or holds a multi-byte sequence. Windows-1252 decoding normalises the
//   line breaks to CR LF and keeps every other byte as one character; UTF-8 decoding gives Qt's text with
//   the breaks normalised. Encoding that text in the same encoding, or the text area's raw form of it,
//   gives back exactly the normalised bytes, and decoding those gives the same text again;
// - as UTF-16 text typed into the text area: encoding either succeeds, and decoding the bytes gives the
//   text with its line breaks as CR LF, or fails, and then the first character it cannot hold is found,
//   can be described, and is the one that encoding stumbles over; in both encodings.
// Any difference aborts, which libFuzzer reports with the input.

#include "transcript/TranscriptCodec.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, QByteArrayView input)
{
    std::fprintf(stderr, "transcript codec: %s (input of %lld bytes)\n", what, static_cast<long long>(input.size()));
    std::abort();
}

void check(bool condition, const char *what, QByteArrayView input)
{
    if (!condition)
        fail(what, input);
}

// The file's bytes with every line break as CR LF, written out the plain way: CR LF stays, a lone CR or LF
// becomes CR LF.
QByteArray normalisedBreaks(QByteArrayView bytes)
{
    QByteArray result;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            result.append("\r\n");
            ++i;
        } else if (byte == '\r' || byte == '\n') {
            result.append("\r\n");
        } else {
            result.append(byte);
        }
    }
    return result;
}

// The text as the text area hands it out after setPlainText(): blocks separated by U+2029.
QString areaRawText(const QString &text)
{
    QString raw = text;
    raw.replace(QStringLiteral("\r\n"), QString(QChar::ParagraphSeparator));
    return raw;
}

// The text with each line break (CR LF, lone CR or LF, U+2028, U+2029) as CR LF.
QString textWithCrLf(QStringView text)
{
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            result.append(QStringLiteral("\r\n"));
            ++i;
        } else if (unit == u'\r' || unit == u'\n' || unit == QChar::LineSeparator
                   || unit == QChar::ParagraphSeparator) {
            result.append(QStringLiteral("\r\n"));
        } else {
            result.append(unit);
        }
    }
    return result;
}

// The breaks of a decoded text as the decoder gives them: CR LF, a lone CR or LF as CR LF; U+2028 and
// U+2029 stay characters.
QString crLfOnly(QStringView text)
{
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            result.append(QStringLiteral("\r\n"));
            ++i;
        } else if (unit == u'\r' || unit == u'\n') {
            result.append(QStringLiteral("\r\n"));
        } else {
            result.append(unit);
        }
    }
    return result;
}

const QByteArray byteOrderMark("\xEF\xBB\xBF");

void checkFileRoundTrip(QByteArrayView bytes)
{
    // Stateless: a sequence cut off at the end is an error, not something to continue.
    QStringDecoder reference(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString referenceText = reference.decode(bytes);
    const bool withMark = bytes.startsWith(byteOrderMark);
    const bool multiByte = std::any_of(bytes.begin(), bytes.end(), [](char byte) { return uchar(byte) >= 0x80; });
    const bool utf8 = !reference.hasError() && (withMark || multiByte);
    const TranscriptEncoding encoding = !utf8 ? TranscriptEncoding::Windows1252
        : withMark                            ? TranscriptEncoding::Utf8WithBom
                                              : TranscriptEncoding::Utf8;

    const DecodedTranscript decoded = decodeTranscript(bytes);
    const QString &text = decoded.text;
    check(decoded.encoding == encoding, "the encoding is detected wrongly", bytes);
    QByteArray normalised;
    if (utf8) {
        if (withMark)
            referenceText.remove(0, 1);
        check(text == crLfOnly(referenceText), "UTF-8 decodes to another text than Qt's", bytes);
        normalised = (withMark ? byteOrderMark : QByteArray()) + textWithCrLf(text).toUtf8();
        if (!text.contains(QChar::LineSeparator) && !text.contains(QChar::ParagraphSeparator)) {
            check(normalised == (withMark ? byteOrderMark : QByteArray()) + normalisedBreaks(bytes.sliced(withMark ? 3 : 0)),
                  "UTF-8 does not come back with normalised breaks", bytes);
        }
    } else {
        normalised = normalisedBreaks(bytes);
        check(text.size() == normalised.size(), "decoded text and normalised file differ in length", bytes);
    }
    check(!findUnencodableCharacter(text, encoding), "a decoded character counts as unencodable", bytes);

    const std::optional<QByteArray> encoded = encodeTranscript(text, encoding);
    check(encoded.has_value(), "decoded text cannot be encoded", bytes);
    check(*encoded == normalised, "decode and encode do not give the normalised bytes", bytes);

    const std::optional<QByteArray> fromArea = encodeTranscript(areaRawText(text), encoding);
    check(fromArea.has_value() && *fromArea == normalised, "the text area's raw text encodes differently", bytes);

    const DecodedTranscript again = decodeTranscript(normalised);
    // U+2028 and U+2029 are saved as CR LF, which may leave nothing but ASCII: Windows-1252 then.
    const bool stillUtf8 = encoding == TranscriptEncoding::Utf8WithBom
        || std::any_of(normalised.begin(), normalised.end(), [](char byte) { return uchar(byte) >= 0x80; });
    const TranscriptEncoding savedEncoding = stillUtf8 ? encoding : TranscriptEncoding::Windows1252;
    check(again.encoding == savedEncoding && again.text == textWithCrLf(text),
          "the normalised file decodes to another text", bytes);

    // Read and saved in pieces, cut anywhere (here in thirds): the same text and the same bytes; a
    // decoder that finds out late that the file is no UTF-8 says so.
    TranscriptDecoder decoder;
    TranscriptEncoder encoder(0, encoding);
    bool decoding = true;
    for (int third = 0; third < 3; ++third) {
        if (decoding)
            decoding = decoder.add(bytes.sliced(bytes.size() * third / 3, bytes.size() * (third + 1) / 3 - bytes.size() * third / 3));
        const QStringView whole(text);
        check(encoder.add(whole.sliced(whole.size() * third / 3, whole.size() * (third + 1) / 3 - whole.size() * third / 3)),
              "a piece of a decoded text cannot be encoded", bytes);
    }
    const std::optional<DecodedTranscript> pieces = decoding ? decoder.take() : std::nullopt;
    if (pieces)
        check(pieces->text == text && pieces->encoding == encoding, "decoding in pieces gives another text", bytes);
    else
        check(!utf8, "a UTF-8 file is given up", bytes);
    check(encoder.take() == normalised, "encoding in pieces gives other bytes", bytes);
}

void checkTypedText(QByteArrayView bytes, TranscriptEncoding encoding)
{
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.data()), bytes.size() / 2);
    const std::optional<QByteArray> encoded = encodeTranscript(text, encoding);
    const std::optional<UnencodableCharacter> unencodable = findUnencodableCharacter(text, encoding);
    if (encoding != TranscriptEncoding::Windows1252)
        check(encoded.has_value() == QStringView(text).isValidUtf16(), "UTF-8 refuses other text than lone surrogates", bytes);
    if (encoded) {
        check(!unencodable, "encodable text has an unencodable character", bytes);
        const DecodedTranscript decoded = decodeTranscript(*encoded, encoding);
        // A U+FEFF typed first reads back as the byte-order mark.
        if (encoding == TranscriptEncoding::Windows1252 || !text.startsWith(QChar(0xFEFF)))
            check(decoded.text == textWithCrLf(text), "typed text does not come back", bytes);
        check(*encoded == normalisedBreaks(*encoded), "encoded text has a break other than CR LF", bytes);
        return;
    }
    check(unencodable.has_value(), "text fails to encode but no character is named", bytes);
    check(unencodable->line >= 1 && unencodable->column >= 1, "the named place is outside the text", bytes);
    check(!describeUnencodableCharacter(*unencodable, encoding).isEmpty(), "the description is empty", bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkFileRoundTrip(bytes);
    checkTypedText(bytes, TranscriptEncoding::Windows1252);
    checkTypedText(bytes, TranscriptEncoding::Utf8);
    checkTypedText(bytes, TranscriptEncoding::Utf8WithBom);
    return 0;
}
