// The highlight of the text being heard in the text area: shown softly, scrolled into view unless the
// user is busy there, never moving the caret or taking others' extra selections.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

#include "app/FollowHighlight.h"
#include "support/TimedFixture.h"
#include "transcript/TimingLayer.h"
#include "transcript/MarkIndex.h"

namespace {
// A mark every ten seconds, one a line, far more lines than the edit shows.
QString longDraft()
{
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines.append(QStringLiteral("#00:%1:%2-0# Satz %3.")
                         .arg(i / 6, 2, 10, QLatin1Char('0'))
                         .arg(i % 6 * 10, 2, 10, QLatin1Char('0'))
                         .arg(i));
    return lines.join(u'\n');
}

QList<QTextEdit::ExtraSelection> followSelections(const QPlainTextEdit &edit)
{
    QList<QTextEdit::ExtraSelection> ours = edit.extraSelections();
    // The highlight is told apart by its background brush. Selections that only underline have
    // none and are dropped here.
    ours.removeIf([](const QTextEdit::ExtraSelection &selection) { return selection.format.background().style() == Qt::NoBrush; });
    return ours;
}
} // namespace

// Tests FollowHighlight on a real QPlainTextEdit by passing playing positions in milliseconds to
// follow() and reading the edit's extra selections, scroll bar and caret. init() and cleanup() run
// around each test and each data row, so every run starts with a fresh edit, the long draft and
// the caret at 0.
class FollowHighlightTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsAndScrollsWithoutMovingTheCaret();
    void leavesTheViewWhileTheUserIsBusy_data();
    void leavesTheViewWhileTheUserIsBusy();
    void keepsOtherExtraSelections();
    void showsNothingWithoutMarks();
    void followsTimingsRatherThanMarks();
    void shadesTheWordBeingSaid_data();
    void shadesTheWordBeingSaid();

private:
    QPlainTextEdit *m_edit = nullptr;
    MarkIndex *m_marks = nullptr;
    FollowHighlight *m_highlight = nullptr;
};

void FollowHighlightTest::init()
{
    m_edit = new QPlainTextEdit;
    m_edit->resize(400, 200);
    m_edit->setPlainText(longDraft());
    m_edit->show();
    // The scroll checks need a laid-out view, since the scroll bar's page step depends on the size
    // shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_edit, 30000));
    // The mark index comes before the highlight, which is given it to look up positions.
    m_marks = new MarkIndex(m_edit->document(), m_edit);
    m_highlight = new FollowHighlight(m_edit, m_marks);
}

void FollowHighlightTest::cleanup()
{
    delete m_edit;
}

void FollowHighlightTest::showsAndScrollsWithoutMovingTheCaret()
{
    QCOMPARE(m_edit->verticalScrollBar()->value(), 0);
    m_highlight->follow(30 * 60 * 1000 + 5000); // line 180
    const QList<QTextEdit::ExtraSelection> shown = followSelections(*m_edit);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().cursor.selectedText(), QStringLiteral("Satz 180."));
    const QScrollBar *bar = m_edit->verticalScrollBar();
    QVERIFY(bar->value() <= 180 && 180 < bar->value() + bar->pageStep());
    QCOMPARE(m_edit->textCursor().position(), 0);

    // Typing goes on where the caret is.
    QTest::keyClicks(m_edit, QStringLiteral("ab"));
    QVERIFY(m_edit->toPlainText().startsWith(QStringLiteral("ab#00:00:00-0#")));

    m_highlight->clear();
    QVERIFY(followSelections(*m_edit).isEmpty());
}

// "view" is the scroll value expected while the pause lasts: 0 where only the caret moved, 50
// where the user scrolled there.
void FollowHighlightTest::leavesTheViewWhileTheUserIsBusy_data()
{
    QTest::addColumn<bool>("scrolled"); // or moved the caret
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("view");
    QTest::addRow("the caret moved") << false << 20 << 0;
    QTest::addRow("scrolled to read elsewhere") << true << 0 << 50;
}

void FollowHighlightTest::leavesTheViewWhileTheUserIsBusy()
{
    QFETCH(bool, scrolled);
    QFETCH(int, caret);
    QFETCH(int, view);
    // An hour's pause can't run out during the test, so the user counts as busy until the pause is
    // set to 0 below.
    m_highlight->setUserPauseMs(60 * 60 * 1000);
    if (scrolled) {
        m_edit->verticalScrollBar()->setValue(view);
    } else {
        QTextCursor moved = m_edit->textCursor();
        moved.setPosition(caret);
        m_edit->setTextCursor(moved);
    }
    m_highlight->follow(60 * 60 * 1000 / 2);
    QCOMPARE(followSelections(*m_edit).size(), 1);
    QCOMPARE(m_edit->verticalScrollBar()->value(), view);
    QCOMPARE(m_edit->textCursor().position(), caret);

    // Once the user has paused, the view comes back to the text heard, even if it stayed the same.
    m_highlight->setUserPauseMs(0);
    m_highlight->follow(60 * 60 * 1000 / 2);
    // The same position is followed again, so coming back mustn't depend on the highlighted text
    // having changed.
    QVERIFY(m_edit->verticalScrollBar()->value() > 150);
    QCOMPARE(m_edit->textCursor().position(), caret);
}

void FollowHighlightTest::keepsOtherExtraSelections()
{
    QTextEdit::ExtraSelection other;
    other.cursor = QTextCursor(m_edit->document());
    other.cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 3);
    // An underline without a background, so followSelections() leaves this one out.
    other.format.setFontUnderline(true);
    m_edit->setExtraSelections({other});

    // setExtraSelections() replaces the whole list, so the highlight has to carry foreign entries
    // over. The count stays at 2 on the second call because its own old entry is exchanged, not
    // added to.
    m_highlight->follow(10000);
    QCOMPARE(m_edit->extraSelections().size(), 2);
    m_highlight->follow(20000);
    QCOMPARE(m_edit->extraSelections().size(), 2);
    QCOMPARE(followSelections(*m_edit).first().cursor.selectedText(), QStringLiteral("Satz 2."));
    m_highlight->clear();
    QCOMPARE(m_edit->extraSelections().size(), 1);
    QVERIFY(m_edit->extraSelections().first().format.fontUnderline());
}

void FollowHighlightTest::showsNothingWithoutMarks()
{
    // Shows a highlight first, so that the call after the text is replaced must also clear away an
    // old one.
    m_highlight->follow(10000);
    m_edit->setPlainText(QStringLiteral("Nur Text,\nohne Marken."));
    m_highlight->follow(10000);
    QVERIFY(followSelections(*m_edit).isEmpty());
    QVERIFY(!m_highlight->shown());
}

void FollowHighlightTest::followsTimingsRatherThanMarks()
{
    // Closing marks as the import writes them: by the marks the whole turn would be shaded.
    m_edit->clear();
    // Each bracket gives a segment's start and end in milliseconds and its text. At 3000 the
    // second segment, 2600 to 4000, is the one being said.
    appendTimed(*m_edit->document(), QStringLiteral("I: [1000-2500|Guten Tag.] [2600-4000|Wie war die Reise?] #00:00:04-0#\n"
                                                    "B1: [4300-5000|Lang.] #00:00:05-0#"));
    m_highlight->follow(3000);
    QCOMPARE(followSelections(*m_edit).value(0).cursor.selectedText(), QStringLiteral("Wie war die Reise?"));

    // Typed text before it moves it; the follow keeps up without being told.
    QTest::keyClicks(m_edit, QStringLiteral("Also: "));
    m_highlight->follow(3000);
    QCOMPARE(followSelections(*m_edit).value(0).cursor.selectedText(), QStringLiteral("Wie war die Reise?"));
    m_highlight->follow(4500);
    QCOMPARE(followSelections(*m_edit).value(0).cursor.selectedText(), QStringLiteral("Lang."));
    m_highlight->follow(500); // before the first segment: nothing, not the marks' first stretch
    QVERIFY(followSelections(*m_edit).isEmpty());
}

// The words run from 1000 to 1600 and from 1700 to 2500. A word's start belongs to it, 1650 falls
// into the gap between them, and 2550 lies past the segment, which stays shaded even so.
void FollowHighlightTest::shadesTheWordBeingSaid_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("word"); // empty: none, the segment alone
    QTest::addRow("a word's start") << 1000 << "Guten";
    QTest::addRow("between two words") << 1650 << "";
    QTest::addRow("the last word") << 2400 << "Tag.";
    QTest::addRow("the pause after the segment") << 2550 << "";
}

void FollowHighlightTest::shadesTheWordBeingSaid()
{
    QFETCH(int, ms);
    QFETCH(QString, word);
    m_edit->setPlainText(QStringLiteral("I: Guten Tag. #00:00:02-5#"));
    QTextCursor segment(m_edit->document());
    // "Guten Tag." is ten characters long and starts after "I: ", hence 3 to 13. The label stays
    // outside the timed range.
    segment.setPosition(3);
    segment.setPosition(13, QTextCursor::KeepAnchor);
    attachTimings(segment, {1000, 2500, QStringLiteral("Guten Tag."), {}, {{"Guten", 1000, 1600, {}}, {"Tag.", 1700, 2500, {}}}});
    m_highlight->follow(ms);
    const QList<QTextEdit::ExtraSelection> shown = followSelections(*m_edit);
    QCOMPARE(shown.value(0).cursor.selectedText(), QStringLiteral("Guten Tag."));
    // The segment comes first in the list and the word second.
    QCOMPARE(shown.size(), word.isEmpty() ? 1 : 2);
    // value(1) gives an empty selection when there is no second entry, and its text equals the
    // empty "word" of those rows. Indexing with shown[1] needs the check that follows.
    QCOMPARE(shown.value(1).cursor.selectedText(), word);
    if (!word.isEmpty()) // more strongly than its segment
        QVERIFY(shown[1].format.background().color() != shown[0].format.background().color());
}

QTEST_MAIN(FollowHighlightTest)
#include "test_follow_highlight.moc"
