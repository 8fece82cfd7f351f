#pragma once

#include <QList>
#include <QObject>
#include <optional>

#include "transcript/ParagraphItems.h"

class QTextDocument;

// A stretch of a document, in document positions: [from, to).
struct TextRange {
    int from = 0;
    int to = 0;
    bool operator==(const TextRange &) const = default;
};

// The time marks of a document, for the text that follows the sound and for moving segment by segment.
// A mark is where text and time meet, whether it opens a paragraph (as drafts have it) or closes one
// (as transcribers type "I: Text. #00:01:02-3#"): the text heard at a time lies between the last mark at
// or before that time and the next mark in the document.
// Kept through edits as ParagraphItems.
class MarkIndex : public QObject {
    Q_OBJECT
public:
    struct Mark {
        int position = 0; // of the opening "#" in the document
        int length = 0;
        int ms = 0;
        bool operator==(const Mark &) const = default;
    };

    explicit MarkIndex(QTextDocument *document, QObject *parent = nullptr);

    // The marks in document order.
    const QList<Mark> &marks() { return m_index.items(); }
    // The text heard at ms, without the marks around it and the white space at its ends: from the mark
    // with the latest time at or before ms (before every mark: the document's start) up to the next mark
    // in the document (after the last: its end). Nothing in a document without marks, or when the
    // stretch holds only white space.
    std::optional<TextRange> segmentAt(int ms);
    // The earliest mark time after ms, and the latest before it.
    std::optional<int> nextMarkAfter(int ms);
    std::optional<int> previousMarkBefore(int ms);

    // Whether the next question rescans the whole document.
    bool isStale() const { return m_index.isStale(); }

private:
    ParagraphItems<Mark> m_index;
};
