// The repetition loop and the position follower on their own, over a fake engine: steps, ticks and
// slider jumps are called directly, and the timers are looked at, never waited for.
#include <QSignalSpy>
#include <QtTest>

#include "core/Failure.h"
#include "core/FailureReport.h"
#include "support/Harness.h"

class RepetitionLoopTest : public QObject {
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void failedStepsWithoutMedium();
    void tickRepeatsOnlyWhilePlayingFreeAndLooping_data();
    void tickRepeatsOnlyWhilePlayingFreeAndLooping();
    void durationChangeRestartsPeriod();
    void overlapChangeOnlyAnnounces();
    void followerTicksOnlyWhilePlayingAndFree_data();
    void followerTicksOnlyWhilePlayingAndFree();
    void engagingStopsTheFollowerAndTheRepetition();
    void jumpToSecondMakesItTheLoopStart();
    void jumpWithoutMediumFailsBeforeAnythingChanges();
};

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
    QTest::addRow("candidate past the end is refused") << 10500 << 8000 << 6 << 2 << "n" << QList<int>{8000};
    QTest::addRow("candidate equal to the length is refused") << 12000 << 8000 << 6 << 2 << "n" << QList<int>{8000};
    QTest::addRow("candidate just inside the length") << 12001 << 8000 << 6 << 2 << "n" << QList<int>{12000};
    QTest::addRow("overlap equal to duration leaves it") << 60000 << 5000 << 4 << 4 << "np" << QList<int>{5000, 5000};
    QTest::addRow("overlap above duration goes negative forward") << 60000 << 0 << 1 << 10 << "n" << QList<int>{-9000};
    QTest::addRow("overlap above duration moves forward on back, unchecked")
        << 10500 << 8000 << 1 << 10 << "p" << QList<int>{17000};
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
    m.engine->mediumLength = length;
    m.player.open(QStringLiteral("/a/b.wav"));
    m.loop.setDurationSeconds(duration);
    m.loop.setOverlapSeconds(overlap);
    m.loop.setLoopStart(loopStart);
    QSignalSpy announced(&m.loop, &RepetitionLoop::loopStartChanged);
    for (int i = 0; i < steps.size(); ++i) {
        m.engine->calls.clear();
        m.repeatTimer->stop();
        if (steps.at(i) == QLatin1Char('n'))
            m.loop.stepForward();
        else
            m.loop.stepBack();
        QCOMPARE(m.loop.loopStart(), loopStarts.at(i));
        QCOMPARE(announced.takeFirst().at(0).toInt(), loopStarts.at(i));
        // Every step jumps back to the loop start and plays, and a full new period begins.
        QCOMPARE(m.engine->calls, (QStringList{QStringLiteral("seek %1").arg(loopStarts.at(i)), "play"}));
        QVERIFY(m.loop.isTimerRunning());
        QVERIFY(m.repeatTimer->remainingTime() > duration * 1000 - 500);
    }
}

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
    QCOMPARE(m.loop.loopStart(), 4000);
    QCOMPARE(announced.size(), 1);
    QVERIFY(!m.loop.isTimerRunning());

    // A duration change starts the timer again.
    m.loop.setDurationSeconds(7);
    QVERIFY(m.loop.isTimerRunning());
}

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
    m.engine->seek(5000);
    if (playing)
        m.engine->play();
    else
        m.engine->pause();
    m.engine->calls.clear();
    if (engaged)
        m.follower.engage();
    m.loop.setRepeating(repeating);

    m.loop.restart(); // one tick
    const QStringList expected = repeats ? QStringList{"seek 4000", "play"} : QStringList{};
    QCOMPARE(m.engine->calls, expected);
    QVERIFY(m.loop.isTimerRunning());
}

void RepetitionLoopTest::durationChangeRestartsPeriod()
{
    LoopModels m;
    QSignalSpy announced(&m.loop, &RepetitionLoop::durationChanged);
    m.loop.setDurationSeconds(10);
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
        m.engine->advance(999);
    }
    if (state == "paused")
        m.engine->pause();
    if (state == "engaged")
        m.follower.engage();
    m.engine->calls.clear();

    QList<int> seconds;
    connect(&m.follower, &PositionFollower::positionFollowed, [&](int second) { seconds << second; });
    m.follower.tick();
    QCOMPARE(seconds, reported);
    QCOMPARE(m.loop.loopStart(), 0); // following playback is not a jump
    QVERIFY(m.engine->calls.isEmpty());
}

void RepetitionLoopTest::engagingStopsTheFollowerAndTheRepetition()
{
    LoopModels m;
    m.follower.start();
    const int phase = m.followTimer->remainingTime();
    m.follower.start(); // already running: keeps its phase
    QVERIFY(m.followTimer->remainingTime() <= phase);

    m.follower.engage();
    QVERIFY(m.follower.isEngaged());
    QVERIFY(!m.follower.isRunning());
    m.follower.release();
    QVERIFY(!m.follower.isEngaged());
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
    FailureReport::guard([&] { m.loop.jumpToSecond(5); });
    FailureReport::setReporter({});
    QCOMPARE(reported, QStringList{"Kein MCI-Gerät geöffnet"});
    QCOMPARE(m.loop.loopStart(), 0);
    QCOMPARE(announced.size(), 0);
}

QTEST_MAIN(RepetitionLoopTest)
#include "test_repetition_loop.moc"
