#include "transcript/TranscriptCodec.h"

#include "transcript/HugePages.h"

#include <QStringDecoder>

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

// A UTF-16 code unit in the byte order of the encoding.
void putUtf16(char *&out, char16_t unit, TranscriptEncoding encoding)
{
    const char high = char(unit >> 8);
    const char low = char(unit & 0xFF);
    *out++ = encoding == TranscriptEncoding::Utf16BigEndian ? high : low;
    *out++ = encoding == TranscriptEncoding::Utf16BigEndian ? low : high;
}

} // namespace

std::optional<TranscriptEncoding> utf16ByteOrderMark(QByteArrayView start)
{
    if (start.startsWith("\xFF\xFE"))
        return TranscriptEncoding::Utf16LittleEndian;
    if (start.startsWith("\xFE\xFF"))
        return TranscriptEncoding::Utf16BigEndian;
    return std::nullopt;
}

bool looksLikeUtf16(QByteArrayView start)
{
    if (start.size() < 4)
        return false;
    const qsizetype pairs = start.size() / 2;
    for (int nulAt = 0; nulAt < 2; ++nulAt) {
        bool every = true;
        for (qsizetype i = 0; i < pairs && every; ++i)
            every = start[2 * i + nulAt] == '\0' && start[2 * i + 1 - nulAt] != '\0';
        if (every)
            return true;
    }
    return false;
}

QString decodeUtf16Transcript(QByteArrayView bytes, TranscriptEncoding encoding)
{
    QStringDecoder decoder(encoding == TranscriptEncoding::Utf16BigEndian ? QStringConverter::Utf16BE
                                                                           : QStringConverter::Utf16LE,
                           QStringConverter::Flag::Stateless);
    const QString units = decoder(bytes);
    // The line breaks as in every other encoding: each CR, LF or CR LF becomes CR LF.
    QString text;
    text.reserve(units.size() + units.size() / 8);
    bool afterCR = false;
    for (const QChar unit : units) {
        if (unit == u'\n' && afterCR) {
            afterCR = false;
            continue;
        }
        afterCR = unit == u'\r';
        if (unit == u'\r' || unit == u'\n')
            text += QLatin1String("\r\n");
        else
            text += unit;
    }
    return text;
}

TranscriptDecoder::TranscriptDecoder(qsizetype expectedBytes, std::optional<TranscriptEncoding> encoding)
{
    if (encoding)
        m_mode = *encoding == TranscriptEncoding::Windows1252 ? Mode::Windows1252 : Mode::Utf8;
    makeRoom(m_text, 0, 2 * expectedBytes);
}

bool TranscriptDecoder::add(QByteArrayView bytes)
{
    if (m_mode == Mode::Failed)
        return false;
    // A lone CR or LF becomes two characters; giving up UTF-8 adds the bytes of a begun sequence.
    makeRoom(m_text, m_length, 2 * bytes.size() + 3);
    const bool added = m_mode == Mode::Windows1252 ? (addWindows1252(bytes), true) : addUtf8(bytes);
    m_bytesBefore += bytes.size();
    return added;
}

void TranscriptDecoder::addCharacter(char16_t character, char16_t *&out)
{
    if (character == u'\n' && m_afterCR) {
        m_afterCR = false; // the LF of a CR LF, written with the CR
        return;
    }
    m_afterCR = character == u'\r';
    if (character == u'\r' || character == u'\n') {
        *out++ = u'\r';
        *out++ = u'\n';
    } else {
        *out++ = character;
    }
}

void TranscriptDecoder::addWindows1252(QByteArrayView bytes)
{
    char16_t *const start = reinterpret_cast<char16_t *>(m_text.data()) + m_length;
    char16_t *out = start;
    for (const char byte : bytes)
        addCharacter(fromWindows1252(uchar(byte)), out);
    m_length += out - start;
}

bool TranscriptDecoder::addUtf8(QByteArrayView bytes)
{
    char16_t *const start = reinterpret_cast<char16_t *>(m_text.data()) + m_length;
    char16_t *out = start;
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const uchar byte = uchar(bytes[i]);
        bool valid = true;
        if (m_stillNeeded > 0)
            valid = continueSequence(byte, out);
        else if (byte < 0x80)
            addCharacter(char16_t(byte), out);
        else
            valid = beginSequence(byte, m_bytesBefore + i == 0);
        if (!valid) {
            m_length += out - start;
            return notUtf8(bytes.sliced(i));
        }
    }
    m_length += out - start;
    return true;
}

bool TranscriptDecoder::beginSequence(uchar byte, bool atStart)
{
    // The first byte of a sequence decides its length and the range of the next byte, which rules out
    // overlong forms, surrogates and code points above U+10FFFF.
    m_lowest = 0x80;
    m_highest = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
        m_stillNeeded = 1;
        m_codePoint = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        m_stillNeeded = 2;
        m_codePoint = byte & 0x0F;
        if (byte == 0xE0)
            m_lowest = 0xA0;
        else if (byte == 0xED)
            m_highest = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        m_stillNeeded = 3;
        m_codePoint = byte & 0x07;
        if (byte == 0xF0)
            m_lowest = 0x90;
        else if (byte == 0xF4)
            m_highest = 0x8F;
    } else {
        return false;
    }
    m_afterCR = false;
    m_sequenceAtStart = atStart;
    m_sequence[0] = char(byte);
    m_sequenceLength = 1;
    return true;
}

bool TranscriptDecoder::continueSequence(uchar byte, char16_t *&out)
{
    if (byte < m_lowest || byte > m_highest)
        return false;
    m_lowest = 0x80;
    m_highest = 0xBF;
    m_codePoint = (m_codePoint << 6) | (byte & 0x3F);
    m_sequence[m_sequenceLength++] = char(byte);
    if (--m_stillNeeded > 0)
        return true;
    m_sequenceLength = 0;
    m_mode = Mode::Utf8;
    if (m_sequenceAtStart && m_codePoint == 0xFEFF) {
        m_withBom = true; // the byte-order mark, not part of the text
        return true;
    }
    if (m_codePoint >= 0x10000) {
        *out++ = QChar::highSurrogate(m_codePoint);
        *out++ = QChar::lowSurrogate(m_codePoint);
    } else {
        *out++ = char16_t(m_codePoint);
    }
    return true;
}

bool TranscriptDecoder::notUtf8(QByteArrayView rest)
{
    if (m_mode == Mode::Utf8) {
        m_mode = Mode::Failed;
        return false;
    }
    // Only ASCII so far, which reads the same in Windows-1252: go on in that from here.
    m_mode = Mode::Windows1252;
    char16_t *out = reinterpret_cast<char16_t *>(m_text.data()) + m_length;
    for (int i = 0; i < m_sequenceLength; ++i)
        *out++ = fromWindows1252(uchar(m_sequence[i]));
    m_length += m_sequenceLength;
    m_sequenceLength = 0;
    m_stillNeeded = 0;
    addWindows1252(rest);
    return true;
}

std::optional<DecodedTranscript> TranscriptDecoder::take()
{
    if (m_stillNeeded > 0) {
        // The file ends inside a sequence.
        makeRoom(m_text, m_length, 3);
        if (!notUtf8({}))
            return std::nullopt;
    }
    if (m_mode == Mode::Failed)
        return std::nullopt;
    DecodedTranscript decoded;
    if (m_mode == Mode::Utf8)
        decoded.encoding = m_withBom ? TranscriptEncoding::Utf8WithBom : TranscriptEncoding::Utf8;
    m_text.truncate(m_length);
    decoded.text = std::exchange(m_text, QString());
    m_length = 0;
    m_afterCR = false;
    m_mode = Mode::Detecting;
    m_withBom = false;
    m_bytesBefore = 0;
    return decoded;
}

DecodedTranscript decodeTranscript(QByteArrayView bytes, std::optional<TranscriptEncoding> encoding)
{
    const std::optional<TranscriptEncoding> mark = utf16ByteOrderMark(bytes);
    const bool utf16 = encoding ? *encoding == TranscriptEncoding::Utf16LittleEndian
            || *encoding == TranscriptEncoding::Utf16BigEndian
                                : mark.has_value();
    if (utf16) {
        const TranscriptEncoding which = encoding ? *encoding : *mark;
        return {decodeUtf16Transcript(mark == which ? bytes.sliced(2) : bytes, which), which};
    }
    {
        TranscriptDecoder decoder(bytes.size(), encoding);
        if (decoder.add(bytes)) {
            if (std::optional<DecodedTranscript> decoded = decoder.take())
                return std::move(*decoded);
        }
    }
    TranscriptDecoder decoder(bytes.size(), TranscriptEncoding::Windows1252);
    (void)decoder.add(bytes);
    return *decoder.take();
}

TranscriptEncoder::TranscriptEncoder(qsizetype expectedCharacters, TranscriptEncoding encoding)
    : m_encoding(encoding)
{
    const bool utf8 = encoding != TranscriptEncoding::Windows1252;
    makeRoom(m_bytes, 0, (utf8 ? 3 : 2) * expectedCharacters + 3);
    if (encoding == TranscriptEncoding::Utf8WithBom) {
        for (const char byte : {'\xEF', '\xBB', '\xBF'})
            m_bytes[m_length++] = byte;
    } else if (isUtf16()) {
        char *out = m_bytes.data();
        putUtf16(out, 0xFEFF, encoding);
        m_length = 2;
    }
}

bool TranscriptEncoder::isUtf16() const
{
    return m_encoding == TranscriptEncoding::Utf16LittleEndian || m_encoding == TranscriptEncoding::Utf16BigEndian;
}

bool TranscriptEncoder::add(QStringView text)
{
    if (isUtf16())
        return addUtf16(text);
    if (m_encoding != TranscriptEncoding::Windows1252)
        return addUtf8(text);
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

// The text as the file holds it: a CR LF, a lone CR and every other line break each as one break, a
// surrogate pair (also one split across two pieces) as one code point. False at a lone half of a pair.
template <typename PutBreak, typename PutCodePoint>
bool TranscriptEncoder::forEachCharacter(QStringView text, PutBreak putBreak, PutCodePoint putCodePoint)
{
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (m_highSurrogate) {
            if (!QChar::isLowSurrogate(unit))
                return false;
            putCodePoint(QChar::surrogateToUcs4(std::exchange(m_highSurrogate, 0), unit));
            continue;
        }
        if (unit == u'\n' && m_afterCR) {
            m_afterCR = false; // the LF of a CR LF, written with the CR
            continue;
        }
        m_afterCR = unit == u'\r';
        if (unit == u'\r' || isLineBreak(unit))
            putBreak();
        else if (QChar::isHighSurrogate(unit))
            m_highSurrogate = unit;
        else if (QChar::isLowSurrogate(unit))
            return false;
        else
            putCodePoint(char32_t(unit));
    }
    return true;
}

bool TranscriptEncoder::addUtf8(QStringView text)
{
    // Three bytes at most per code unit, four for a pair whose first half ended the last piece.
    makeRoom(m_bytes, m_length, 3 * text.size() + 1);
    char *const start = m_bytes.data() + m_length;
    char *out = start;
    const auto putBreak = [&out] {
        *out++ = CR;
        *out++ = LF;
    };
    const auto putCodePoint = [&out](char32_t codePoint) {
        if (codePoint < 0x80) {
            *out++ = char(codePoint);
        } else if (codePoint < 0x800) {
            *out++ = char(0xC0 | (codePoint >> 6));
            *out++ = char(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            *out++ = char(0xE0 | (codePoint >> 12));
            *out++ = char(0x80 | ((codePoint >> 6) & 0x3F));
            *out++ = char(0x80 | (codePoint & 0x3F));
        } else {
            *out++ = char(0xF0 | (codePoint >> 18));
            *out++ = char(0x80 | ((codePoint >> 12) & 0x3F));
            *out++ = char(0x80 | ((codePoint >> 6) & 0x3F));
            *out++ = char(0x80 | (codePoint & 0x3F));
        }
    };
    const bool encodable = forEachCharacter(text, putBreak, putCodePoint);
    m_length += out - start;
    return encodable;
}

bool TranscriptEncoder::addUtf16(QStringView text)
{
    // A lone line break becomes two code units, four bytes; a pair's first half may wait from the
    // last piece.
    makeRoom(m_bytes, m_length, 4 * text.size() + 2);
    char *const start = m_bytes.data() + m_length;
    char *out = start;
    const auto putBreak = [&] {
        putUtf16(out, u'\r', m_encoding);
        putUtf16(out, u'\n', m_encoding);
    };
    const auto putCodePoint = [&](char32_t codePoint) {
        if (QChar::requiresSurrogates(codePoint)) {
            putUtf16(out, QChar::highSurrogate(codePoint), m_encoding);
            putUtf16(out, QChar::lowSurrogate(codePoint), m_encoding);
        } else {
            putUtf16(out, char16_t(codePoint), m_encoding);
        }
    };
    const bool encodable = forEachCharacter(text, putBreak, putCodePoint);
    m_length += out - start;
    return encodable;
}

void TranscriptEncoder::addLineBreak()
{
    if (m_highSurrogate)
        m_incomplete = true; // a first half of a pair before the break stays alone
    m_highSurrogate = 0;
    makeRoom(m_bytes, m_length, 4);
    char *const start = m_bytes.data() + m_length;
    char *out = start;
    if (isUtf16()) {
        putUtf16(out, u'\r', m_encoding);
        putUtf16(out, u'\n', m_encoding);
    } else {
        *out++ = CR;
        *out++ = LF;
    }
    m_length += out - start;
    m_afterCR = false;
}

std::optional<QByteArray> TranscriptEncoder::take()
{
    const bool complete = !m_incomplete && !m_highSurrogate;
    m_bytes.truncate(m_length);
    m_length = 0;
    m_afterCR = false;
    m_highSurrogate = 0;
    m_incomplete = false;
    QByteArray bytes = std::exchange(m_bytes, QByteArray());
    if (!complete)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> encodeTranscript(QStringView text, TranscriptEncoding encoding)
{
    TranscriptEncoder encoder(text.size(), encoding);
    if (!encoder.add(text))
        return std::nullopt;
    return encoder.take();
}

std::optional<UnencodableCharacter> findUnencodableCharacter(QStringView text, TranscriptEncoding encoding)
{
    const bool utf8 = encoding != TranscriptEncoding::Windows1252;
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
        const bool pair = unit.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate();
        const bool encodable = utf8 ? pair || !unit.isSurrogate() : toWindows1252(unit.unicode()) >= 0;
        if (!encodable) {
            const char32_t codePoint = pair ? QChar::surrogateToUcs4(unit, text[i + 1]) : unit.unicode();
            return UnencodableCharacter{codePoint, line, column};
        }
        if (pair)
            ++i; // one character, one column
        ++column;
    }
    return std::nullopt;
}

QString describeUnencodableCharacter(const UnencodableCharacter &character, TranscriptEncoding encoding)
{
    const QString code = QStringLiteral("U+%1").arg(uint(character.codePoint), 4, 16, QLatin1Char('0')).toUpper();
    // An invisible character is named by its code alone.
    const bool isSurrogate = QChar::isSurrogate(character.codePoint);
    const QString shown = !isSurrogate && QChar::isPrint(character.codePoint)
        ? QStringLiteral("„%1“ (%2)").arg(QString::fromUcs4(&character.codePoint, 1), code)
        : code;
    const QString characterSet = encoding == TranscriptEncoding::Windows1252 ? QStringLiteral("Windows-1252")
        : encoding == TranscriptEncoding::Utf16LittleEndian || encoding == TranscriptEncoding::Utf16BigEndian
        ? QStringLiteral("UTF-16")
        : QStringLiteral("UTF-8");
    return QStringLiteral("Das Zeichen %1 in Zeile %2, Spalte %3 gibt es im Zeichensatz %4 nicht")
        .arg(shown, QString::number(character.line), QString::number(character.column), characterSet);
}
