/*
 * Builds timed text from a bracket notation and writes a document's timings back as one line, so
 * that tests can set up and compare them as strings.
 */
#include "support/TimedFixture.h"

#include "transcript/TimingLayer.h"

#include <QRegularExpression>
#include <QTextCursor>
#include <QStringList>
#include <QTextDocument>

void appendTimed(QTextDocument &document, const QString &fixture)
{
    // The text may be empty but cannot contain "]"; a bracket of another form stays plain text.
    static const QRegularExpression timed(QStringLiteral("\\[(\\d+)-(\\d+)\\|([^\\]]*)\\]"));
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    qsizetype at = 0;
    for (const QRegularExpressionMatch &match : timed.globalMatch(fixture)) {
        cursor.insertText(fixture.sliced(at, match.capturedStart() - at), QTextCharFormat());
        const int from = cursor.position();
        cursor.insertText(match.captured(3), QTextCharFormat());
        // Moving back with the anchor kept selects the text just inserted, for attachTimings() to
        // work on.
        cursor.setPosition(from, QTextCursor::KeepAnchor);
        attachTimings(cursor, {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3), {}, {}});
        // Drops the selection; otherwise the next insertText() would replace the segment.
        cursor.movePosition(QTextCursor::End);
        at = match.capturedEnd();
    }
    cursor.insertText(fixture.sliced(at), QTextCharFormat());
}

QString describeTimings(const QTextDocument &document)
{
    QStringList parts;
    const QString text = document.toPlainText();
    for (const TimedSpan &span : timedSegments(document))
        parts << QStringLiteral("%1 %2-%3").arg(text.mid(span.position, span.length)).arg(span.startMs).arg(span.endMs);
    return parts.join(QStringLiteral(" | "));
}
