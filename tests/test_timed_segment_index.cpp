// The timed segments kept at hand for the follow: the segment heard at a time, and the list kept true
// through edits without rescanning the whole text.
#include <QPlainTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include "support/TimedFixture.h"
#include "transcript/TimedSegmentIndex.h"

namespace {
// Closing marks as the import writes them; the follow must not go by them.
const QString turns = QStringLiteral("I: [1000-2500|Guten Tag.] [2600-4000|Wie war die Reise?] #00:00:04-0#\n"
                                     "B1: [4300-9000|Lang, sehr] #00:00:09-0#\n"
                                     "I: [4300-9000|lang.] [12000-13000|Gut.] #00:00:13-0#");

QString textOf(const QTextDocument &document, const TimedSpan &span)
{
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    cursor.setPosition(span.position);
    cursor.setPosition(span.position + span.length, QTextCursor::KeepAnchor);
    return cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
}
} // namespace

class TimedSegmentIndexTest : public QObject {
    Q_OBJECT
private slots:
    void segmentAt_data();
    void segmentAt();
    void followsEdits_data();
    void followsEdits();
    void staleWithoutLayout();
};

void TimedSegmentIndexTest::segmentAt_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("heard"); // empty: nothing
    QTest::addRow("before the first segment") << turns << 500 << "";
    QTest::addRow("at a segment's start") << turns << 1000 << "Guten Tag.";
    QTest::addRow("in the pause after a segment") << turns << 2550 << "Guten Tag.";
    QTest::addRow("the second segment of a turn, not the turn") << turns << 3000 << "Wie war die Reise?";
    QTest::addRow("a segment across two turns, both parts") << turns << 5000 << "Lang, sehr #00:00:09-0#\nI: lang.";
    QTest::addRow("after the last") << turns << 60000 << "Gut.";
    QTest::addRow("out of document order")
        << "[5000-6000|Später.] [2000-3000|Früher.]" << 2500 << "Früher.";
    QTest::addRow("no timings, marks only") << "I: Text. #00:00:04-0#" << 5000 << "";
}

void TimedSegmentIndexTest::segmentAt()
{
    QFETCH(QString, fixture);
    QFETCH(int, ms);
    QFETCH(QString, heard);
    QTextDocument document;
    appendTimed(document, fixture);
    TimedSegmentIndex index(&document);
    const std::optional<TimedSpan> segment = index.segmentAt(ms);
    QCOMPARE(segment ? textOf(document, *segment) : QString(), heard);
}

void TimedSegmentIndexTest::followsEdits_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    // "I: " then "Guten Tag." at 3, "Wie war die Reise?" at 14; the second paragraph starts at 46, its segment at 50.
    QTest::addRow("a letter typed inside a segment") << 6 << 0 << "x";
    QTest::addRow("a letter typed before the segments") << 0 << 0 << "x";
    QTest::addRow("a word of a segment replaced") << 18 << 3 << "ist";
    QTest::addRow("a paragraph break inside a segment") << 8 << 0 << "\n";
    QTest::addRow("two paragraphs joined") << 45 << 1 << "";
    QTest::addRow("a segment deleted whole") << 3 << 11 << "";
    QTest::addRow("several paragraphs deleted") << 10 << 60 << "";
    QTest::addRow("in the last paragraph") << 80 << 0 << "und ";
}

void TimedSegmentIndexTest::followsEdits()
{
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document)); // as in the text area
    appendTimed(document, turns);
    TimedSegmentIndex index(&document);
    QCOMPARE(index.segments().size(), 5);

    QTextCursor cursor(&document);
    cursor.setPosition(position);
    cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
    cursor.insertText(inserted);
    QVERIFY(!index.isStale()); // followed the edit rather than waiting to rescan everything
    QCOMPARE(index.segments(), timedSegments(document));

    // Times changed without a change of text: a split, as F2 makes it.
    splitSegment(document, 20);
    QVERIFY(!index.isStale());
    QCOMPARE(index.segments(), timedSegments(document));

    document.undo();
    document.undo();
    QCOMPARE(index.segments(), timedSegments(document));
}

void TimedSegmentIndexTest::staleWithoutLayout()
{
    // A document without a layout reports no range: the index rescans it when next asked.
    QTextDocument document;
    appendTimed(document, turns);
    TimedSegmentIndex index(&document);
    QCOMPARE(index.segments().size(), 5);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n"));
    appendTimed(document, QStringLiteral("[20000-21000|Noch.]"));
    QCOMPARE(index.segments(), timedSegments(document));
    QCOMPARE(index.segmentAt(20500).value().startMs, 20000);
}

QTEST_MAIN(TimedSegmentIndexTest)
#include "test_timed_segment_index.moc"
