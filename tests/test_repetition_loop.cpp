// The repetition loop and the position follower on their own, over a fake engine: steps, ticks and
// slider jumps are called directly, and the timers are looked at, never waited for.
#include <QSignalSpy>
#include <QtTest>

#include "core/Failure.h"
#include "core/FailureReport.h"
#include "support/Harness.h"

// Lets the enum travel in a QVariant, which the "after" column of pauseOrResume_data() needs.
Q_DECLARE_METATYPE(Player::Mode)

class RepetitionLoopTest : public QObject {
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void failedStepsWithoutMedium();
    void tickRepeatsOnlyWhilePlayingFreeAndLooping_data();
    void tickRepeatsOnlyWhilePlayingFreeAndLooping();
    void lastStretchRepeatsAtTheEnd_data();
    void lastStretchRepeatsAtTheEnd();
    void durationChangeRestartsPeriod();
    void overlapChangeOnlyAnnounces();
    void followerTicksOnlyWhilePlayingAndFree_data();
    void followerTicksOnlyWhilePlayingAndFree();
    void engagingStopsTheFollowerAndTheRepetition();
    void jumpToSecondMakesItTheLoopStart();
    void jumpWithoutMediumFailsBeforeAnythingChanges();
    void tempoStaysWithinBoundsInSteps();
    void tempoStretchesThePeriodButNotTheStep_data();
    void tempoStretchesThePeriodButNotTheStep();
    void tempoChangeRescalesThePeriodInProgress();
    void pauseOrResume_data();
    void pauseOrResume();
    void jumpToMarkIsExactAndRestartsThePeriod();
    void stepsFollowTheAligner_data();
    void stepsFollowTheAligner();
};

// Each step moves the loop start by duration minus overlap. With 6 s and 2 s that is 4000 ms: 0,
// 4000, 8000, then back to 4000, 0, and 0 again, since a step back stops at the beginning.
void RepetitionLoopTest::steps_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("loopStart");
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("overlap");
    QTest::addColumn<QString>("steps"); // n = forward, p = back
    QTest::addColumn<QList<int>>("loopStarts"); // after each step

    QTest::addRow("forward, forward, back, back, back") << 60000 << 0 << 6 << 2 << "nnppp"
                                                       << QList<int>{4000, 8000, 4000, 0, 0};
    // 8000 + 4000 = 12000 lies past 10500, so the loop start stays. The two rows below fix the
    // limit: a candidate must be less than the length, so 12000 is refused at 12000 and taken at
    // 12001.
    QTest::addRow("candidate past the end is refused") << 10500 << 8000 << 6 << 2 << "n" << QList<int>{8000};
    QTest::addRow("candidate equal to the length is refused") << 12000 << 8000 << 6 << 2 << "n" << QList<int>{8000};
    QTest::addRow("candidate just inside the length") << 12001 << 8000 << 6 << 2 << "n" << QList<int>{12000};
    // 4 − 4 = 0: both directions land where they began.
    QTest::addRow("overlap equal to duration leaves it") << 60000 << 5000 << 4 << 4 << "np" << QList<int>{5000, 5000};
    // 1 − 10 = −9 s. Only the end is checked on the way forward, so 0 becomes −9000.
    QTest::addRow("overlap above duration goes negative forward") << 60000 << 0 << 1 << 10 << "n" << QList<int>{-9000};
    QTest::addRow("overlap above duration moves forward on back, unchecked")
        << 10500 << 8000 << 1 << 10 << "p" << QList<int>{17000};
    // 3000 − 4000 = −1000, raised to 0.
    QTest::addRow("back clamps at 0") << 60000 << 3000 << 6 << 2 << "p" << QList<int>{0};
}

void RepetitionLoopTest::steps()
{
    QFETCH(int, length);
    QFETCH(int, loopStart);
    QFETCH(int, duration);
    QFETCH(int, overlap);
    QFETCH(QString, steps);
    QFETCH(QList<int>, loopStarts);

    LoopModels m;
    // The fake engine's length has to be set before a step, which compares its candidate with it.
    m.engine->mediumLength = length;
    m.player.open(QStringLiteral("/a/b.wav"));
    m.loop.setDurationSeconds(duration);
    m.loop.setOverlapSeconds(overlap);
    m.loop.setLoopStart(loopStart);
    QSignalSpy announced(&m.loop, &RepetitionLoop::loopStartChanged);
    for (int i = 0; i < steps.size(); ++i) {
        // Emptied in every round, so the comparison below sees the calls of this one step.
        m.engine->calls.clear();
        // Stopped by hand, so that a running timer afterwards can only have been started by the
        // step.
        m.repeatTimer->stop();
        if (steps.at(i) == QLatin1Char('n'))
            m.loop.stepForward();
        else
            m.loop.stepBack();
        QCOMPARE(m.loop.loopStart(), loopStarts.at(i));
        // A refused step announces its unchanged loop start as well; takeFirst() relies on one
        // signal for each step.
        QCOMPARE(announced.takeFirst().at(0).toInt(), loopStarts.at(i));
        // Every step jumps back to the loop start and plays, and a full new period begins.
        QCOMPARE(m.engine->calls, (QStringList{QStringLiteral("seek %1").arg(loopStarts.at(i)), "play"}));
        QVERIFY(m.loop.isTimerRunning());
        // Half a second of slack for a slow machine, yet enough to tell a full new period from an
        // old one running on.
        QVERIFY(m.repeatTimer->remainingTime() > duration * 1000 - 500);
    }
}

// Without an open medium both steps throw, but at different points, so they leave different states
// behind. Callers cannot assume that a failed step changed nothing.
void RepetitionLoopTest::failedStepsWithoutMedium()
{
    LoopModels m;
    m.loop.setLoopStart(8000);
    QSignalSpy announced(&m.loop, &RepetitionLoop::loopStartChanged);

    // Forward fails at the length query: nothing has changed yet, and the timer stays stopped.
    QVERIFY_THROWS_EXCEPTION(Failure, m.loop.stepForward());
    QCOMPARE(m.loop.loopStart(), 8000);
    QCOMPARE(announced.size(), 0);
    QVERIFY(!m.loop.isTimerRunning());

    // Back fails at the seek, after the loop start has moved and been announced.
    try {
        m.loop.stepBack();
        QFAIL("the step back did not fail");
    } catch (const Failure &failure) {
        QCOMPARE(failure.message(), QStringLiteral("Kein MCI-Gerät geöffnet"));
    }
    // 8000 less the default 6 s − 2 s. The move is not taken back when the seek fails.
    QCOMPARE(m.loop.loopStart(), 4000);
    QCOMPARE(announced.size(), 1);
    QVERIFY(!m.loop.isTimerRunning());

    // A duration change starts the timer again.
    m.loop.setDurationSeconds(7);
    QVERIFY(m.loop.isTimerRunning());
}

// The first row meets all three conditions; each of the others breaks exactly one, so no condition
// can hide behind another.
void RepetitionLoopTest::tickRepeatsOnlyWhilePlayingFreeAndLooping_data()
{
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("engaged");
    QTest::addColumn<bool>("repeating");
    QTest::addColumn<bool>("repeats");
    QTest::addRow("playing, free, loop on") << true << false << true << true;
    QTest::addRow("paused") << false << false << true << false;
    QTest::addRow("slider engaged") << true << true << true << false;
    QTest::addRow("loop switched off") << true << false << false << false;
}

void RepetitionLoopTest::tickRepeatsOnlyWhilePlayingFreeAndLooping()
{
    QFETCH(bool, playing);
    QFETCH(bool, engaged);
    QFETCH(bool, repeating);
    QFETCH(bool, repeats);

    LoopModels m;
    m.player.open(QStringLiteral("/a/b.wav"));
    m.loop.startPeriod();
    m.loop.setLoopStart(4000);
    // Away from the loop start, as it would be in the middle of a stretch.
    m.engine->seek(5000);
    if (playing)
        m.engine->play();
    else
        m.engine->pause();
    m.engine->calls.clear();
    // Taken after the calls were cleared, so an engine call caused by the slider itself would show
    // up too.
    if (engaged)
        m.follower.sliderTaken();
    m.loop.setRepeating(repeating);

    m.loop.repeatStretch(); // one tick
    const QStringList expected = repeats ? QStringList{"seek 4000", "play"} : QStringList{};
    QCOMPARE(m.engine->calls, expected);
    // The timer runs on even when the tick did nothing, so repeating picks up by itself once
    // playback goes on or the slider is free.
    QVERIFY(m.loop.isTimerRunning());
}

void RepetitionLoopTest::lastStretchRepeatsAtTheEnd_data()
{
    QTest::addColumn<QString>("then"); // what happens once playback has reached the end by itself
    QTest::addColumn<bool>("repeats");
    QTest::addRow("nothing: repeats for as long as the loop is on") << "" << true;
    QTest::addRow("Stop") << "stop" << false;
    QTest::addRow("Pause") << "pause" << false;
    QTest::addRow("Esc") << "esc" << false;
    QTest::addRow("loop switched off") << "loop off" << false;
    QTest::addRow("slider engaged") << "slider" << false;
    QTest::addRow("Play, which plays nothing there") << "play" << true;
}

// A loop start 3 s before the end: each tick plays the last stretch again, every period.
void RepetitionLoopTest::lastStretchRepeatsAtTheEnd()
{
    QFETCH(QString, then);
    QFETCH(bool, repeats);
    LoopModels m;
    m.engine->mediumLength = 600000;
    m.player.open(QStringLiteral("/a/b.wav"));
    m.loop.jumpTo(597000);
    for (int round = 0; round < 3; ++round) {
        m.engine->advance(6000); // the period is longer than what is left
        QCOMPARE(m.player.mode(), Player::Mode::Stopped);
        QVERIFY(m.player.ranToEnd());
        if (round == 2) {
            if (then == "stop")
                m.player.stop();
            else if (then == "pause")
                m.player.togglePause();
            else if (then == "esc")
                m.loop.pauseOrResume();
            else if (then == "loop off")
                m.loop.setRepeating(false);
            else if (then == "slider")
                m.follower.sliderTaken();
            else if (then == "play")
                m.player.play();
        }
        m.engine->calls.clear();
        m.loop.repeatStretch(); // one tick
        const bool expectRepeat = round < 2 || repeats;
        const QStringList expected = expectRepeat ? QStringList{"seek 597000", "play"} : QStringList{};
        QCOMPARE(m.engine->calls, expected);
        QCOMPARE(m.player.mode(), expectRepeat ? Player::Mode::Playing : Player::Mode::Stopped);
        QCOMPARE(m.player.position(), expectRepeat ? 597000 : 600000);
    }
    QVERIFY(m.loop.isTimerRunning());
}

// No medium is opened here: the duration can be set before any recording is there, without a
// Failure.
void RepetitionLoopTest::durationChangeRestartsPeriod()
{
    LoopModels m;
    QSignalSpy announced(&m.loop, &RepetitionLoop::durationChanged);
    m.loop.setDurationSeconds(10);
    // At normal tempo the period is the duration in milliseconds.
    QCOMPARE(m.loop.periodMs(), 10000);
    QCOMPARE(announced.takeFirst().at(0).toInt(), 10);
    QVERIFY(m.loop.isTimerRunning());
    QVERIFY(m.engine->calls.isEmpty()); // playback is not touched

    // Setting the same duration again still restarts the period and announces it.
    m.repeatTimer->stop();
    m.loop.setDurationSeconds(10);
    QVERIFY(m.loop.isTimerRunning());
    QCOMPARE(announced.size(), 1);
}

// The overlap only counts when the next step is worked out, so the period in progress and playback
// stay as they are.
void RepetitionLoopTest::overlapChangeOnlyAnnounces()
{
    LoopModels m;
    QSignalSpy announced(&m.loop, &RepetitionLoop::overlapChanged);
    m.loop.setOverlapSeconds(7);
    QCOMPARE(announced.takeFirst().at(0).toInt(), 7);
    QCOMPARE(m.loop.overlapSeconds(), 7);
    QVERIFY(!m.loop.isTimerRunning());
    QVERIFY(m.engine->calls.isEmpty());
}

void RepetitionLoopTest::followerTicksOnlyWhilePlayingAndFree_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QList<int>>("reported");
    QTest::addRow("playing") << "playing" << QList<int>{17};
    QTest::addRow("paused") << "paused" << QList<int>{};
    QTest::addRow("engaged") << "engaged" << QList<int>{};
    QTest::addRow("nothing open") << "closed" << QList<int>{};
}

void RepetitionLoopTest::followerTicksOnlyWhilePlayingAndFree()
{
    QFETCH(QString, state);
    QFETCH(QList<int>, reported);
    LoopModels m;
    if (state != "closed") {
        m.engine->mediumLength = 60000;
        m.player.open(QStringLiteral("/a/b.wav"));
        m.engine->seek(17000);
        m.engine->play();
        // Puts the position at 17999 ms. The follower must report 17, the second that has begun,
        // and not round to 18.
        m.engine->advance(999);
    }
    if (state == "paused")
        m.engine->pause();
    if (state == "engaged")
        m.follower.sliderTaken();
    m.engine->calls.clear();

    QList<int> seconds;
    // Sender and receiver share a thread, so the lambda runs inside tick() and the list is
    // complete when it returns.
    connect(&m.follower, &PositionFollower::positionFollowed, [&](int second) { seconds << second; });
    m.follower.tick();
    QCOMPARE(seconds, reported);
    QCOMPARE(m.loop.loopStart(), 0); // following playback is not a jump
    // Following only reads. Any recorded call would mean that it had steered playback.
    QVERIFY(m.engine->calls.isEmpty());
}

void RepetitionLoopTest::engagingStopsTheFollowerAndTheRepetition()
{
    LoopModels m;
    m.follower.start();
    // A restarted timer would have its full interval ahead of it again, so the time left may only
    // shrink across the second start().
    const int phase = m.followTimer->remainingTime();
    m.follower.start(); // already running: keeps its phase
    QVERIFY(m.followTimer->remainingTime() <= phase);

    m.follower.sliderTaken();
    QVERIFY(m.follower.isSliderHeld());
    QVERIFY(!m.follower.isRunning());
    // Letting go of the slider starts the follower itself; no separate start() is needed.
    m.follower.sliderReleased();
    QVERIFY(!m.follower.isSliderHeld());
    QVERIFY(m.follower.isRunning());
}

void RepetitionLoopTest::jumpToSecondMakesItTheLoopStart()
{
    LoopModels m;
    m.engine->mediumLength = 60000;
    m.player.open(QStringLiteral("/a/b.wav"));
    m.loop.startPeriod();
    m.repeatTimer->stop(); // a jump leaves the period alone
    m.engine->calls.clear();
    QSignalSpy announced(&m.loop, &RepetitionLoop::loopStartChanged);

    // Whole seconds in, milliseconds out: 21 becomes 21000 for the engine and the loop start
    // alike. Unlike jumpTo(), this does not start the period.
    m.loop.jumpToSecond(21);
    QCOMPARE(m.engine->calls, (QStringList{"seek 21000", "play"}));
    QCOMPARE(m.loop.loopStart(), 21000);
    QCOMPARE(announced.takeFirst().at(0).toInt(), 21000);
    QVERIFY(!m.loop.isTimerRunning());
}

void RepetitionLoopTest::jumpWithoutMediumFailsBeforeAnythingChanges()
{
    LoopModels m;
    QSignalSpy announced(&m.loop, &RepetitionLoop::loopStartChanged);
    QStringList reported;
    FailureReport::setReporter([&](const QString &message) { reported << message; });
    // guard() catches the Failure and hands its message to the reporter, so the test goes on after
    // the failed jump.
    FailureReport::guard([&] { m.loop.jumpToSecond(5); });
    // The reporter refers to the local list and would outlive it. It has to be cleared before the
    // test returns.
    FailureReport::setReporter({});
    QCOMPARE(reported, QStringList{"Kein MCI-Gerät geöffnet"});
    QCOMPARE(m.loop.loopStart(), 0);
    QCOMPARE(announced.size(), 0);
}

void RepetitionLoopTest::tempoStaysWithinBoundsInSteps()
{
    LoopModels m;
    QSignalSpy announced(&m.loop, &RepetitionLoop::tempoChanged);
    m.loop.slower();
    m.loop.slower();
    QCOMPARE(m.loop.tempoPercent(), 80);
    QCOMPARE(m.engine->calls, (QStringList{"speed 0.9", "speed 0.8"}));
    // Three calls reach 50 and the other seven must do nothing. Likewise only fifteen of the
    // twenty calls to faster() below have an effect.
    for (int i = 0; i < 10; ++i)
        m.loop.slower();
    QCOMPARE(m.loop.tempoPercent(), 50);
    for (int i = 0; i < 20; ++i)
        m.loop.faster();
    QCOMPARE(m.loop.tempoPercent(), 200);
    m.loop.setTempoPercent(100);
    QCOMPARE(m.loop.tempoPercent(), 100);
    // Only real changes are announced and reach the engine: 90, 80, then 70 to 50, 60 to 200, 100.
    QCOMPARE(announced.size(), 2 + 3 + 15 + 1);
    QCOMPARE(m.engine->calls.last(), QStringLiteral("speed 1"));
}

// The period is the duration × 100 / tempo, as the recording takes longer to play when slowed:
// 6000 × 100 / 80 = 7500 ms.
void RepetitionLoopTest::tempoStretchesThePeriodButNotTheStep_data()
{
    QTest::addColumn<int>("tempo");
    QTest::addColumn<int>("period");
    QTest::addRow("half speed") << 50 << 12000;
    QTest::addRow("normal") << 100 << 6000;
    // addRow() reads its text as a printf format, so the percent sign is doubled.
    QTest::addRow("80 %%") << 80 << 7500;
    QTest::addRow("double speed") << 200 << 3000;
}

void RepetitionLoopTest::tempoStretchesThePeriodButNotTheStep()
{
    QFETCH(int, tempo);
    QFETCH(int, period);
    LoopModels m;
    m.engine->mediumLength = 60000;
    m.player.open(QStringLiteral("/a/b.wav"));
    m.loop.setTempoPercent(tempo);
    QCOMPARE(m.loop.periodMs(), period);
    m.loop.stepForward();
    QCOMPARE(m.loop.loopStart(), 4000); // duration − overlap of the recording, whatever the tempo
    QCOMPARE(m.repeatTimer->interval(), period);
    m.loop.setDurationSeconds(3);
    // The tempo stays in force for a new duration: 3 s at 200 percent gives 1500 ms, at 80 percent
    // 3750 ms.
    QCOMPARE(m.repeatTimer->interval(), 3000 * 100 / tempo);
}

void RepetitionLoopTest::tempoChangeRescalesThePeriodInProgress()
{
    LoopModels m;
    m.engine->mediumLength = 60000;
    m.player.open(QStringLiteral("/a/b.wav"));
    // Starts a period of 6000 ms that the tempo change then meets in progress.
    m.loop.stepForward();
    m.engine->calls.clear();
    const int before = m.repeatTimer->remainingTime();
    m.loop.setTempoPercent(50);
    // The stretch goes on where it is: no jump, and what is left of the period takes twice as long.
    QCOMPARE(m.engine->calls, QStringList{"speed 0.5"});
    QVERIFY(m.loop.isTimerRunning());
    // Just under 6000 ms left must become just under 12000. The 100 ms allow for the time that
    // passes between the two readings.
    QVERIFY2(qAbs(m.repeatTimer->remainingTime() - 2 * before) < 100,
             qPrintable(QStringLiteral("%1 left of %2").arg(m.repeatTimer->remainingTime()).arg(before)));
    QCOMPARE(m.loop.periodMs(), 12000);
}

void RepetitionLoopTest::pauseOrResume_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<Player::Mode>("after");
    QTest::addRow("playing pauses") << "playing" << QStringList{"pause"} << Player::Mode::Paused;
    QTest::addRow("paused plays on where it stands") << "paused" << QStringList{"play"} << Player::Mode::Playing;
    QTest::addRow("stopped plays the stretch") << "stopped" << QStringList{"seek 8000", "play"} << Player::Mode::Playing;
    // Run to the end by itself, the stretch goes on repeating there: Esc stops that, as it pauses playback.
    QTest::addRow("at the end stops the repetition") << "end" << QStringList{"stop"} << Player::Mode::Stopped;
    QTest::addRow("at the end after a stop plays the stretch")
        << "end, stopped" << QStringList{"seek 8000", "play"} << Player::Mode::Playing;
    QTest::addRow("nothing open does nothing") << "closed" << QStringList{} << Player::Mode::NotOpen;
}

void RepetitionLoopTest::pauseOrResume()
{
    QFETCH(QString, state);
    QFETCH(QStringList, calls);
    QFETCH(Player::Mode, after);
    LoopModels m;
    if (state != "closed") {
        m.engine->mediumLength = 10500;
        m.player.open(QStringLiteral("/a/b.wav"));
        m.loop.setLoopStart(8000);
        m.engine->seek(9000);
        m.engine->play();
        if (state == "paused")
            m.engine->pause();
        else if (state == "stopped")
            m.player.stop();
        else if (state.startsWith("end"))
            m.engine->advance(5000);
        if (state == "end, stopped")
            m.player.stop();
    }
    m.engine->calls.clear();
    m.loop.pauseOrResume();
    QCOMPARE(m.engine->calls, calls);
    QCOMPARE(m.player.mode(), after);
}

void RepetitionLoopTest::jumpToMarkIsExactAndRestartsThePeriod()
{
    LoopModels m;
    m.engine->mediumLength = 60000;
    m.player.open(QStringLiteral("/a/b.wav"));
    m.engine->calls.clear();
    // Not a whole second on purpose: rounding to 12000 or 13000 would show.
    m.loop.jumpTo(12700);
    QCOMPARE(m.loop.loopStart(), 12700);
    QCOMPARE(m.engine->calls, (QStringList{"seek 12700", "play"}));
    QVERIFY(m.loop.isTimerRunning());
    QVERIFY(m.repeatTimer->remainingTime() > 5500);
    // A step goes on from the exact start.
    m.loop.stepForward();
    // 12700 + 4000, with no rounding in between.
    QCOMPARE(m.loop.loopStart(), 16700);
}

// The aligner gets the plain candidate and may shift it. Forward from 8000 it is asked about 12000
// and answers 12700. For "pp" it turns 4000 into 4700, and the next step starts there: 700 becomes
// 1400.
void RepetitionLoopTest::stepsFollowTheAligner_data()
{
    QTest::addColumn<QString>("aligner"); // "none", "nothing" (keeps the candidate), "pause" (+700 ms)
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("loopStart");
    QTest::addRow("no aligner: exactly duration − overlap") << "none" << 8000 << "n" << 12000;
    QTest::addRow("aligner finds nothing") << "nothing" << 8000 << "n" << 12000;
    QTest::addRow("forward into a pause") << "pause" << 8000 << "n" << 12700;
    QTest::addRow("back into a pause") << "pause" << 8000 << "p" << 4700;
    QTest::addRow("each step from the aligned start") << "pause" << 8000 << "pp" << 1400;
    // 3000 − 4000 is clamped to 0 and the aligner is not asked, otherwise the start would be 700
    // and the beginning out of reach.
    QTest::addRow("back clamped to 0 stays at 0") << "pause" << 3000 << "p" << 0;
}

void RepetitionLoopTest::stepsFollowTheAligner()
{
    QFETCH(QString, aligner);
    QFETCH(int, from);
    QFETCH(QString, step);
    QFETCH(int, loopStart);
    LoopModels m;
    m.engine->mediumLength = 60000;
    m.player.open(QStringLiteral("/a/b.wav"));
    m.loop.setLoopStart(from);
    // Keeps the candidates the aligner was asked about, so the last check can tell whether it was
    // consulted at all.
    QList<int> asked;
    if (aligner != "none") {
        m.loop.setStartAligner([&asked, aligner](int candidate) -> std::optional<int> {
            asked << candidate;
            if (aligner == "nothing")
                return std::nullopt;
            return candidate + 700;
        });
    }
    for (const QChar s : step) {
        if (s == QLatin1Char('n'))
            m.loop.stepForward();
        else
            m.loop.stepBack();
    }
    QCOMPARE(m.loop.loopStart(), loopStart);
    // The list still holds the calls of opening and of earlier steps, so only its last two entries
    // are compared.
    QCOMPARE(m.engine->calls.mid(m.engine->calls.size() - 2), (QStringList{QStringLiteral("seek %1").arg(loopStart), "play"}));
    // The loop start is 0 in the clamped row alone, so together with "none" this names the rows in
    // which the aligner must stay silent.
    QCOMPARE(asked.isEmpty(), aligner == "none" || loopStart == 0);
}

QTEST_MAIN(RepetitionLoopTest)
#include "test_repetition_loop.moc"
