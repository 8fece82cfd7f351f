// The marks of a document: the text heard at a time, for both ways of placing marks, and the marks
// before and after a time.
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

class MarkIndexTest : public QObject {
    Q_OBJECT
private slots:
    void segmentAt_data();
    void segmentAt();
    void neighbouringMarks_data();
    void neighbouringMarks();
    void followsEdits();
};

void MarkIndexTest::segmentAt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("heard"); // empty: nothing
    QTest::addRow("opening: before the first mark") << marksOpening << 500 << "S1:";
    QTest::addRow("opening: at the first mark") << marksOpening << 1000 << "Hallo.";
    QTest::addRow("opening: between the first two") << marksOpening << 2000 << "Hallo.";
    QTest::addRow("opening: second, up to the next paragraph's label") << marksOpening << 4000 << "Wie geht's?\n\nS2:";
    QTest::addRow("opening: after the last, to the end") << marksOpening << 60000 << "Gut.";
    QTest::addRow("closing: before the first mark") << marksClosing << 1000 << "I: Wie war es?";
    QTest::addRow("closing: after the first") << marksClosing << 4000 << "B1: Schön.";
    QTest::addRow("closing: after the last") << marksClosing << 9999 << "I: Danke.";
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
    QString found;
    if (range) {
        QTextCursor cursor(&document);
        cursor.setPosition(range->from);
        cursor.setPosition(range->to, QTextCursor::KeepAnchor);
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
    QCOMPARE(index.nextMarkAfter(ms).value_or(-1), next);
    QCOMPARE(index.previousMarkBefore(ms).value_or(-1), previous);
}

void MarkIndexTest::followsEdits()
{
    QTextDocument document(marksClosing);
    MarkIndex index(&document);
    QCOMPARE(index.marks().size(), 2);
    QVERIFY(!index.isStale());

    // Typing only marks the index stale; it is built again when asked.
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("#00:00:00-5# "));
    QVERIFY(index.isStale());
    QCOMPARE(index.marks().size(), 3);
    QCOMPARE(index.marks().first().ms, 500);
    QCOMPARE(index.marks()[1].position, 13 + 15);
    QCOMPARE(index.nextMarkAfter(500).value_or(-1), 4000);
}

QTEST_MAIN(MarkIndexTest)
#include "test_mark_index.moc"
