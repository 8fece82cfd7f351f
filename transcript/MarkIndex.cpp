/*
 * Keeps the marks in document order in m_marks, and in m_byTime the indices into that list sorted
 * by time. A reported change patches m_marks at once in update(); one without a range only sets
 * m_stale, and marks() then rescans the document at the next question. The questions about a time
 * go through sortByTime(), which brings both lists up to date before a binary search. Whatever
 * alters m_marks must set m_byTimeStale, as the stored indices no longer fit.
 */
#include "transcript/MarkIndex.h"

#include "transcript/TimeMarks.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <numeric>

MarkIndex::MarkIndex(QTextDocument *document, QObject *parent) : QObject(parent), m_document(document)
{
    // A document with a layout (any text area's) reports the changed range first; one without only
    // that something changed.
    connect(document, &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        m_changeReported = true;
        update(position, removed, added);
    });
    connect(document, &QTextDocument::contentsChanged, this, [this] {
        if (!m_changeReported)
            m_stale = true;
        // Reset after each change, so that the next one is judged by its own report.
        m_changeReported = false;
    });
}

const QList<MarkIndex::Mark> &MarkIndex::marks()
{
    if (m_stale)
        rebuild();
    return m_marks;
}

void MarkIndex::appendMarksOf(const QTextBlock &block, QList<Mark> &marks) const
{
    const QString text = block.text();
    if (!text.contains(u'#'))
        return;
    // Marks are found relative to their paragraph and stored relative to the document.
    for (const TimeMark &mark : timeMarksIn(text))
        marks.append({block.position() + int(mark.start), int(mark.length), mark.ms});
}

void MarkIndex::rebuild()
{
    m_marks.clear();
    m_stale = false;
    m_byTimeStale = true;
    if (!m_document)
        return;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
        appendMarksOf(block, m_marks);
}

void MarkIndex::update(int position, int removed, int added)
{
    if (m_stale || !m_document)
        return;
    // Marks lie within a paragraph, so the paragraphs that hold the change, whole, are scanned again.
    const QTextBlock first = m_document->findBlock(position);
    // The end of the change can lie past the last paragraph, where findBlock() finds nothing.
    QTextBlock last = m_document->findBlock(position + added);
    if (!last.isValid())
        last = m_document->lastBlock();
    // A document of a single paragraph takes this way at every edit.
    if (first == m_document->begin() && last == m_document->lastBlock()) {
        m_stale = true; // all of it; the reported lengths of a whole replacement may count the final break
        return;
    }
    const int delta = added - removed;
    // The stored marks still have their old positions, so this end is moved back by delta to
    // compare with them. Typing 5 characters into a paragraph at 10 of length 20 gives 35 here and
    // 30 there: marks from 10 up to 30 are scanned anew, and one at 40 moves to 45.
    const int changedEnd = last.position() + last.length(); // after the change
    const auto byPosition = [](const Mark &mark, int at) { return mark.position < at; };
    const qsizetype from = std::lower_bound(m_marks.cbegin(), m_marks.cend(), first.position(), byPosition) - m_marks.cbegin();
    const qsizetype to = std::lower_bound(m_marks.cbegin() + from, m_marks.cend(), changedEnd - delta, byPosition) - m_marks.cbegin();
    for (qsizetype i = to; i < m_marks.size(); ++i)
        m_marks[i].position += delta;
    // Only after the shift, which relies on the index "to" from before the removal.
    m_marks.remove(from, to - from);
    qsizetype at = from;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        QList<Mark> found;
        appendMarksOf(block, found);
        for (const Mark &mark : found)
            m_marks.insert(at++, mark);
        if (block == last)
            break;
    }
    m_byTimeStale = true;
}

void MarkIndex::sortByTime()
{
    marks();
    if (!m_byTimeStale)
        return;
    m_byTime.resize(m_marks.size());
    std::iota(m_byTime.begin(), m_byTime.end(), 0);
    // Stable over rising indices, so marks of equal time stay in document order.
    std::stable_sort(m_byTime.begin(), m_byTime.end(), [this](int a, int b) { return m_marks[a].ms < m_marks[b].ms; });
    m_byTimeStale = false;
}

std::optional<TextRange> MarkIndex::segmentAt(int ms)
{
    sortByTime();
    if (m_marks.isEmpty())
        return std::nullopt;
    // The entry before this one is the latest mark at or before ms, and among equal times the last
    // in the document. With times 1000, 5000, 3000 in document order, 3500 finds the third mark,
    // and its stretch runs to the document's end, not to the mark at 5000.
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
    // Paragraph breaks count as space too. Neither loop passes the other end, so a blank stretch
    // shrinks to nothing.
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
    sortByTime();
    // A mark exactly at ms is passed over, so that stepping on from a mark's own time moves
    // forward.
    const auto after = std::upper_bound(m_byTime.cbegin(), m_byTime.cend(), ms,
                                        [this](int time, int index) { return time < m_marks[index].ms; });
    if (after == m_byTime.cend())
        return std::nullopt;
    return m_marks[*after].ms;
}

std::optional<int> MarkIndex::previousMarkBefore(int ms)
{
    sortByTime();
    // The first mark not before ms; the one ahead of it is strictly earlier. With marks at 1000,
    // 3000 and 3000, asking at 3000 gives 1000.
    const auto atOrAfter = std::lower_bound(m_byTime.cbegin(), m_byTime.cend(), ms,
                                            [this](int index, int time) { return m_marks[index].ms < time; });
    if (atOrAfter == m_byTime.cbegin())
        return std::nullopt;
    return m_marks[*(atOrAfter - 1)].ms;
}
