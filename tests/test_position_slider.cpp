// The position slider: following playback once a second, jumping when the user moves it, and the
// engaged state that pauses both while the slider holds the focus.
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/TMemo.h"
#include "app/TStatusBar.h"
#include "app/TTrackBar.h"
#include "app/TMediaPlayer.h"
#include "support/Harness.h"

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
    m_h->form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_h->form.get()));
    m_h->openMedium(QStringLiteral("/a/b.wav"), 60500);
    m_h->form->Eingabe->setFocus();
}

void PositionSliderTest::cleanup()
{
    m_h.reset();
}

void PositionSliderTest::engagesOnFocusAndFreesOnlyForAnotherControl()
{
    TForm1 &f = *m_h->form;
    QTest::mouseClick(f.T_Media, Qt::LeftButton, {}, QPoint(f.T_Media->width() / 2, f.T_Media->height() / 2));
    QCOMPARE(QApplication::focusWidget(), f.T_Media);
    QCOMPARE(f.MediaPlayer->Tag, 1);
    QVERIFY(!f.TimerMedia->isActive());

    // Tab to the next control frees it.
    QTest::keyClick(f.T_Media, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.B_Next);
    QCOMPARE(f.MediaPlayer->Tag, 0);
    QVERIFY(f.TimerMedia->isActive());

    // So does a click into the text.
    f.T_Media->setFocus(Qt::MouseFocusReason);
    QCOMPARE(f.MediaPlayer->Tag, 1);
    QTest::mouseClick(f.Eingabe->viewport(), Qt::LeftButton);
    QCOMPARE(f.MediaPlayer->Tag, 0);
    QVERIFY(f.TimerMedia->isActive());
}

void PositionSliderTest::staysEngagedWhenFocusLeavesTheWindow_data()
{
    QTest::addColumn<QString>("where");
    QTest::addRow("another window") << "window";
    QTest::addRow("a modal dialog") << "dialog";
    QTest::addRow("a popup menu") << "popup";
}

void PositionSliderTest::staysEngagedWhenFocusLeavesTheWindow()
{
    QFETCH(QString, where);
    TForm1 &f = *m_h->form;
    f.T_Media->setFocus(Qt::MouseFocusReason);
    QCOMPARE(f.MediaPlayer->Tag, 1);

    if (where == "window") {
        QWidget other;
        auto *field = new TMemo(&other);
        other.show();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QCOMPARE(f.MediaPlayer->Tag, 1);
    } else if (where == "dialog") {
        QDialog dialog(&f);
        auto *button = new QPushButton(QStringLiteral("OK"), &dialog);
        dialog.setModal(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        button->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), button);
        QCOMPARE(f.MediaPlayer->Tag, 1);
    } else {
        QMenu menu(&f);
        menu.addAction(QStringLiteral("Eintrag"));
        menu.popup(f.mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QCOMPARE(f.MediaPlayer->Tag, 1);
        menu.close();
    }
    QVERIFY(!f.TimerMedia->isActive());
}

void PositionSliderTest::tickFollowsOnlyWhilePlayingAndFree_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("shownSecond");
    QTest::addRow("playing") << "playing" << 17;
    QTest::addRow("paused") << "paused" << 0;
    QTest::addRow("engaged") << "engaged" << 0;
}

void PositionSliderTest::tickFollowsOnlyWhilePlayingAndFree()
{
    QFETCH(QString, state);
    QFETCH(int, shownSecond);
    TForm1 &f = *m_h->form;
    m_h->engine->seek(17000);
    m_h->engine->play();
    m_h->engine->advance(999);
    if (state == "paused")
        m_h->engine->pause();
    if (state == "engaged")
        f.MediaPlayer->Tag = 1;
    m_h->engine->calls.clear();

    f.TimerMediaTimer();
    QCOMPARE(f.T_Media->value(), shownSecond);
    QCOMPARE(f.T_Media->selectionEnd(), shownSecond);
    QCOMPARE(f.Label2->text(), QStringLiteral("%1 Sekunden").arg(shownSecond));
    QCOMPARE(f.Label2->geometry().right() + 1, 577);
    QCOMPARE(f.LoopStart, 0); // following playback is not a jump
    QVERIFY(m_h->engine->calls.isEmpty());
}

void PositionSliderTest::sliderMoveJumpsAndSetsTheLoopStart()
{
    TForm1 &f = *m_h->form;
    f.T_Media->setSelectionEnd(5);
    f.T_Media->setFocus(Qt::MouseFocusReason);
    f.T_Media->setValue(20);
    QTest::keyClick(f.T_Media, Qt::Key_Right);
    // The press and the release each report: two jumps to the same second.
    QCOMPARE(m_h->engine->calls, (QStringList{"seek 20000", "play", "seek 21000", "play", "seek 21000", "play"}));
    QCOMPARE(f.LoopStart, 21000);
    QCOMPARE(m_h->panel(1), QStringLiteral("21 Loop"));
    QCOMPARE(f.Label2->text(), QStringLiteral("21 Sekunden"));
    QCOMPARE(f.T_Media->selectionEnd(), 5); // a jump does not move the band
}

void PositionSliderTest::repetitionResumesFromTheChosenSecond()
{
    TForm1 &f = *m_h->form;
    f.T_Media->setFocus(Qt::MouseFocusReason);
    f.T_Media->setValue(30);
    m_h->engine->calls.clear();
    f.TimerTimer(); // engaged: no repetition
    QVERIFY(m_h->engine->calls.isEmpty());

    QTest::mouseClick(f.Eingabe->viewport(), Qt::LeftButton);
    f.TimerTimer();
    QCOMPARE(m_h->engine->calls, (QStringList{"seek 30000", "play"}));
}

void PositionSliderTest::openingWhileEngagedEndsUpPlayingFromZero()
{
    TForm1 &f = *m_h->form;
    f.T_Media->setFocus(Qt::MouseFocusReason);
    f.T_Media->setValue(50);
    m_h->engine->calls.clear();
    m_h->engine->mediumLength = 20000;
    f.OpenDialog.answer = [] { return std::optional<QString>(QStringLiteral("/a/kurz.wav")); };
    f.ffnen1Click();
    // The range change clamps the slider to 20 and jumps there; moving it back to 0 jumps again.
    QCOMPARE(m_h->engine->calls,
             (QStringList{"close", "open /a/kurz.wav", "seek 20000", "play", "seek 0", "seek 0", "play"}));
    QCOMPARE(f.LoopStart, 0);
    QCOMPARE(f.MediaPlayer->Mode(), MediaEngine::Mode::Playing);
}

QTEST_MAIN(PositionSliderTest)
#include "test_position_slider.moc"
