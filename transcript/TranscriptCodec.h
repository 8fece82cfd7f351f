#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Transcript files hold Windows-1252 text with CR LF line breaks, without byte-order mark or added
// final break. The five bytes that Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// stand for the C1 control characters of the same value, so that every byte survives a load and a
// save unchanged.
//
// A file written elsewhere in UTF-8 is read as UTF-8 when it starts with the UTF-8 byte-order mark,
// or when its bytes are valid UTF-8 and hold at least one multi-byte sequence; it is saved back as
// UTF-8, with the byte-order mark it had. Every other file is Windows-1252: pure ASCII reads the same
// either way, and text that is not valid UTF-8 (a BOM file included) keeps every byte that way.
//
// A file that starts with a UTF-16 byte-order mark (FF FE little-endian, FE FF big-endian, as Windows
// Notepad writes "Unicode") is UTF-16 and is saved back as such, mark included, its line breaks as
// CR LF code units.

enum class TranscriptEncoding {
    Windows1252, // also what a new text is saved as
    Utf8,
    Utf8WithBom,
    Utf16LittleEndian, // always with its byte-order mark
    Utf16BigEndian,
};

// The UTF-16 encoding named by the byte-order mark at the start of a file, if it has one.
std::optional<TranscriptEncoding> utf16ByteOrderMark(QByteArrayView start);
// Whether the start of a file without byte-order mark is UTF-16 all the same: a NUL in every other
// byte, as Latin letters give in UTF-16 and no text file in an 8-bit encoding has.
bool looksLikeUtf16(QByteArrayView start);
// The text of a UTF-16 file (after its byte-order mark), line breaks as decodeTranscript() makes them.
// Unpaired surrogates become U+FFFD.
QString decodeUtf16Transcript(QByteArrayView bytes, TranscriptEncoding encoding);

// The text of a transcript file and how it was stored, to be saved back the same way.
struct DecodedTranscript {
    QString text;
    TranscriptEncoding encoding = TranscriptEncoding::Windows1252;
};

// The text of a transcript file. Line breaks come out as CR LF: CR LF stays, a lone CR and a lone LF
// each become CR LF (so LF CR is two breaks). Every other byte, NUL included, becomes one character
// in Windows-1252; in UTF-8 each sequence becomes its character, and the byte-order mark is dropped.
// Detects the encoding as described above unless it is given.
DecodedTranscript decodeTranscript(QByteArrayView bytes,
                                   std::optional<TranscriptEncoding> encoding = std::nullopt);

// decodeTranscript() for a file that arrives in pieces, as it is read; a CR LF or a UTF-8 sequence
// may be split between two pieces. Given the file's size, the decoder takes room for the longest
// text it can give at once, so that a large file is decoded without copying what came before.
class TranscriptDecoder {
public:
    explicit TranscriptDecoder(qsizetype expectedBytes = 0,
                               std::optional<TranscriptEncoding> encoding = std::nullopt);
    // False when the bytes turn out not to be UTF-8 after UTF-8 text has been decoded (add() or
    // take()): the file is Windows-1252 and must be decoded again from its start as such. The
    // decoder takes no more bytes then.
    [[nodiscard]] bool add(QByteArrayView bytes);
    qsizetype length() const { return m_length; }
    // The text, or nothing when the file ends inside a UTF-8 sequence after UTF-8 text (see add()).
    [[nodiscard]] std::optional<DecodedTranscript> take();

private:
    enum class Mode { Detecting, Utf8, Windows1252, Failed };
    // One character of a single byte; a CR, an LF or both together become CR LF.
    void addCharacter(char16_t character, char16_t *&out);
    void addWindows1252(QByteArrayView bytes);
    bool addUtf8(QByteArrayView bytes);
    // The first and the following bytes of a multi-byte sequence; false for a byte UTF-8 does not allow.
    bool beginSequence(uchar byte, bool atStart);
    bool continueSequence(uchar byte, char16_t *&out);
    // Met a byte that UTF-8 does not allow: goes on in Windows-1252 with the bytes of the begun
    // sequence and the rest, or fails when UTF-8 text came before.
    bool notUtf8(QByteArrayView rest);

    QString m_text;
    qsizetype m_length = 0;
    bool m_afterCR = false;
    Mode m_mode = Mode::Detecting;
    bool m_withBom = false;
    qint64 m_bytesBefore = 0; // given to add() before the current piece
    // The UTF-8 sequence begun but not complete, and the range its next byte must lie in.
    char m_sequence[4] = {};
    int m_sequenceLength = 0;
    int m_stillNeeded = 0;
    bool m_sequenceAtStart = false; // the first bytes of the file: U+FEFF there is the byte-order mark
    char32_t m_codePoint = 0;
    uchar m_lowest = 0x80;
    uchar m_highest = 0xBF;
};

// The file bytes for a text in the given encoding, or nothing when the text holds a character that
// the encoding lacks (in UTF-8, only a lone surrogate). Accepts the text area's raw text: each line
// break (CR LF, a lone CR or LF, U+2028 from Shift+Enter, or the paragraph separator U+2029 between
// blocks) is written as CR LF.
std::optional<QByteArray> encodeTranscript(QStringView text,
                                           TranscriptEncoding encoding = TranscriptEncoding::Windows1252);

// encodeTranscript() for a text that comes in pieces, such as the paragraphs of the text area; room
// as for TranscriptDecoder. A surrogate pair may be split between two pieces.
class TranscriptEncoder {
public:
    explicit TranscriptEncoder(qsizetype expectedCharacters = 0,
                               TranscriptEncoding encoding = TranscriptEncoding::Windows1252);
    // False when the piece holds a character that the encoding lacks; the bytes are then incomplete.
    [[nodiscard]] bool add(QStringView text);
    void addLineBreak();
    // The bytes, or nothing when the text ended with the first half of a surrogate pair.
    [[nodiscard]] std::optional<QByteArray> take();

private:
    bool addUtf8(QStringView text);
    bool addUtf16(QStringView text);
    template <typename PutBreak, typename PutCodePoint>
    bool forEachCharacter(QStringView text, PutBreak putBreak, PutCodePoint putCodePoint);
    bool isUtf16() const;

    QByteArray m_bytes;
    qsizetype m_length = 0;
    bool m_afterCR = false;
    TranscriptEncoding m_encoding;
    char16_t m_highSurrogate = 0; // waiting for its second half
    bool m_incomplete = false; // a line break came after a first half
};

// A character of a text that an encoding cannot hold, where the user sees it.
struct UnencodableCharacter {
    char32_t codePoint = 0;
    qsizetype line = 0; // from 1, counting line breaks as encodeTranscript() does
    qsizetype column = 0; // from 1, in characters
};

std::optional<UnencodableCharacter>
findUnencodableCharacter(QStringView text, TranscriptEncoding encoding = TranscriptEncoding::Windows1252);

// "Das Zeichen „ł“ (U+0142) in Zeile 3, Spalte 5 gibt es im Zeichensatz Windows-1252 nicht"
QString describeUnencodableCharacter(const UnencodableCharacter &character,
                                     TranscriptEncoding encoding = TranscriptEncoding::Windows1252);
