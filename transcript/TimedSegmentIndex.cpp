#include "transcript/TimedSegmentIndex.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <numeric>

TimedSegmentIndex::TimedSegmentIndex(QTextDocument *document, QObject *parent) : QObject(parent), m_document(document)
{
    // A document with a layout reports the changed range, also of a format change (the times are formats);
    // one without only that something changed.
    connect(document, &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        m_changeReported = true;
        update(position, removed, added);
    });
    connect(document, &QTextDocument::contentsChanged, this, [this] {
        if (!m_changeReported)
            m_stale = true;
        m_changeReported = false;
    });
}

const QList<TimedSpan> &TimedSegmentIndex::segments()
{
    if (m_stale)
        rebuild();
    return m_segments;
}

void TimedSegmentIndex::rebuild()
{
    m_stale = false;
    m_byTimeStale = true;
    m_segments = m_document ? timedSegments(*m_document) : QList<TimedSpan>();
}

void TimedSegmentIndex::update(int position, int removed, int added)
{
    if (m_stale || !m_document)
        return;
    const QTextBlock first = m_document->findBlock(position);
    QTextBlock last = m_document->findBlock(position + added);
    if (!last.isValid())
        last = m_document->lastBlock();
    if (first == m_document->begin() && last == m_document->lastBlock()) {
        m_stale = true; // all of it
        return;
    }
    const int delta = added - removed;
    const int changedEnd = last.position() + last.length(); // after the change
    const auto byPosition = [](const TimedSpan &span, int at) { return span.position < at; };
    const qsizetype from =
        std::lower_bound(m_segments.cbegin(), m_segments.cend(), first.position(), byPosition) - m_segments.cbegin();
    const qsizetype to = std::lower_bound(m_segments.cbegin() + from, m_segments.cend(), changedEnd - delta, byPosition)
                         - m_segments.cbegin();
    for (qsizetype i = to; i < m_segments.size(); ++i)
        m_segments[i].position += delta;
    m_segments.remove(from, to - from);
    qsizetype at = from;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        for (const TimedSpan &span : timedSegmentsOf(block))
            m_segments.insert(at++, span);
        if (block == last)
            break;
    }
    m_byTimeStale = true;
}

void TimedSegmentIndex::sortByTime()
{
    segments();
    if (!m_byTimeStale)
        return;
    m_byTime.resize(m_segments.size());
    std::iota(m_byTime.begin(), m_byTime.end(), 0);
    std::stable_sort(m_byTime.begin(), m_byTime.end(),
                     [this](int a, int b) { return m_segments[a].startMs < m_segments[b].startMs; });
    m_byTimeStale = false;
}

std::optional<TimedSpan> TimedSegmentIndex::segmentAt(int ms)
{
    sortByTime();
    const auto after = std::upper_bound(m_byTime.cbegin(), m_byTime.cend(), ms,
                                        [this](int time, int index) { return time < m_segments[index].startMs; });
    if (after == m_byTime.cbegin())
        return std::nullopt;
    // The parts of one segment have the same times and come one after the other in document order.
    qsizetype first = *(after - 1);
    const TimedSpan &heard = m_segments[first];
    while (first > 0 && m_segments[first - 1].startMs == heard.startMs && m_segments[first - 1].endMs == heard.endMs)
        --first;
    const int from = m_segments[first].position;
    return TimedSpan{from, heard.position + heard.length - from, heard.startMs, heard.endMs};
}
