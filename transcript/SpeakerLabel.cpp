/*
 * Recognises a speaker's name and colon at a given position in a paragraph, in one forward scan
 * that gives up at the first character that rules a label out.
 */
#include "transcript/SpeakerLabel.h"

namespace {
constexpr qsizetype longestName = 30;
constexpr int mostWords = 3;

bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'.' || c == u'_' || c == u'-';
}
} // namespace

std::optional<SpeakerLabel> speakerLabelAt(QStringView paragraph, qsizetype from)
{
    if (from >= paragraph.size() || !paragraph[from].isUpper())
        return std::nullopt;
    // The extra one leaves room for the colon: a 30-character name from 0 has its colon at index
    // 30, the last one scanned.
    const qsizetype limit = qMin(paragraph.size(), from + longestName + 1);
    int words = 1;
    for (qsizetype i = from + 1; i < limit; ++i) {
        const QChar c = paragraph[i];
        if (c == u':') {
            if (paragraph[i - 1] == u' ')
                return std::nullopt;
            const bool spaceFollows = i + 1 == paragraph.size() || paragraph[i + 1].isSpace();
            if (!spaceFollows)
                return std::nullopt; // "10:30" or an address, not a label
            // The second value is the index just past the colon, so "Anna: hi" from 0 gives "Anna"
            // and 5, with the space still ahead.
            return SpeakerLabel{paragraph.sliced(from, i - from).toString(), i + 1};
        }
        if (c == u' ') {
            // Two spaces in a row or a third space end the scan, so a name has at most three
            // words.
            if (paragraph[i - 1] == u' ' || ++words > mostWords)
                return std::nullopt;
        } else if (!isNameCharacter(c)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}
