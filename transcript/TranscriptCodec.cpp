#include "transcript/TranscriptCodec.h"

#include <array>

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

// Bytes 0x80 to 0x9F; the rest of Windows-1252 coincides with Latin-1. The unassigned bytes map to
// the C1 controls of the same value so that they survive a round trip.
constexpr std::array<char16_t, 32> windows1252HighHalf = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98..9F
};

char16_t fromWindows1252(uchar byte)
{
    return byte >= 0x80 && byte < 0xA0 ? windows1252HighHalf[byte - 0x80] : char16_t(byte);
}

// The byte for a UTF-16 code unit, or -1 when Windows-1252 lacks it.
int toWindows1252(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return unit;
    for (int i = 0; i < int(windows1252HighHalf.size()); ++i) {
        if (windows1252HighHalf[i] == unit)
            return 0x80 + i;
    }
    return -1;
}

// Line breaks other than CR, which needs a look at the next character.
bool isLineBreak(char16_t unit)
{
    return unit == u'\n' || unit == QChar::LineSeparator || unit == QChar::ParagraphSeparator;
}

} // namespace

QString decodeTranscript(QByteArrayView bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();

    // Each lone CR or LF grows by one character.
    qsizetype length = size;
    for (qsizetype i = 0; i < size; ++i) {
        if ((data[i] == CR && (i + 1 == size || data[i + 1] != LF)) || (data[i] == LF && (i == 0 || data[i - 1] != CR)))
            ++length;
    }

    QString text(length, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < size; ++i) {
        const uchar byte = data[i];
        if (byte == CR || byte == LF) {
            if (byte == CR && i + 1 < size && data[i + 1] == LF)
                ++i;
            *out++ = u'\r';
            *out++ = u'\n';
        } else {
            *out++ = fromWindows1252(byte);
        }
    }
    return text;
}

std::optional<QByteArray> encodeTranscript(QStringView text)
{
    const qsizetype size = text.size();
    // Written through a pointer into room for the worst case (every character a lone break, two bytes):
    // appending byte by byte made encoding a 50 MB transcript about a third slower. The room never
    // written is never touched, so it costs address space only.
    QByteArray bytes(2 * size, Qt::Uninitialized);
    char *out = bytes.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit == u'\r' || isLineBreak(unit)) {
            if (unit == u'\r' && i + 1 < size && text[i + 1] == u'\n')
                ++i;
            *out++ = CR;
            *out++ = LF;
            continue;
        }
        const int byte = toWindows1252(unit);
        if (byte < 0)
            return std::nullopt;
        *out++ = char(byte);
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

std::optional<UnencodableCharacter> findUnencodableCharacter(QStringView text)
{
    qsizetype line = 1;
    qsizetype column = 1;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar unit = text[i];
        if (unit == u'\r' || isLineBreak(unit.unicode())) {
            if (unit == u'\r' && i + 1 < size && text[i + 1] == u'\n')
                ++i;
            ++line;
            column = 1;
            continue;
        }
        if (toWindows1252(unit.unicode()) < 0) {
            char32_t codePoint = unit.unicode();
            if (unit.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate())
                codePoint = QChar::surrogateToUcs4(unit, text[i + 1]);
            return UnencodableCharacter{codePoint, line, column};
        }
        ++column;
    }
    return std::nullopt;
}

QString describeUnencodableCharacter(const UnencodableCharacter &character)
{
    const QString code = QStringLiteral("U+%1").arg(uint(character.codePoint), 4, 16, QLatin1Char('0')).toUpper();
    // An invisible character is named by its code alone.
    const bool isSurrogate = QChar::isSurrogate(character.codePoint);
    const QString shown = !isSurrogate && QChar::isPrint(character.codePoint)
        ? QStringLiteral("„%1“ (%2)").arg(QString::fromUcs4(&character.codePoint, 1), code)
        : code;
    return QStringLiteral("Das Zeichen %1 in Zeile %2, Spalte %3 gibt es im Zeichensatz Windows-1252 nicht")
        .arg(shown, QString::number(character.line), QString::number(character.column));
}
