#pragma once

#include <QList>
#include <functional>
#include <optional>

#include "transcript/TimedSegments.h"

class QTextBlock;
class QTextCursor;
class QTextDocument;

// The times of a draft's segments and words kept under the transcript's text, invisibly: as properties of
// the characters' formats, which travel with the text through typing inside a segment, cutting, pasting,
// undo and redo, and which no plain-text save writes. A segment is a run of characters of one paragraph
// with the same times; a word, a run with the same word times.

struct TimedSpan {
    int position = 0; // in the document
    int length = 0;
    int startMs = 0;
    int endMs = 0;
    friend bool operator==(const TimedSpan &, const TimedSpan &) = default;
};

// Gives the cursor's selection the segment's times, and each of its words, found in order in that text,
// its own. Part of the cursor's current edit block.
void attachTimings(QTextCursor &range, const TimedSegment &segment);
// Takes all times from the selection: a label or a mark typed into a segment is no part of it.
void detachTimings(QTextCursor &range);

// The segments in document order.
QList<TimedSpan> timedSegments(const QTextDocument &document);
// The segments of one paragraph, in order.
QList<TimedSpan> timedSegmentsOf(const QTextBlock &block);
// The timed words between two positions, in order.
QList<TimedSpan> timedWords(const QTextDocument &document, int from, int to);
// The segment that holds the position, the character after it.
std::optional<TimedSpan> segmentAt(const QTextDocument &document, int position);
// The start of the word at the position, else of its segment: where a click there lets the loop begin.
std::optional<int> timeAt(const QTextDocument &document, int position);

struct SegmentSplit {
    int firstEndMs = 0;   // where the text before the position was said to end
    int secondStartMs = 0;
};
// Where the recording pauses near a time, if it does: a split without word times moves there.
using PauseNear = std::function<std::optional<int>(int ms)>;
// Divides the segment that the position lies inside at the nearest word time, or without words by the
// share of its characters, moved into a pause of the recording nearby; nothing at a segment's edge or
// outside any.
std::optional<SegmentSplit> splitSegment(QTextDocument &document, int position, const PauseNear &pauseNear = {});
// Makes every segment touched by the positions one, from the first one's start to the last one's end.
void uniteSegments(QTextDocument &document, int from, int to);
