// The playback menu as a transcriber uses it: keys that work while typing in the text area, for pausing,
// the tempo and time marks, without typing anything themselves.
#include <QLabel>
#include <QMenuBar>
#include <QtTest>

#include "app/ReportingSlider.h"
#include "app/StretchView.h"
#include "app/TranscriptEdit.h"
#include "support/Harness.h"

// Drives the real window through a Harness and reads the outcome of key presses and clicks from
// the playback engine's call list, the loop start, the captions and the text. init runs before
// each test and cleanup after it, so a test begins with a new window, an hour-long medium open and
// the focus in the transcript. Where the call list is compared after other preparation, it is
// cleared just before the input, so that the exact comparison sees nothing but the effect of that
// input.
class PlaybackKeysTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menuSitsBetweenTextAndInfo();
    void escapePausesAndResumesWithoutTyping();
    void tempoKeysChangeTheShownTempo();
    void timeMarkIsInsertedAtTheCursor();
    void jumpsToTheMarkBeforeTheCursor();
    void controlClickOnAMarkJumpsThere();
    void stretchViewSitsInTheFreeRoomAndAClickSetsTheStart();

private:
    std::unique_ptr<Harness> m_h;
};

void PlaybackKeysTest::init()
{
    m_h = std::make_unique<Harness>();
    m_h->window->show();
    // Key presses reach the text area as they do for a user once the window is active; a failure
    // here makes QtTest skip the test function.
    QVERIFY(QTest::qWaitForWindowActive(m_h->window.get(), 30000));
    // The length is in milliseconds: one hour, so the later positions such as 727'449 lie inside
    // the medium.
    m_h->openMedium(QStringLiteral("/a/interview.wav"), 3'600'000);
    m_h->transcript()->setFocus();
    // Focus may arrive after setFocus has returned, so it is polled for instead of being checked
    // once.
    QTRY_VERIFY_WITH_TIMEOUT(m_h->transcript()->hasFocus(), 30000);
}

void PlaybackKeysTest::cleanup()
{
    m_h.reset();
}

void PlaybackKeysTest::menuSitsBetweenTextAndInfo()
{
    QStringList titles;
    // Comparing the complete list checks the order and catches an extra menu; the & before a
    // letter marks its Alt key.
    for (const QAction *action : m_h->window->menuBar()->actions())
        titles << action->text();
    QCOMPARE(titles, (QStringList{"&Datei", "&Text", "&Wiedergabe", "&Info"}));
}

void PlaybackKeysTest::escapePausesAndResumesWithoutTyping()
{
    Harness &h = *m_h;
    QTest::keyClicks(h.transcript(), QStringLiteral("ab"));
    // After opening, Esc starts the stretch.
    QTest::keyClick(h.transcript(), Qt::Key_Escape);
    QCOMPARE(h.player()->mode(), Player::Mode::Playing);
    QTest::keyClick(h.transcript(), Qt::Key_Escape);
    QCOMPARE(h.player()->mode(), Player::Mode::Paused);
    QTest::keyClick(h.transcript(), Qt::Key_Escape);
    QCOMPARE(h.player()->mode(), Player::Mode::Playing);
    // The first Esc seeks to the start of the stretch and plays. The third plays without a seek,
    // so playback goes on from where it paused.
    QCOMPARE(h.engine->calls, (QStringList{"seek 0", "play", "pause", "play"}));
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("ab"));
    QVERIFY(h.transcript()->hasFocus());
    QVERIFY(h.messages.isEmpty());
}

void PlaybackKeysTest::tempoKeysChangeTheShownTempo()
{
    Harness &h = *m_h;
    QCOMPARE(h.caption("tempoCaption")->text(), QStringLiteral("Tempo 100 %"));
    QTest::keyClick(h.transcript(), Qt::Key_F3);
    QTest::keyClick(h.transcript(), Qt::Key_F3);
    QCOMPARE(h.caption("tempoCaption")->text(), QStringLiteral("Tempo 80 %"));
    // Each F3 takes ten points off, 100 to 90 to 80; the engine receives the tempo as a factor,
    // the caption shows it in percent.
    QCOMPARE(h.engine->calls, (QStringList{"speed 0.9", "speed 0.8"}));
    QTest::keyClick(h.transcript(), Qt::Key_F4);
    QCOMPARE(h.caption("tempoCaption")->text(), QStringLiteral("Tempo 90 %"));
    // Runs from 90 %, where F4 left the tempo, so the return to 100 % is a visible change.
    h.action("normalTempoAction")->trigger();
    QCOMPARE(h.caption("tempoCaption")->text(), QStringLiteral("Tempo 100 %"));
    // The caption sits right of the overlap caption, in the window's font, clear of the overlap slider.
    const QRect tempo = h.caption("tempoCaption")->geometry();
    // QRect::right() is the last column inside the rectangle, so a strict comparison already means
    // that the two captions share no pixel.
    QVERIFY(tempo.left() > h.caption("overlapCaption")->geometry().right());
    QVERIFY(tempo.bottom() < h.slider("overlapSlider")->geometry().top());
    QCOMPARE(h.caption("tempoCaption")->font(), h.caption("overlapCaption")->font());
    QVERIFY(h.transcript()->toPlainText().isEmpty());
}

void PlaybackKeysTest::timeMarkIsInsertedAtTheCursor()
{
    Harness &h = *m_h;
    // 727'449 ms are 12 minutes (720'000), 7 seconds (7'000) and 449 ms, which the mark shows as
    // 00:12:07 with the tenth 4.
    h.engine->seek(727'449);
    QTest::keyClicks(h.transcript(), QStringLiteral("I: Wann?"));
    // With the cursor back at the start of the line, the mark has to go in before the typed text,
    // not at its end.
    QTest::keyClick(h.transcript(), Qt::Key_Home);
    QTest::keyClick(h.transcript(), Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("#00:12:07-4# I: Wann?"));
    // The mark has 12 characters and a space follows it, so the cursor stands at 13, ready for
    // typing to go on behind the mark.
    QCOMPARE(h.transcript()->textCursor().position(), 13);
}

void PlaybackKeysTest::jumpsToTheMarkBeforeTheCursor()
{
    Harness &h = *m_h;
    const QString text = QStringLiteral("#00:00:04-0# I: Guten Tag.\n#00:01:30-5# B: Hallo.");
    h.transcript()->setPlainText(text);
    // From the end both marks lie before the cursor, and the nearer one has to win: 00:01:30-5 is
    // 90'000 + 500 ms.
    h.transcript()->moveCursor(QTextCursor::End);
    h.engine->calls.clear();
    QTest::keyClick(h.transcript(), Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(h.loop()->loopStart(), 90'500);
    // The panel shows whole seconds, so 90'500 ms appear as 90 while the loop start keeps the half
    // second.
    QCOMPARE(h.panel(1), QStringLiteral("90 Loop"));
    QCOMPARE(h.engine->calls, (QStringList{"seek 90500", "play"}));

    // No mark before the cursor: nothing happens, no message.
    h.transcript()->moveCursor(QTextCursor::Start);
    h.engine->calls.clear();
    QTest::keyClick(h.transcript(), Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(h.engine->calls.isEmpty());
    QVERIFY(h.messages.isEmpty());
    QCOMPARE(h.transcript()->toPlainText(), text); // the keys type nothing
}

void PlaybackKeysTest::controlClickOnAMarkJumpsThere()
{
    Harness &h = *m_h;
    h.transcript()->setPlainText(QStringLiteral("B: Ja. #00:00:21-7# Genau."));
    QTextCursor inMark(h.transcript()->document());
    // "B: Ja. " takes positions 0 to 6 and the mark begins at 7, so 10 lies inside its digits.
    inMark.setPosition(10);
    // cursorRect answers in viewport coordinates, which is why the clicks go to the viewport and
    // not to the text edit itself.
    const QPoint where = h.transcript()->cursorRect(inMark).center();
    h.engine->calls.clear();
    QTest::mouseClick(h.transcript()->viewport(), Qt::LeftButton, Qt::ControlModifier, where);
    QCOMPARE(h.loop()->loopStart(), 21'700);
    QCOMPARE(h.engine->calls, (QStringList{"seek 21700", "play"}));

    // A plain click only places the cursor.
    h.engine->calls.clear();
    // The same point without Ctrl shows that the modifier makes the jump, not the place clicked.
    QTest::mouseClick(h.transcript()->viewport(), Qt::LeftButton, {}, where);
    QVERIFY(h.engine->calls.isEmpty());
}

void PlaybackKeysTest::stretchViewSitsInTheFreeRoomAndAClickSetsTheStart()
{
    Harness &h = *m_h;
    QVERIFY(!h.action("alignToPausesAction")->isChecked()); // steps as designed unless asked
    auto *view = h.find<StretchView>("stretchView");
    QCOMPARE(view->geometry(), QRect(356, 440, 334, 80));
    QVERIFY(view->focusPolicy() == Qt::NoFocus); // the tab order stays as it is
    // Direct children share one parent and so one coordinate system, which intersects needs.
    // Hidden widgets are passed over because they take no visible room.
    for (QWidget *other : h.window->centralWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other != view && other->isVisible())
            QVERIFY2(!other->geometry().intersects(view->geometry()),
                     qPrintable(QStringLiteral("%1 %2,%3 %4x%5").arg(other->objectName()).arg(other->x()).arg(other->y()).arg(other->width()).arg(other->height())));
    }

    h.engine->calls.clear();
    // The cast drops the fraction of the pixel, so the time is read back from the whole pixel and
    // that value, not 2500, is expected below.
    const QPoint at(int(view->xAt(2500)), view->height() / 2);
    const int ms = view->msAt(at.x());
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    QVERIFY2(qAbs(ms - 2500) < 30, qPrintable(QStringLiteral("%1 at x %2").arg(ms).arg(at.x())));
    QCOMPARE(h.loop()->loopStart(), ms);
    QCOMPARE(h.engine->calls, (QStringList{QStringLiteral("seek %1").arg(ms), "play"}));
    // A time within 30 ms of 2500 lies between 2470 and 2530, so the panel shows 2 whichever pixel
    // was hit.
    QCOMPARE(h.panel(1), QStringLiteral("2 Loop"));
}

QTEST_MAIN(PlaybackKeysTest)
#include "test_playback_keys.moc"
