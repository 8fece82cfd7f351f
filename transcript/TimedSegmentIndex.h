#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

#include "transcript/TimingLayer.h"

class QTextDocument;

// The timed segments of a document (see TimingLayer), kept at hand for the text that follows the sound:
// asked every moment while playing, and a 3-hour transcript has thousands of them. Like the mark index,
// an edit rescans only the paragraphs it touched and shifts the segments after them; the order by time is
// sorted again only when next asked.
class TimedSegmentIndex : public QObject {
    Q_OBJECT
public:
    explicit TimedSegmentIndex(QTextDocument *document, QObject *parent = nullptr);

    // The segments' parts in document order: one per paragraph a segment lies in.
    const QList<TimedSpan> &segments();
    // The segment heard at ms: the one that started last at or before it, also in the pause after it;
    // all of its parts, from the first one's start to the last one's end. Nothing before the first
    // segment, or in a text without timings.
    std::optional<TimedSpan> segmentAt(int ms);

    bool isStale() const { return m_stale; }

private:
    void rebuild();
    void update(int position, int removed, int added);
    void sortByTime();

    QPointer<QTextDocument> m_document;
    QList<TimedSpan> m_segments;
    QList<int> m_byTime; // indices into m_segments, ordered by start, document order within one start
    bool m_stale = true;
    bool m_byTimeStale = true;
    bool m_changeReported = false; // contentsChange came before contentsChanged
};
