#include "transcript/MarkIndex.h"

#include "transcript/TimeMarks.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <numeric>

MarkIndex::MarkIndex(QTextDocument *document, QObject *parent) : QObject(parent), m_document(document)
{
    connect(document, &QTextDocument::contentsChanged, this, [this] { m_stale = true; });
}

const QList<MarkIndex::Mark> &MarkIndex::marks()
{
    if (m_stale)
        rebuild();
    return m_marks;
}

void MarkIndex::rebuild()
{
    m_marks.clear();
    m_byTime.clear();
    m_stale = false;
    if (!m_document)
        return;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (!text.contains(u'#'))
            continue;
        for (const TimeMark &mark : timeMarksIn(text))
            m_marks.append({block.position() + int(mark.start), int(mark.length), mark.ms});
    }
    m_byTime.resize(m_marks.size());
    std::iota(m_byTime.begin(), m_byTime.end(), 0);
    std::stable_sort(m_byTime.begin(), m_byTime.end(), [this](int a, int b) { return m_marks[a].ms < m_marks[b].ms; });
}

std::optional<TextRange> MarkIndex::segmentAt(int ms)
{
    if (marks().isEmpty())
        return std::nullopt;
    const auto after = std::upper_bound(m_byTime.cbegin(), m_byTime.cend(), ms,
                                        [this](int time, int index) { return time < m_marks[index].ms; });
    TextRange range;
    qsizetype next = 0; // the mark that ends the stretch, in document order
    if (after != m_byTime.cbegin()) {
        const Mark &opening = m_marks[*(after - 1)];
        range.from = opening.position + opening.length;
        next = *(after - 1) + 1;
    }
    // The document's last position is the end of its final paragraph, not text.
    range.to = next < m_marks.size() ? m_marks[next].position : m_document->characterCount() - 1;
    while (range.from < range.to && m_document->characterAt(range.from).isSpace())
        ++range.from;
    while (range.to > range.from && m_document->characterAt(range.to - 1).isSpace())
        --range.to;
    if (range.from == range.to)
        return std::nullopt;
    return range;
}

std::optional<int> MarkIndex::nextMarkAfter(int ms)
{
    marks();
    const auto after = std::upper_bound(m_byTime.cbegin(), m_byTime.cend(), ms,
                                        [this](int time, int index) { return time < m_marks[index].ms; });
    if (after == m_byTime.cend())
        return std::nullopt;
    return m_marks[*after].ms;
}

std::optional<int> MarkIndex::previousMarkBefore(int ms)
{
    marks();
    const auto atOrAfter = std::lower_bound(m_byTime.cbegin(), m_byTime.cend(), ms,
                                            [this](int index, int time) { return m_marks[index].ms < time; });
    if (atOrAfter == m_byTime.cbegin())
        return std::nullopt;
    return m_marks[*(atOrAfter - 1)].ms;
}
