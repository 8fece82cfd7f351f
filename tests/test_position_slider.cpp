// The position slider: following playback once a second, jumping when the user moves it, and the
// engaged state that pauses both while the slider holds the focus.
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/TranscriptEdit.h"
#include "app/PanelStatusBar.h"
#include "app/ReportingSlider.h"
#include "app/TransportBar.h"
#include "support/Harness.h"

// Moves the focus, the slider and the playing time, then checks whether the follower holds the
// slider, whether its timer runs and which calls reach the engine. The state these tests share is
// the hold: focus on the slider sets it, focus on another control of the same window ends it, and
// while it lasts neither following nor repetition acts. A new Harness for each test keeps a hold
// or a loop start from reaching the next one.
class PositionSliderTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void engagesOnFocusAndFreesOnlyForAnotherControl();
    void staysEngagedWhenFocusLeavesTheWindow_data();
    void staysEngagedWhenFocusLeavesTheWindow();
    void tickFollowsOnlyWhilePlayingAndFree_data();
    void tickFollowsOnlyWhilePlayingAndFree();
    void sliderMoveJumpsAndSetsTheLoopStart();
    void repetitionResumesFromTheChosenSecond();
    void openingWhileEngagedEndsUpPlayingFromZero();

private:
    std::unique_ptr<Harness> m_h;
};

void PositionSliderTest::init()
{
    m_h = std::make_unique<Harness>();
    m_h->window->show();
    // Focus events depend on an active window, so the tests below would not mean much before this
    // point.
    QVERIFY(QTest::qWaitForWindowActive(m_h->window.get(), 30000));
    // 60'500 ms leave room for the seconds 17 to 50 that the tests use.
    m_h->openMedium(QStringLiteral("/a/b.wav"), 60500);
    m_h->transcript()->setFocus();
}

void PositionSliderTest::cleanup()
{
    m_h.reset();
}

void PositionSliderTest::engagesOnFocusAndFreesOnlyForAnotherControl()
{
    Harness &h = *m_h;
    // A real click is used here to show that the slider takes the focus from the mouse, which
    // setFocus alone would not prove.
    QTest::mouseClick(h.slider("positionSlider"), Qt::LeftButton, {}, QPoint(h.slider("positionSlider")->width() / 2, h.slider("positionSlider")->height() / 2));
    QCOMPARE(QApplication::focusWidget(), h.slider("positionSlider"));
    QCOMPARE(h.follower()->isSliderHeld(), true);
    QVERIFY(!h.followTimer()->isActive());

    // Tab to the next control frees it.
    QTest::keyClick(h.slider("positionSlider"), Qt::Key_Tab);
    // The next stop in the tab order is a button in the same window, which is what ends the hold.
    QCOMPARE(QApplication::focusWidget(), h.button("stepForwardButton"));
    QCOMPARE(h.follower()->isSliderHeld(), false);
    QVERIFY(h.followTimer()->isActive());

    // So does a click into the text.
    h.slider("positionSlider")->setFocus(Qt::MouseFocusReason);
    // Takes the hold again first; without this the click below would find the slider already free
    // and prove nothing.
    QCOMPARE(h.follower()->isSliderHeld(), true);
    QTest::mouseClick(h.transcript()->viewport(), Qt::LeftButton);
    QCOMPARE(h.follower()->isSliderHeld(), false);
    QVERIFY(h.followTimer()->isActive());
}

void PositionSliderTest::staysEngagedWhenFocusLeavesTheWindow_data()
{
    QTest::addColumn<QString>("where");
    // The strings choose the branch in the test; "popup" is the one that falls through to the last
    // else.
    QTest::addRow("another window") << "window";
    QTest::addRow("a modal dialog") << "dialog";
    QTest::addRow("a popup menu") << "popup";
}

void PositionSliderTest::staysEngagedWhenFocusLeavesTheWindow()
{
    QFETCH(QString, where);
    Harness &h = *m_h;
    h.slider("positionSlider")->setFocus(Qt::MouseFocusReason);
    QCOMPARE(h.follower()->isSliderHeld(), true);

    if (where == "window") {
        // The window lives on the stack of this branch, so the hold has to be checked before the
        // closing brace destroys it.
        QWidget other;
        auto *field = new TranscriptEdit(&other);
        other.show();
        QVERIFY(QTest::qWaitForWindowActive(&other, 30000));
        field->setFocus();
        // Until the focus has really moved, the hold would be checked in its old state and the
        // test would pass for the wrong reason.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), field, 30000);
        QCOMPARE(h.follower()->isSliderHeld(), true);
    } else if (where == "dialog") {
        // The dialog has the main window as its parent but is a window of its own, so its button
        // does not count as another control.
        QDialog dialog(h.window.get());
        auto *button = new QPushButton(QStringLiteral("OK"), &dialog);
        dialog.setModal(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog, 30000));
        button->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), button, 30000);
        QCOMPARE(h.follower()->isSliderHeld(), true);
    } else {
        QMenu menu(h.window.get());
        menu.addAction(QStringLiteral("Eintrag"));
        menu.popup(h.window->mapToGlobal(QPoint(10, 10)));
        // A popup need not become the active window, so this waits for it to be shown and compares
        // no focus widget.
        QVERIFY(QTest::qWaitForWindowExposed(&menu, 30000));
        QCOMPARE(h.follower()->isSliderHeld(), true);
        menu.close();
    }
    // Checked after the other window, dialog or menu has closed: following has not started again
    // behind the user's back.
    QVERIFY(!h.followTimer()->isActive());
}

void PositionSliderTest::tickFollowsOnlyWhilePlayingAndFree_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("shownSecond");
    // 17'000 + 999 ms is 17'999, and 17 is expected: the second is cut off, not rounded up to 18.
    QTest::addRow("playing") << "playing" << 17;
    QTest::addRow("paused") << "paused" << 0;
    // A held slider stays at 0 although the engine plays on, just as it does when paused.
    QTest::addRow("engaged") << "engaged" << 0;
}

void PositionSliderTest::tickFollowsOnlyWhilePlayingAndFree()
{
    QFETCH(QString, state);
    QFETCH(int, shownSecond);
    Harness &h = *m_h;
    // Talking to the engine directly moves the playing time without a jump, so the loop start
    // stays at 0 for the check below.
    m_h->engine->seek(17000);
    m_h->engine->play();
    m_h->engine->advance(999);
    if (state == "paused")
        m_h->engine->pause();
    // Sets the hold without moving the focus, which keeps this row about the tick alone.
    if (state == "engaged")
        h.follower()->sliderTaken();
    m_h->engine->calls.clear();

    // Called by hand, so the test need not wait a second for the timer.
    h.follower()->tick();
    QCOMPARE(h.slider("positionSlider")->value(), shownSecond);
    // The end of the selection band moves along with the value while playback is followed.
    QCOMPARE(h.slider("positionSlider")->selectionEnd(), shownSecond);
    QCOMPARE(h.caption("positionCaption")->text(), QStringLiteral("%1 Sekunden").arg(shownSecond));
    // right() is the last column inside, so adding 1 gives the edge itself. It is the same for "0
    // Sekunden" and "17 Sekunden": the caption keeps its right edge as its text grows.
    QCOMPARE(h.caption("positionCaption")->geometry().right() + 1, 577);
    QCOMPARE(h.loop()->loopStart(), 0); // following playback is not a jump
    QVERIFY(m_h->engine->calls.isEmpty());
}

void PositionSliderTest::sliderMoveJumpsAndSetsTheLoopStart()
{
    Harness &h = *m_h;
    // 5 differs from the 20 and 21 reached below, so a jump that dragged the band along would
    // show.
    h.slider("positionSlider")->setSelectionEnd(5);
    h.slider("positionSlider")->setFocus(Qt::MouseFocusReason);
    // Setting the value already jumps, which accounts for the first seek and play; the key then
    // adds one second.
    h.slider("positionSlider")->setValue(20);
    QTest::keyClick(h.slider("positionSlider"), Qt::Key_Right);
    // The press and the release each report: two jumps to the same second.
    QCOMPARE(m_h->engine->calls, (QStringList{"seek 20000", "play", "seek 21000", "play", "seek 21000", "play"}));
    QCOMPARE(h.loop()->loopStart(), 21000);
    QCOMPARE(m_h->panel(1), QStringLiteral("21 Loop"));
    QCOMPARE(h.caption("positionCaption")->text(), QStringLiteral("21 Sekunden"));
    QCOMPARE(h.slider("positionSlider")->selectionEnd(), 5); // a jump does not move the band
}

void PositionSliderTest::repetitionResumesFromTheChosenSecond()
{
    Harness &h = *m_h;
    h.slider("positionSlider")->setFocus(Qt::MouseFocusReason);
    h.slider("positionSlider")->setValue(30);
    // Moving the slider to 30 has itself made a seek and a play; they must go before the check
    // that repeating does nothing.
    m_h->engine->calls.clear();
    h.loop()->repeatStretch(); // engaged: no repetition
    QVERIFY(m_h->engine->calls.isEmpty());

    QTest::mouseClick(h.transcript()->viewport(), Qt::LeftButton);
    // The same call as before now acts, since the click into the text has ended the hold. It goes
    // to 30 * 1000 ms, the second chosen on the slider.
    h.loop()->repeatStretch();
    QCOMPARE(m_h->engine->calls, (QStringList{"seek 30000", "play"}));
}

void PositionSliderTest::openingWhileEngagedEndsUpPlayingFromZero()
{
    Harness &h = *m_h;
    h.slider("positionSlider")->setFocus(Qt::MouseFocusReason);
    // 50 lies beyond the 20 seconds of the next medium, which is what makes the range change clamp
    // the slider.
    h.slider("positionSlider")->setValue(50);
    m_h->engine->calls.clear();
    // Length and chooser answer have to be in place before openRecording, which uses both.
    m_h->engine->mediumLength = 20000;
    h.answer("recordingChooser", QStringLiteral("/a/kurz.wav"));
    h.window->openRecording();
    // The range change clamps the slider to 20 and jumps there; moving it back to 0 jumps again.
    QCOMPARE(m_h->engine->calls,
             (QStringList{"close", "open /a/kurz.wav", "seek 20000", "play", "seek 0", "seek 0", "play"}));
    // The jump to 20 on the way must not stay behind as the loop start.
    QCOMPARE(h.loop()->loopStart(), 0);
    QCOMPARE(h.player()->mode(), Player::Mode::Playing);
}

QTEST_MAIN(PositionSliderTest)
#include "test_position_slider.moc"
