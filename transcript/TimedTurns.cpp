/*
 * Joins speaker turns and segment steps to the times kept under the text. A speaker change first
 * settles the times at the caret, then lets changeSpeaker() insert its text, and last takes the
 * times off what was inserted. The stepping functions read the segments afresh on each call and
 * keep no state; a caller carries the result of one step into the next.
 */
#include "transcript/TimedTurns.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "transcript/SpeakerTurns.h"
#include "transcript/TimingLayer.h"

std::optional<int> timedEndBefore(const QTextDocument &document, int position)
{
    const QTextBlock block = document.findBlock(position);
    const QList<TimedSpan> words = timedWords(document, block.position(), position);
    // Only the last word is looked at. If the position cuts into it, the segments that end by then
    // decide instead.
    if (!words.isEmpty() && words.last().position + words.last().length <= position)
        return words.last().endMs;
    std::optional<int> end;
    for (const TimedSpan &segment : timedSegments(document)) {
        if (segment.position >= block.position() && segment.position + segment.length <= position)
            end = segment.endMs;
    }
    return end;
}

void changeSpeakerAtTimings(QTextCursor &caret, const SpeakerList &speakers, std::optional<int> speakerIndex,
                            std::optional<int> fallbackMarkMs, const PauseNear &pauseNear)
{
    QTextDocument &document = *caret.document();
    // Edit blocks nest per document, so the removal, the split and the insertion are undone
    // together.
    caret.beginEditBlock();
    if (caret.hasSelection())
        caret.removeSelectedText();
    const int at = caret.position();
    std::optional<int> markMs = fallbackMarkMs;
    // The split must come before the insertion, while `at` still marks the place inside the
    // segment. Its end time goes before that of the words or segments in front, and the fallback
    // serves only where neither exists.
    if (const std::optional<SegmentSplit> split = splitSegment(document, at, pauseNear))
        markMs = split->firstEndMs;
    else if (const std::optional<int> end = timedEndBefore(document, at))
        markMs = end;
    changeSpeaker(caret, speakers, speakerIndex, markMs);
    if (caret.position() > at) {
        // The space before the mark, the mark, the empty line and the label belong to no segment.
        int from = at;
        while (from > 0 && document.characterAt(from - 1) == u' ')
            --from;
        QTextCursor inserted(&document);
        inserted.setPosition(from);
        inserted.setPosition(caret.position(), QTextCursor::KeepAnchor);
        detachTimings(inserted);
    }
    caret.endEditBlock();
}

std::optional<int> segmentStartAfter(const QTextDocument &document, int ms)
{
    std::optional<int> next;
    for (const TimedSpan &segment : timedSegments(document)) {
        // The whole list is compared, since document order need not be the order of time.
        if (segment.startMs > ms && (!next || segment.startMs < *next))
            next = segment.startMs;
    }
    return next;
}

std::optional<int> segmentStartBefore(const QTextDocument &document, int ms)
{
    std::optional<int> previous;
    for (const TimedSpan &segment : timedSegments(document)) {
        if (segment.startMs < ms && (!previous || segment.startMs > *previous))
            previous = segment.startMs;
    }
    return previous;
}

std::optional<SegmentStretch> segmentStretch(const QTextDocument &document, int fromMs, bool forward, int overlapMs,
                                             int heardEndMs)
{
    constexpr int shortestMs = 2000, longestMs = 15000;
    const auto heardAlready = [fromMs, heardEndMs](const TimedSpan &segment) {
        // A segment that runs on past heardEndMs is not skipped. The default of -1 skips nothing
        // with a start of 0 or later.
        return segment.startMs < heardEndMs && segment.endMs <= heardEndMs && segment.startMs > fromMs;
    };
    std::optional<TimedSpan> chosen;
    for (const TimedSpan &segment : timedSegments(document)) {
        const bool candidate = forward ? segment.startMs > fromMs && !heardAlready(segment) : segment.startMs < fromMs;
        // The strict comparison keeps the first in the document among segments with equal starts.
        if (candidate && (!chosen || (forward ? segment.startMs < chosen->startMs : segment.startMs > chosen->startMs)))
            chosen = segment;
    }
    if (!chosen)
        return std::nullopt;
    const int startMs = qMax(0, chosen->startMs - overlapMs);
    // A segment from 10000 to 11000 with an overlap of 500 starts at 9500, and its 1500 ms are
    // raised to 2000. One from 10000 to 40000 without overlap is cut to 15000, so its heardEndMs
    // is 25000.
    const int lengthMs = qBound(shortestMs, chosen->endMs - startMs, longestMs);
    // The segment's own start is handed back because the overlap puts startMs before it: stepping
    // forward from startMs would choose the same segment again.
    return SegmentStretch{startMs, lengthMs, chosen->startMs, qMin(chosen->endMs, startMs + lengthMs)};
}
