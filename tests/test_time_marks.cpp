// Time marks: how marks are found in a transcript again.
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include "transcript/TimeMarks.h"

// Checks two lookups: timeMarkAt finds the mark covering an index within one line, timeMarkBefore
// the nearest mark that starts before a cursor in a whole document. Both give an empty result when
// there is none, which the tests turn into -1 to compare it with the table.
class TimeMarksTest : public QObject {
    Q_OBJECT
private slots:
    void markAt_data();
    void markAt();
    void markBeforeCursor_data();
    void markBeforeCursor();
};

void TimeMarksTest::markAt_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("ms"); // -1: no mark there
    QTest::addRow("at line start, on the opening #") << "#00:00:04-0# I: Guten Tag" << 0 << 4000;
    QTest::addRow("inside") << "#00:00:04-0# I: Guten Tag" << 5 << 4000;
    // A mark is 12 characters long, so from index 0 its closing # is at 11, and 12 is already
    // outside.
    QTest::addRow("on the closing #") << "#00:00:04-0# I: Guten Tag" << 11 << 4000;
    QTest::addRow("just after it") << "#00:00:04-0# I: Guten Tag" << 12 << -1;
    QTest::addRow("mid-line") << "B: Ja. #01:02:03-9# Genau." << 10 << 3723900;
    // The second mark covers 15 to 26, so index 18 must not give the first one.
    QTest::addRow("second of two marks") << "#00:00:01-0# a #00:00:02-5# b" << 18 << 2500;
    QTest::addRow("malformed short form") << "#1:2# Text" << 1 << -1;
    QTest::addRow("minutes above 59") << "#00:75:00-0#" << 3 << -1;
    QTest::addRow("no tenths") << "#00:01:00#" << 3 << -1;
}

void TimeMarksTest::markAt()
{
    QFETCH(QString, line);
    QFETCH(int, at);
    QFETCH(int, ms);
    const auto mark = timeMarkAt(line, at);
    QCOMPARE(mark ? mark->ms : -1, ms);
}

void TimeMarksTest::markBeforeCursor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("ms");    // -1: none
    QTest::addColumn<int>("start"); // where the found mark begins in the document
    const QString text = QStringLiteral("#00:00:04-0# I: Guten Tag.\nB: Hallo. #00:00:09-5# Ja.\nI: Weiter.");
    // The first line has 26 characters and its break counts as one, so the second starts at 27;
    // "B: Hallo. " adds 10, giving 37.
    QTest::addRow("at the end: the last mark, on an earlier line") << text << int(text.size()) << 9500 << 37;
    QTest::addRow("after the second mark on its line") << text << 52 << 9500 << 37;
    QTest::addRow("inside the second mark") << text << 40 << 9500 << 37;
    // A mark must start strictly before the cursor: at 37 the second does not count yet, at 40 it
    // does.
    QTest::addRow("right at the second mark: the one before") << text << 37 << 4000 << 0;
    QTest::addRow("before every mark") << text << 0 << -1 << -1;
    QTest::addRow("a text without marks") << "Nur Text.\nNoch mehr." << 15 << -1 << -1;
}

void TimeMarksTest::markBeforeCursor()
{
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(int, ms);
    QFETCH(int, start);
    QTextDocument document(text);
    QTextCursor at(&document);
    at.setPosition(cursor);
    const auto mark = timeMarkBefore(at);
    QCOMPARE(mark ? mark->ms : -1, ms);
    // The start counts from the beginning of the document, not of the line.
    QCOMPARE(mark ? int(mark->start) : -1, start);
}

QTEST_MAIN(TimeMarksTest)
#include "test_time_marks.moc"
