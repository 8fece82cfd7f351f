#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Transcript files hold Windows-1252 text with CR LF line breaks, without byte-order mark or added
// final break. The five bytes that Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// stand for the C1 control characters of the same value, so that every byte survives a load and a
// save unchanged.

// The text of a transcript file. Line breaks come out as CR LF: CR LF stays, a lone CR and a lone LF
// each become CR LF (so LF CR is two breaks). Every other byte, NUL included, becomes one character.
QString decodeTranscript(QByteArrayView bytes);

// decodeTranscript() for a file that arrives in pieces, as it is read; a CR LF may be split between
// two pieces. Given the file's size, the decoder takes room for the longest text it can give at once,
// so that a large file is decoded without copying what came before.
class TranscriptDecoder {
public:
    explicit TranscriptDecoder(qsizetype expectedBytes = 0);
    void add(QByteArrayView bytes);
    qsizetype length() const { return m_length; }
    QString take();

private:
    QString m_text;
    qsizetype m_length = 0;
    bool m_afterCR = false;
};

// The file bytes for a text, or nothing when the text holds a character that Windows-1252 lacks.
// Accepts the text area's raw text: each line break (CR LF, a lone CR or LF, U+2028 from Shift+Enter,
// or the paragraph separator U+2029 between blocks) is written as CR LF.
std::optional<QByteArray> encodeTranscript(QStringView text);

// encodeTranscript() for a text that comes in pieces, such as the paragraphs of the text area; room
// as for TranscriptDecoder.
class TranscriptEncoder {
public:
    explicit TranscriptEncoder(qsizetype expectedCharacters = 0);
    // False when the piece holds a character that Windows-1252 lacks; the bytes are then incomplete.
    bool add(QStringView text);
    void addLineBreak();
    QByteArray take();

private:
    QByteArray m_bytes;
    qsizetype m_length = 0;
    bool m_afterCR = false;
};

// A character of a text that Windows-1252 cannot hold, where the user sees it.
struct UnencodableCharacter {
    char32_t codePoint = 0;
    qsizetype line = 0; // from 1, counting line breaks as encodeTranscript() does
    qsizetype column = 0; // from 1, in characters
};

std::optional<UnencodableCharacter> findUnencodableCharacter(QStringView text);

// "Das Zeichen „ł“ (U+0142) in Zeile 3, Spalte 5 gibt es im Zeichensatz Windows-1252 nicht"
QString describeUnencodableCharacter(const UnencodableCharacter &character);
