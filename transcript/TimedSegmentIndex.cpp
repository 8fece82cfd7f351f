/*
 * Finds the timed segment heard at a given time by a binary search over the start times, then
 * widens the hit to the segment's parts in earlier paragraphs. It relies on byTime() listing
 * indexes into items() by ascending start.
 */
#include "transcript/TimedSegmentIndex.h"

#include <algorithm>

namespace {
int startOf(const TimedSpan &segment)
{
    return segment.startMs;
}
} // namespace

TimedSegmentIndex::TimedSegmentIndex(QTextDocument *document, QObject *parent)
    : QObject(parent), m_segments(document, this, timedSegmentsOf, startOf)
{
}

std::optional<TimedSpan> TimedSegmentIndex::segmentAt(int ms)
{
    const QList<int> &byTime = m_segments.byTime();
    const QList<TimedSpan> &segments = m_segments.items();
    // With starts at 0, 4000 and 9000, asking for 4000 stops at 9000, and the entry before it is
    // the answer.
    const auto after = std::upper_bound(byTime.cbegin(), byTime.cend(), ms,
                                        [&](int time, int index) { return time < segments[index].startMs; });
    if (after == byTime.cbegin())
        return std::nullopt;
    // The parts of one segment have the same times and come one after the other in document order.
    qsizetype first = *(after - 1);
    const TimedSpan &heard = segments[first];
    // The walk goes only backwards, so parts with equal times must stand in document order in
    // byTime() too.
    while (first > 0 && segments[first - 1].startMs == heard.startMs && segments[first - 1].endMs == heard.endMs)
        --first;
    const int from = segments[first].position;
    return TimedSpan{from, heard.position + heard.length - from, heard.startMs, heard.endMs};
}
