// The repetition loop and stepping, against a fake engine: handlers and timer ticks are called directly.
#include <QCheckBox>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include "app/FailureDisplay.h"
#include "app/TStatusBar.h"
#include "app/TTrackBar.h"
#include "app/TMediaPlayer.h"
#include "support/Harness.h"

// Checks how the repetition window moves between the listed stretches of a recording and when it
// repeats one. The tests call the click and timer handlers themselves and read back the loop
// start, the status panel, the timer and the log of engine calls. A fresh Harness in each test
// body keeps state from leaking between rows, and the log is cleared before a checked action so
// that setup calls do not count.
class SteppingTest : public QObject {
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void failedStepsWithoutMedium();
    void tickRepeatsOnlyWhilePlayingFreeAndLooping_data();
    void tickRepeatsOnlyWhilePlayingFreeAndLooping();
    void durationChangeRestartsPeriod();
    void overlapChangeOnlyRelabels();
};

void SteppingTest::steps_data()
{
    // Times in length, loopStart and loopStarts are milliseconds, duration and overlap are
    // seconds. loopStarts needs an entry for each letter in steps, as the test indexes both with
    // the same counter.
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("loopStart");
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("overlap");
    QTest::addColumn<QString>("steps"); // n = forward, p = back
    QTest::addColumn<QList<int>>("loopStarts"); // after each step
    QTest::addColumn<QString>("panel");

    // The stride is duration minus overlap, here 6 - 2 = 4 s. The last back step would give -4000
    // and stays at 0.
    QTest::addRow("forward, forward, back, back, back") << 60000 << 0 << 6 << 2 << "nnppp"
                                                       << QList<int>{4000, 8000, 4000, 0, 0} << "0 Loop";
    QTest::addRow("candidate past the end is refused") << 10500 << 8000 << 6 << 2 << "n" << QList<int>{8000}
                                                        << "8 Loop";
    // 8000 + 4000 = 12000 equals the length, so the loop start stays put: a forward candidate has
    // to be strictly less than the length.
    QTest::addRow("candidate equal to the length is refused") << 12000 << 8000 << 6 << 2 << "n"
                                                               << QList<int>{8000} << "8 Loop";
    QTest::addRow("candidate just inside the length") << 12001 << 8000 << 6 << 2 << "n" << QList<int>{12000}
                                                      << "12 Loop";
    QTest::addRow("overlap equal to duration leaves it") << 60000 << 5000 << 4 << 4 << "np"
                                                         << QList<int>{5000, 5000} << "5 Loop";
    // The stride is 1 - 10 = -9 s, so forward lands at -9000. Only the upper end is checked going
    // forward; the clamp at 0 belongs to the back step.
    QTest::addRow("overlap above duration goes negative forward") << 60000 << 0 << 1 << 10 << "n"
                                                                   << QList<int>{-9000} << "-9 Loop";
    // Back subtracts the stride of -9 s: 8000 + 9000 = 17000, beyond the length of 10500, which
    // the back step does not compare.
    QTest::addRow("overlap above duration moves forward on back, unchecked") << 10500 << 8000 << 1 << 10 << "p"
                                                                              << QList<int>{17000} << "17 Loop";
    QTest::addRow("back clamps at 0") << 60000 << 3000 << 6 << 2 << "p" << QList<int>{0} << "0 Loop";
}

void SteppingTest::steps()
{
    QFETCH(int, length);
    QFETCH(int, loopStart);
    QFETCH(int, duration);
    QFETCH(int, overlap);
    QFETCH(QString, steps);
    QFETCH(QList<int>, loopStarts);
    QFETCH(QString, panel);

    Harness h;
    h.openMedium(QStringLiteral("/a/b.wav"), length);
    h.form->T_Dauer->setValue(duration);
    h.form->T_Ueberlappung->setValue(overlap);
    // Written straight to the field after the sliders are set, so the row's start does not depend
    // on what their handlers do.
    h.form->LoopStart = loopStart;
    for (int i = 0; i < steps.size(); ++i) {
        // Emptying the log and stopping the timer makes the checks below prove what this one step
        // did, even a refused one that leaves the loop start alone.
        h.engine->calls.clear();
        h.form->Timer->stop();
        if (steps.at(i) == QLatin1Char('n'))
            h.form->B_NextClick();
        else
            h.form->B_PrevClick();
        QCOMPARE(h.form->LoopStart, loopStarts.at(i));
        // Every step jumps back to the loop start and plays, and a full new period begins.
        QCOMPARE(h.engine->calls, (QStringList{QStringLiteral("seek %1").arg(loopStarts.at(i)), "play"}));
        QVERIFY(h.form->Timer->isActive());
        // Allows 500 ms for the time since the restart: with a duration of 6, more than 5500 ms
        // must remain.
        QCOMPARE(h.form->Timer->remainingTime() > duration * 1000 - 500, true);
    }
    QCOMPARE(h.panel(1), panel);
    QVERIFY(h.messages.isEmpty());
}

void SteppingTest::failedStepsWithoutMedium()
{
    Harness h;
    h.form->LoopStart = 8000;
    h.form->Status->setPanelText(1, QStringLiteral("8 Loop"));

    // Forward fails at the length query: nothing has changed yet, and the timer stays stopped.
    FailureDisplay::run([&] { h.form->B_NextClick(); });
    QCOMPARE(h.messages, QStringList{"Kein MCI-Gerät geöffnet."});
    QCOMPARE(h.form->LoopStart, 8000);
    QCOMPARE(h.panel(1), QStringLiteral("8 Loop"));
    QVERIFY(!h.form->Timer->isActive());

    // Back fails at the seek, after the loop start and the panel have moved.
    h.messages.clear();
    // The sliders keep their initial values here, which give a stride of 4 s: 8000 becomes 4000.
    FailureDisplay::run([&] { h.form->B_PrevClick(); });
    QCOMPARE(h.messages, QStringList{"Kein MCI-Gerät geöffnet."});
    QCOMPARE(h.form->LoopStart, 4000);
    QCOMPARE(h.panel(1), QStringLiteral("4 Loop"));
    QVERIFY(!h.form->Timer->isActive());

    // A duration change starts the timer again.
    h.form->T_Dauer->setValue(7);
    QVERIFY(h.form->Timer->isActive());
}

void SteppingTest::tickRepeatsOnlyWhilePlayingFreeAndLooping_data()
{
    QTest::addColumn<bool>("playing");
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<bool>("repeats");
    QTest::addRow("playing, free, loop on") << true << 0 << true << true;
    QTest::addRow("paused") << false << 0 << true << false;
    QTest::addRow("slider engaged") << true << 1 << true << false;
    QTest::addRow("loop switched off") << true << 0 << false << false;
}

void SteppingTest::tickRepeatsOnlyWhilePlayingFreeAndLooping()
{
    QFETCH(bool, playing);
    QFETCH(int, tag);
    QFETCH(bool, loop);
    QFETCH(bool, repeats);

    Harness h;
    h.openMedium();
    // Loop start and position differ, so a repeat shows up as a seek to 4000 rather than to the
    // current 5000.
    h.form->LoopStart = 4000;
    h.engine->seek(5000);
    if (playing)
        h.engine->play();
    else
        h.engine->pause();
    h.engine->calls.clear();
    h.form->MediaPlayer->Tag = tag;
    h.form->C_Loop->setChecked(loop);

    h.form->TimerTimer();
    const QStringList expected = repeats ? QStringList{"seek 4000", "play"} : QStringList{};
    QCOMPARE(h.engine->calls, expected);
    // A tick that repeats nothing must leave the timer running too, or looping could not resume by
    // itself once the conditions hold again.
    QVERIFY(h.form->Timer->isActive());
}

void SteppingTest::durationChangeRestartsPeriod()
{
    Harness h;
    h.form->T_Dauer->setValue(10);
    QCOMPARE(h.form->Timer->interval(), 10000);
    QCOMPARE(h.form->L_Dauer->text(), QStringLiteral("Dauer (10):"));
    QVERIFY(h.form->Timer->isActive());
    QVERIFY(h.engine->calls.isEmpty()); // playback is not touched

    // A user action that leaves the value as it is still restarts the period.
    h.form->T_Dauer->setValue(25);
    h.form->Timer->stop();
    h.form->T_Dauer->triggerAction(QAbstractSlider::SliderToMaximum);
    QVERIFY(h.form->Timer->isActive());
}

void SteppingTest::overlapChangeOnlyRelabels()
{
    Harness h;
    // Stopped first, so that an overlap handler which restarted the period would be caught by the
    // last check.
    h.form->Timer->stop();
    h.form->T_Ueberlappung->setValue(7);
    QCOMPARE(h.form->L_Ueberlappung->text(), QStringLiteral("Überlappung (7):"));
    QVERIFY(!h.form->Timer->isActive());
}

QTEST_MAIN(SteppingTest)
#include "test_stepping.moc"
