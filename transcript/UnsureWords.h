#pragma once

#include <QList>
#include <optional>

#include "transcript/TimedSegments.h"

class QTextBlock;
class QTextDocument;

// The words a recogniser was unsure of, kept as a property of their characters' formats beside the
// timing layer: the word as it was recognised. A word shows as unsure only while its text is still that
// word, so any change inside it (a character typed into it or taken out) ends its mark, and undo brings
// the mark back with the word.

// faster-whisper's word probability is the mean of its tokens' probabilities; below even odds the
// recogniser itself thought another word likelier than not, and such words hold most of its errors.
constexpr double unsureBelow = 0.5;

bool isUnsure(const TimedWord &word);

struct UnsureSpan {
    int position = 0; // in the document
    int length = 0;
    friend bool operator==(const UnsureSpan &, const UnsureSpan &) = default;
};

// Marks the characters between the positions as one unsure word. Part of the current edit block.
void markUnsure(QTextDocument &document, int from, int to);
// The unsure words, not edited since, that lie between two positions (touching counts), in order.
QList<UnsureSpan> unsureWords(const QTextDocument &document, int from, int to);
// Those of one paragraph, in order.
QList<UnsureSpan> unsureWordsOf(const QTextBlock &block);
// The first such word that starts after the position.
std::optional<UnsureSpan> nextUnsureWord(const QTextDocument &document, int after);
