/*
 * Finds the stretch of text heard at a time, and the times of the marks around it. ParagraphItems
 * gathers the marks through marksOf() and orders them through timeOf(); byTime() holds indices
 * into items(), which stays in document order. The searches below are binary ones over those
 * indices, so they depend on byTime() being sorted by ms.
 */
#include "transcript/MarkIndex.h"

#include "transcript/TimeMarks.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace {
// Positions in a mark count from the paragraph's start and are shifted to the document's. A
// paragraph without "#" is spared the parsing.
QList<MarkIndex::Mark> marksOf(const QTextBlock &block)
{
    QList<MarkIndex::Mark> marks;
    const QString text = block.text();
    if (!text.contains(u'#'))
        return marks;
    for (const TimeMark &mark : timeMarksIn(text))
        marks.append({block.position() + int(mark.start), int(mark.length), mark.ms});
    return marks;
}

int timeOf(const MarkIndex::Mark &mark)
{
    return mark.ms;
}
} // namespace

MarkIndex::MarkIndex(QTextDocument *document, QObject *parent)
    : QObject(parent), m_index(document, this, marksOf, timeOf)
{
}

// The start is chosen by time, the end by document order. With marks at 5000, 2000 and 9000 in the
// document, 6000 picks the first one, and the stretch ends at the mark of 2000 that follows it.
std::optional<TextRange> MarkIndex::segmentAt(int ms)
{
    const QList<int> &byTime = m_index.byTime();
    const QList<Mark> &marks = m_index.items();
    if (marks.isEmpty())
        return std::nullopt;
    const auto after = std::upper_bound(byTime.cbegin(), byTime.cend(), ms,
                                        [&](int time, int index) { return time < marks[index].ms; });
    TextRange range;
    // If ms lies before the earliest time, both stay 0: the stretch runs from the document's start
    // to its first mark.
    qsizetype next = 0; // the mark that ends the stretch, in document order
    if (after != byTime.cbegin()) {
        const Mark &opening = marks[*(after - 1)];
        range.from = opening.position + opening.length;
        next = *(after - 1) + 1;
    }
    // The document's last position is the end of its final paragraph, not text.
    const QTextDocument &document = *m_index.document();
    range.to = next < marks.size() ? marks[next].position : document.characterCount() - 1;
    // Paragraph ends count as white space here too. Neither loop can carry one end past the other,
    // so a blank stretch ends with both equal.
    while (range.from < range.to && document.characterAt(range.from).isSpace())
        ++range.from;
    while (range.to > range.from && document.characterAt(range.to - 1).isSpace())
        --range.to;
    if (range.from == range.to)
        return std::nullopt;
    return range;
}

// Marks at exactly ms are passed over: with 1000, 2000, 2000 and 3000, asking for 2000 gives 3000.
std::optional<int> MarkIndex::nextMarkAfter(int ms)
{
    const QList<int> &byTime = m_index.byTime();
    const QList<Mark> &marks = m_index.items();
    const auto after = std::upper_bound(byTime.cbegin(), byTime.cend(), ms,
                                        [&](int time, int index) { return time < marks[index].ms; });
    if (after == byTime.cend())
        return std::nullopt;
    return marks[*after].ms;
}

std::optional<int> MarkIndex::previousMarkBefore(int ms)
{
    const QList<int> &byTime = m_index.byTime();
    const QList<Mark> &marks = m_index.items();
    // Stops at the first mark not earlier than ms, so the one before it is strictly earlier.
    // lower_bound hands over the element first and the time second, the reverse of upper_bound.
    const auto atOrAfter = std::lower_bound(byTime.cbegin(), byTime.cend(), ms,
                                            [&](int index, int time) { return marks[index].ms < time; });
    if (atOrAfter == byTime.cbegin())
        return std::nullopt;
    return marks[*(atOrAfter - 1)].ms;
}
