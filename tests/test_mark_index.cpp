// The marks of a document: the text heard at a time, for both ways of placing marks, and the marks
// before and after a time.
#include <QPlainTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include "transcript/MarkIndex.h"

namespace {
// Marks open the paragraphs, as drafts have them.
const QString marksOpening = QStringLiteral("S1: #00:00:01-0# Hallo. #00:00:03-5# Wie geht's?\n\n"
                                            "S2: #00:00:05-0# Gut.");
// Marks close the paragraphs, as transcribers type them.
const QString marksClosing = QStringLiteral("I: Wie war es? #00:00:04-0#\nB1: Schön. #00:00:09-5#\nI: Danke.");
} // namespace

// QtTest runs each _data slot first and then the slot of the same name once per row, where QFETCH
// picks the columns by name and type. The three tables drive the lookups by time and the following
// of edits; the last test stands alone.
class MarkIndexTest : public QObject {
    Q_OBJECT
private slots:
    void segmentAt_data();
    void segmentAt();
    void neighbouringMarks_data();
    void neighbouringMarks();
    void followsEdits_data();
    void followsEdits();
    void staleWithoutLayout();
};

// A segment runs from the latest mark at or before the time up to the next mark in the text,
// without the white space at its ends. Before the first mark it starts at the beginning of the
// text.
void MarkIndexTest::segmentAt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("heard"); // empty: nothing
    QTest::addRow("opening: before the first mark") << marksOpening << 500 << "S1:";
    QTest::addRow("opening: at the first mark") << marksOpening << 1000 << "Hallo.";
    QTest::addRow("opening: between the first two") << marksOpening << 2000 << "Hallo.";
    // 4000 falls to the mark at 3500. The text up to the mark at 5000 takes in the empty paragraph
    // and the next speaker's label, since a segment ends at a mark and not at a paragraph.
    QTest::addRow("opening: second, up to the next paragraph's label") << marksOpening << 4000 << "Wie geht's?\n\nS2:";
    QTest::addRow("opening: after the last, to the end") << marksOpening << 60000 << "Gut.";
    QTest::addRow("closing: before the first mark") << marksClosing << 1000 << "I: Wie war es?";
    QTest::addRow("closing: after the first") << marksClosing << 4000 << "B1: Schön.";
    QTest::addRow("closing: after the last") << marksClosing << 9999 << "I: Danke.";
    // At 3000 the mark at 5000 is still to come although it stands first, so the one at 2000
    // counts. A search that took document order for time order would fail here.
    QTest::addRow("out of order: the latest time at or before wins")
        << "#00:00:05-0# Fünf. #00:00:02-0# Zwei." << 3000 << "Zwei.";
    QTest::addRow("no marks") << "Nur Text." << 1000 << "";
    QTest::addRow("only white space between marks") << "#00:00:01-0#  \n #00:00:02-0# B" << 1500 << "";
}

void MarkIndexTest::segmentAt()
{
    QFETCH(QString, text);
    QFETCH(int, ms);
    QFETCH(QString, heard);
    QTextDocument document(text);
    MarkIndex index(&document);
    const std::optional<TextRange> range = index.segmentAt(ms);
    // Stays empty when there is no range, which is what the rows with an empty "heard" expect.
    QString found;
    if (range) {
        QTextCursor cursor(&document);
        cursor.setPosition(range->from);
        cursor.setPosition(range->to, QTextCursor::KeepAnchor);
        // selectedText() gives paragraph breaks as U+2029, while the table writes them as \n.
        found = cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
    }
    QCOMPARE(found, heard);
}

void MarkIndexTest::neighbouringMarks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ms");
    QTest::addColumn<int>("next");     // -1: none
    QTest::addColumn<int>("previous"); // -1: none
    QTest::addRow("before every mark") << marksOpening << 0 << 1000 << -1;
    // The time equals the mark at 3500, which must be neither its own next nor its own previous
    // mark; otherwise stepping from mark to mark would stay in place.
    QTest::addRow("on a mark: strictly after and before") << marksOpening << 3500 << 5000 << 1000;
    QTest::addRow("between marks") << marksClosing << 5000 << 9500 << 4000;
    QTest::addRow("after every mark") << marksClosing << 20000 << -1 << 9500;
    QTest::addRow("out of document order") << "#00:00:05-0# a #00:00:02-0# b #00:00:09-0#" << 3000 << 5000 << 2000;
    QTest::addRow("no marks") << "Text" << 0 << -1 << -1;
}

void MarkIndexTest::neighbouringMarks()
{
    QFETCH(QString, text);
    QFETCH(int, ms);
    QFETCH(int, next);
    QFETCH(int, previous);
    QTextDocument document(text);
    MarkIndex index(&document);
    // No time in the table's marks is negative, so -1 can stand for "none".
    QCOMPARE(index.nextMarkAfter(ms).value_or(-1), next);
    QCOMPARE(index.previousMarkBefore(ms).value_or(-1), previous);
}

// Each row replaces "removed" characters at "position" with "inserted". The positions count in the
// text that followsEdits() sets, so a change to that text moves them all.
void MarkIndexTest::followsEdits_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    // Four paragraphs: "I: Eins. #00:00:01-0#" starts at 0, the second at 22 with a mark at 42, the third at 55, the last at 77.
    QTest::addRow("a letter before a mark") << 25 << 0 << "x";
    QTest::addRow("a letter in the first paragraph") << 3 << 0 << "x";
    // 80 lies inside the mark that starts at 77, so the letter breaks that mark.
    QTest::addRow("a letter in the last paragraph") << 80 << 0 << "x";
    QTest::addRow("a break cuts a mark") << 45 << 0 << "\n";
    QTest::addRow("two paragraphs joined") << 54 << 1 << "";
    // The # goes before "00:00:02-0#" at 30 and makes a fifth mark of it.
    QTest::addRow("a mark completed") << 30 << 0 << "#";
    QTest::addRow("a mark's digit deleted") << 44 << 1 << "";
    // Removes 10 to 70, from just behind the first mark's opening # into the middle of the third
    // paragraph's mark. The ends of two broken marks meet in one paragraph.
    QTest::addRow("several paragraphs deleted") << 10 << 60 << "";
    QTest::addRow("paragraphs with marks pasted") << 55 << 0 << "#00:00:03-0# a\nb #00:00:04-0#\n";
    QTest::addRow("a mark replaced by another") << 42 << 12 << "#00:09:00-0#";
}

void MarkIndexTest::followsEdits()
{
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document)); // as in the text area
    document.setPlainText(QStringLiteral("I: Eins. #00:00:01-0#\nB: Zwei 00:00:02-0# #00:00:05-0#\n"
                                         "I: Drei. #00:00:07-0#\n#00:00:09-0# B: Vier."));
    MarkIndex index(&document);
    // The second paragraph's "00:00:02-0#" lacks its opening # and does not count, which leaves
    // 1000, 5000, 7000 and 9000 ms.
    QCOMPARE(index.marks().size(), 4);

    QTextCursor cursor(&document);
    cursor.setPosition(position);
    cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
    cursor.insertText(inserted);
    // Must come before marks() is called, because asking a stale index makes it rescan and would
    // hide that it had not followed.
    QVERIFY(!index.isStale()); // followed the edit rather than waiting to rescan everything
    // A new index over the same document reads everything afresh and serves as the reference.
    QCOMPARE(index.marks(), MarkIndex(&document).marks());

    // Undo reports a change of its own, with removed and inserted text swapped, and the index has
    // to follow that as well.
    document.undo();
    QCOMPARE(index.marks(), MarkIndex(&document).marks());
}

void MarkIndexTest::staleWithoutLayout()
{
    // A document without a layout reports no range: the index rescans it when next asked.
    QTextDocument document(marksClosing);
    MarkIndex index(&document);
    QCOMPARE(index.marks().size(), 2);
    QTextCursor(&document).insertText(QStringLiteral("#00:00:00-5# "));
    QVERIFY(index.isStale());
    QCOMPARE(index.marks().size(), 3);
    // The first mark stood at 15, behind "I: Wie war es? ", and the inserted mark with its space
    // is 13 characters long.
    QCOMPARE(index.marks()[1].position, 13 + 15);
    QCOMPARE(index.nextMarkAfter(500).value_or(-1), 4000);
}

QTEST_MAIN(MarkIndexTest)
#include "test_mark_index.moc"
