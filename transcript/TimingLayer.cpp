/*
 * Keeps segment and word times as properties of character formats and reads them back as spans.
 * Writing merges one pair of properties into a range, so segment times and word times lie over the
 * same characters independently. Reading goes through the fragments of each paragraph and joins
 * neighbours with equal times, which makes the text itself the only store. Splitting and uniting
 * read the spans first and then rewrite the segment times alone; since formats change no text, the
 * positions read stay valid throughout.
 */
#include "transcript/TimingLayer.h"

#include "transcript/TimingProperties.h"
#include "transcript/UnsureWords.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Property = int;
using TimingProperty::SegmentEnd;
using TimingProperty::SegmentStart;
using TimingProperty::WordEnd;
using TimingProperty::WordStart;

void setTimes(QTextDocument &document, int from, int to, Property startKey, int startMs, Property endKey, int endMs)
{
    // Merging leaves the other properties of these characters in place; setting the format whole
    // would wipe the word times whenever segment times change.
    QTextCursor edit(&document);
    edit.setPosition(from);
    edit.setPosition(to, QTextCursor::KeepAnchor);
    QTextCharFormat times;
    times.setProperty(startKey, startMs);
    times.setProperty(endKey, endMs);
    edit.mergeCharFormat(times);
}

// The runs of one paragraph with the given pair of properties, neighbours with the same times joined.
void collectSpans(const QTextBlock &block, Property startKey, Property endKey, int from, int to, QList<TimedSpan> &spans)
{
    // Joining stops at this paragraph's first span, so parts of a segment in different paragraphs
    // stay separate spans.
    const qsizetype firstOfBlock = spans.size();
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int position = fragment.position(), length = fragment.length();
        // A fragment that only partly overlaps the range is taken whole, so a span can reach
        // beyond from or to.
        if (position + length <= from || position >= to)
            continue;
        const QTextCharFormat format = fragment.charFormat();
        if (!format.hasProperty(startKey))
            continue;
        const TimedSpan span{position, length, format.intProperty(startKey), format.intProperty(endKey)};
        if (spans.size() > firstOfBlock) {
            TimedSpan &last = spans.last();
            // Word times break a segment into several fragments: "ja nein" is stored as "ja", " "
            // and "nein", and their equal segment times make one span of length 7 again.
            if (last.position + last.length == position && last.startMs == span.startMs && last.endMs == span.endMs) {
                last.length += length;
                continue;
            }
        }
        spans.append(span);
    }
}

} // namespace

void attachTimings(QTextCursor &range, const TimedSegment &segment)
{
    QTextDocument &document = *range.document();
    const int from = range.selectionStart(), to = range.selectionEnd();
    setTimes(document, from, to, SegmentStart, segment.startMs, SegmentEnd, segment.endMs);
    // Paragraph breaks appear here as one character each, so an index in this text plus `from` is
    // a document position.
    const QString text = range.selectedText();
    qsizetype at = 0;
    for (const TimedWord &word : segment.words) {
        const QString said = word.text.trimmed();
        const qsizetype found = said.isEmpty() ? -1 : text.indexOf(said, at);
        if (found < 0)
            continue; // a word the text does not hold as such keeps only its segment's time
        setTimes(document, from + int(found), from + int(found + said.size()), WordStart, word.startMs, WordEnd,
                 word.endMs);
        if (isUnsure(word))
            markUnsure(document, from + int(found), from + int(found + said.size()));
        // Searching on behind the word gives repeated words their own places: in "ja ja" the first
        // is found at 0, the second at 3. A word that was not found leaves the index where it was.
        at = found + said.size();
    }
}

// Sets the format whole, because merging an empty one would remove nothing.
void detachTimings(QTextCursor &range)
{
    // The document holds no other character formats: plain text.
    range.setCharFormat(QTextCharFormat());
}

QList<TimedSpan> timedSegments(const QTextDocument &document)
{
    QList<TimedSpan> spans;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        collectSpans(block, SegmentStart, SegmentEnd, 0, std::numeric_limits<int>::max(), spans);
    return spans;
}

QList<TimedSpan> timedSegmentsOf(const QTextBlock &block)
{
    QList<TimedSpan> spans;
    collectSpans(block, SegmentStart, SegmentEnd, 0, std::numeric_limits<int>::max(), spans);
    return spans;
}

QList<TimedSpan> timedWords(const QTextDocument &document, int from, int to)
{
    QList<TimedSpan> spans;
    // Paragraphs that begin at or after `to` are not visited; the range excludes its end.
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next())
        collectSpans(block, WordStart, WordEnd, from, to, spans);
    return spans;
}

std::optional<TimedSpan> segmentAt(const QTextDocument &document, int position)
{
    QList<TimedSpan> spans;
    collectSpans(document.findBlock(position), SegmentStart, SegmentEnd, 0, std::numeric_limits<int>::max(), spans);
    for (const TimedSpan &span : spans) {
        // A position at the end of a segment is outside it and belongs to what follows.
        if (span.position <= position && position < span.position + span.length)
            return span;
    }
    return std::nullopt;
}

std::optional<int> timeAt(const QTextDocument &document, int position)
{
    // A range of one character yields at most the word over it. In a space between words the
    // segment's start answers instead.
    const QList<TimedSpan> words = timedWords(document, position, position + 1);
    if (!words.isEmpty() && words.first().position <= position)
        return words.first().startMs;
    if (const std::optional<TimedSpan> segment = segmentAt(document, position))
        return segment->startMs;
    return std::nullopt;
}

std::optional<SegmentSplit> splitSegment(QTextDocument &document, int position, const PauseNear &pauseNear)
{
    const std::optional<TimedSpan> segment = segmentAt(document, position);
    // At the segment's first character there is no text for a first part, so nothing is split.
    if (!segment || position <= segment->position)
        return std::nullopt;
    const int end = segment->position + segment->length;
    SegmentSplit split;
    const QList<TimedSpan> words = timedWords(document, segment->position, end);
    if (!words.isEmpty()) {
        // A word the position cuts into goes with the second part.
        split.firstEndMs = segment->startMs;
        split.secondStartMs = segment->endMs;
        for (const TimedSpan &word : words) {
            if (word.position + word.length <= position)
                split.firstEndMs = word.endMs;
            else if (split.secondStartMs == segment->endMs)
                split.secondStartMs = word.startMs;
        }
    } else {
        // Five of 20 characters into a segment from 1000 to 5000 is a share of 0.25, which gives
        // 2000.
        const double share = double(position - segment->position) / segment->length;
        int atMs = segment->startMs + int(std::lround((segment->endMs - segment->startMs) * share));
        // An empty function must not be called, hence the test. A pause on the segment's edge is
        // refused, as it would leave one part without duration.
        if (const std::optional<int> pause = pauseNear ? pauseNear(atMs) : std::nullopt;
            pause && *pause > segment->startMs && *pause < segment->endMs)
            atMs = *pause;
        split.firstEndMs = split.secondStartMs = atMs;
    }
    QTextCursor step(&document);
    step.beginEditBlock();
    // Only the segment times are rewritten; the words keep their own on both sides.
    setTimes(document, segment->position, position, SegmentStart, segment->startMs, SegmentEnd, split.firstEndMs);
    setTimes(document, position, end, SegmentStart, split.secondStartMs, SegmentEnd, segment->endMs);
    step.endEditBlock();
    return split;
}

void uniteSegments(QTextDocument &document, int from, int to)
{
    QList<TimedSpan> touched;
    for (const TimedSpan &span : timedSegments(document)) {
        // A span that begins at `to` counts, one that ends at `from` does not: from 9 to 10
        // touches both 5 to 10 and 10 to 15.
        if (span.position + span.length > from && span.position <= to)
            touched.append(span);
    }
    if (touched.size() < 2)
        return;
    int startMs = touched.first().startMs, endMs = touched.first().endMs;
    for (const TimedSpan &span : touched) {
        // Smallest and largest, because the first span in the document need not be the earliest in
        // time.
        startMs = std::min(startMs, span.startMs);
        endMs = std::max(endMs, span.endMs);
    }
    QTextCursor step(&document);
    step.beginEditBlock();
    // Text without times between the spans is left without them.
    for (const TimedSpan &span : touched)
        setTimes(document, span.position, span.position + span.length, SegmentStart, startMs, SegmentEnd, endMs);
    step.endEditBlock();
}
