#include "transcript/TranscriptCodec.h"

#include "transcript/HugePages.h"

#include <array>
#include <utility>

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

// Grows a buffer so that `needed` more elements fit after the `used` ones, by at least half its size
// so that a long file reallocates rarely. The room not yet written is never touched and costs only
// address space, so the room for the worst case is taken at once where the size is known: growing
// a huge buffer copies it.
template <typename Buffer>
void makeRoom(Buffer &buffer, qsizetype used, qsizetype needed)
{
    if (buffer.size() - used >= needed)
        return;
    buffer.resize(qMax(used + needed, buffer.size() + buffer.size() / 2)); // new elements uninitialised
    adviseHugePages(buffer.data(), buffer.size() * qsizetype(sizeof(*buffer.data())));
}

} // namespace

TranscriptDecoder::TranscriptDecoder(qsizetype expectedBytes)
{
    makeRoom(m_text, 0, 2 * expectedBytes);
}

void TranscriptDecoder::add(QByteArrayView bytes)
{
    makeRoom(m_text, m_length, 2 * bytes.size()); // a lone CR or LF becomes two characters
    char16_t *const start = reinterpret_cast<char16_t *>(m_text.data()) + m_length;
    char16_t *out = start;
    for (const char character : bytes) {
        const uchar byte = uchar(character);
        if (byte == LF && m_afterCR) {
            m_afterCR = false; // the LF of a CR LF, written with the CR
            continue;
        }
        m_afterCR = byte == CR;
        if (byte == CR || byte == LF) {
            *out++ = u'\r';
            *out++ = u'\n';
        } else {
            *out++ = fromWindows1252(byte);
        }
    }
    m_length += out - start;
}

QString TranscriptDecoder::take()
{
    m_text.truncate(m_length);
    m_length = 0;
    m_afterCR = false;
    return std::exchange(m_text, QString());
}

QString decodeTranscript(QByteArrayView bytes)
{
    TranscriptDecoder decoder(bytes.size());
    decoder.add(bytes);
    return decoder.take();
}

TranscriptEncoder::TranscriptEncoder(qsizetype expectedCharacters)
{
    makeRoom(m_bytes, 0, 2 * expectedCharacters);
}

bool TranscriptEncoder::add(QStringView text)
{
    makeRoom(m_bytes, m_length, 2 * text.size()); // a lone line break becomes two bytes
    char *const start = m_bytes.data() + m_length;
    char *out = start;
    bool encodable = true;
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit == u'\n' && m_afterCR) {
            m_afterCR = false; // the LF of a CR LF, written with the CR
            continue;
        }
        m_afterCR = unit == u'\r';
        if (unit == u'\r' || isLineBreak(unit)) {
            *out++ = CR;
            *out++ = LF;
            continue;
        }
        const int byte = toWindows1252(unit);
        if (byte < 0) {
            encodable = false;
            break;
        }
        *out++ = char(byte);
    }
    m_length += out - start;
    return encodable;
}

void TranscriptEncoder::addLineBreak()
{
    makeRoom(m_bytes, m_length, 2);
    m_bytes[m_length++] = CR;
    m_bytes[m_length++] = LF;
    m_afterCR = false;
}

QByteArray TranscriptEncoder::take()
{
    m_bytes.truncate(m_length);
    m_length = 0;
    m_afterCR = false;
    return std::exchange(m_bytes, QByteArray());
}

std::optional<QByteArray> encodeTranscript(QStringView text)
{
    TranscriptEncoder encoder(text.size());
    if (!encoder.add(text))
        return std::nullopt;
    return encoder.take();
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
