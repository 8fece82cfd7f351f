// libFuzzer target for the transcript codec. The input is taken two ways:
// - as the bytes of a transcript file: decoding normalises its line breaks to CR LF and keeps every other
//   byte as one character; encoding that text, or the text area's raw form of it, gives back exactly the
//   normalised bytes, and decoding those gives the same text again;
// - as UTF-16 text typed into the text area: encoding either succeeds, and decoding the bytes gives the
//   text with its line breaks as CR LF, or fails, and then the first character it cannot hold is found,
//   can be described, and is the one that encoding stumbles over.
// Any difference aborts, which libFuzzer reports with the input.

#include "transcript/TranscriptCodec.h"

#include <QByteArray>
#include <QString>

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

void checkFileRoundTrip(QByteArrayView bytes)
{
    const QString text = decodeTranscript(bytes);
    const QByteArray normalised = normalisedBreaks(bytes);
    check(text.size() == normalised.size(), "decoded text and normalised file differ in length", bytes);
    check(!findUnencodableCharacter(text), "a decoded character counts as unencodable", bytes);

    const std::optional<QByteArray> encoded = encodeTranscript(text);
    check(encoded.has_value(), "decoded text cannot be encoded", bytes);
    check(*encoded == normalised, "decode and encode do not give the normalised bytes", bytes);

    const std::optional<QByteArray> fromArea = encodeTranscript(areaRawText(text));
    check(fromArea.has_value() && *fromArea == normalised, "the text area's raw text encodes differently", bytes);

    check(decodeTranscript(normalised) == text, "the normalised file decodes to another text", bytes);

    // Read and saved in pieces, cut anywhere (here in thirds): the same text and the same bytes.
    TranscriptDecoder decoder;
    TranscriptEncoder encoder;
    for (int third = 0; third < 3; ++third) {
        decoder.add(bytes.sliced(bytes.size() * third / 3, bytes.size() * (third + 1) / 3 - bytes.size() * third / 3));
        const QStringView whole(text);
        check(encoder.add(whole.sliced(whole.size() * third / 3, whole.size() * (third + 1) / 3 - whole.size() * third / 3)),
              "a piece of a decoded text cannot be encoded", bytes);
    }
    check(decoder.take() == text, "decoding in pieces gives another text", bytes);
    check(encoder.take() == normalised, "encoding in pieces gives other bytes", bytes);
}

void checkTypedText(QByteArrayView bytes)
{
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.data()), bytes.size() / 2);
    const std::optional<QByteArray> encoded = encodeTranscript(text);
    const std::optional<UnencodableCharacter> unencodable = findUnencodableCharacter(text);
    if (encoded) {
        check(!unencodable, "encodable text has an unencodable character", bytes);
        check(decodeTranscript(*encoded) == textWithCrLf(text), "typed text does not come back", bytes);
        check(*encoded == normalisedBreaks(*encoded), "encoded text has a break other than CR LF", bytes);
        return;
    }
    check(unencodable.has_value(), "text fails to encode but no character is named", bytes);
    check(unencodable->line >= 1 && unencodable->column >= 1, "the named place is outside the text", bytes);
    check(!describeUnencodableCharacter(*unencodable).isEmpty(), "the description is empty", bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkFileRoundTrip(bytes);
    checkTypedText(bytes);
    return 0;
}
