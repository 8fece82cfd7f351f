#pragma once

#include <QList>
#include <QObject>
#include <optional>

#include "transcript/ParagraphItems.h"
#include "transcript/TimingLayer.h"

class QTextDocument;

// The timed segments of a document (see TimingLayer), kept at hand for the text that follows the sound:
// asked every moment while playing, and a 3-hour transcript has thousands of them. Kept through edits as
// ParagraphItems, as the marks are.
class TimedSegmentIndex : public QObject {
    Q_OBJECT
public:
    explicit TimedSegmentIndex(QTextDocument *document, QObject *parent = nullptr);

    // The segments' parts in document order: one per paragraph a segment lies in.
    const QList<TimedSpan> &segments() { return m_segments.items(); }
    // The segment heard at ms: the one that started last at or before it, also in the pause after it;
    // all of its parts, from the first one's start to the last one's end. Nothing before the first
    // segment, or in a text without timings.
    std::optional<TimedSpan> segmentAt(int ms);

    bool isStale() const { return m_segments.isStale(); }

private:
    ParagraphItems<TimedSpan> m_segments;
};
