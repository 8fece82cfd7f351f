/*
 * Reads time marks out of transcript text and turns them into milliseconds. One shared pattern
 * decides what a mark is, and one conversion serves the lookup at an index, the listing of a line
 * and the search back through a document. Results count from the start of the given line, except
 * in the backward search, which shifts them to document positions.
 */
#include "transcript/TimeMarks.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
const QRegularExpression &markPattern()
{
    // Hours take two digits or more; minutes and seconds two, below 60; then one digit of tenths.
    static const QRegularExpression pattern(QStringLiteral("#(\\d{2,4}):([0-5]\\d):([0-5]\\d)-(\\d)#"));
    return pattern;
}

TimeMark markFrom(const QRegularExpressionMatch &match)
{
    // "#01:02:03-4#" gives (1 * 60 + 2) * 60 + 3 = 3723 seconds, 37234 tenths, 3723400 ms. Four
    // digits of hours exceed an int of milliseconds from 597 hours on, hence the 64-bit sum and
    // the cap.
    const qint64 tenths = ((match.capturedView(1).toLongLong() * 60 + match.capturedView(2).toInt()) * 60
                           + match.capturedView(3).toInt())
                              * 10
                          + match.capturedView(4).toInt();
    return {match.capturedStart(), match.capturedLength(), int(qMin<qint64>(tenths * 100, std::numeric_limits<int>::max()))};
}
} // namespace

std::optional<TimeMark> timeMarkAt(QStringView line, qsizetype at)
{
    auto matches = markPattern().globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart() > at)
            break;
        // The end is exclusive: of two adjoining marks of 12 characters, index 12 belongs to the
        // second.
        if (at < match.capturedEnd())
            return markFrom(match);
    }
    return std::nullopt;
}

QList<TimeMark> timeMarksIn(QStringView line)
{
    QList<TimeMark> marks;
    auto matches = markPattern().globalMatch(line);
    while (matches.hasNext())
        marks.append(markFrom(matches.next()));
    return marks;
}

std::optional<TimeMark> timeMarkBefore(const QTextCursor &cursor)
{
    const QTextDocument *document = cursor.document();
    if (!document)
        return std::nullopt;
    QTextBlock block = document->findBlock(cursor.position());
    qsizetype limit = cursor.position() - block.position(); // a mark must begin before this index
    for (; block.isValid(); block = block.previous()) {
        std::optional<TimeMark> last;
        auto matches = markPattern().globalMatch(block.text());
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            if (match.capturedStart() >= limit)
                break;
            // Overwritten by each later match, so the one nearest the limit remains.
            last = markFrom(match);
        }
        if (last) {
            last->start += block.position();
            return last;
        }
        // Earlier paragraphs lie wholly before the cursor, so any mark in them qualifies.
        limit = std::numeric_limits<qsizetype>::max();
    }
    return std::nullopt;
}
