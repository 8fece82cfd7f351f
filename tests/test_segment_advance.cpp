// "Segmente nacheinander abspielen": the loop fitted to a draft's segment goes on to the next one by itself
// after the passes chosen, and stays while the transcriber works in the text.
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include "app/TranscriptEdit.h"
#include "support/Harness.h"
#include "support/TimedFixture.h"
#include "transcript/TimedTurns.h"

namespace {

// Three segments; with the overlap of 2 s their fitted stretches begin at 1, 4 and 8 s, each 4 s long.
const QString kTimed = QStringLiteral("I: [3000-5000|Guten Tag.] [6000-8000|Wie geht es?] [10000-12000|Gut.]");
// The same sentences with time marks but no segments, for the case where there is nothing to
// advance through.
const QString kMarksOnly = QStringLiteral("#00:00:03-0# Guten Tag. #00:00:06-0# Wie geht es? #00:00:10-0# Gut.");

// A window at first start with a recording open, the text in and the loop fitted to segments.
struct SegmentWindow : Harness {
    explicit SegmentWindow(const QString &text, const QString &configHome = QString()) : Harness(configHome)
    {
        openMedium(QStringLiteral("/aufnahmen/gespräch.wav"), 60'000);
        appendTimed(*transcript()->document(), text);
        // Triggering a checkable action toggles it, so this is done only when the fit is off;
        // otherwise it would be switched off here.
        if (!action("fitLoopToSegmentAction")->isChecked())
            action("fitLoopToSegmentAction")->trigger();
    }
};

// Runs what the user and the timer do, one word each, and gives the loop start after each in seconds.
QString run(SegmentWindow &h, const QString &script)
{
    // One entry per word of the script, so the expected text has as many numbers as the script has
    // words.
    QStringList starts;
    TranscriptEdit *edit = h.transcript();
    // Words are parted by exactly one space. A double space would give an empty word, which ends
    // the program as an unknown step.
    for (const QString &step : script.split(u' ')) {
        // A tick stands for the end of a pass. Calling the loop directly spares the tests from
        // waiting for real playback time.
        if (step == u"tick")
            h.loop()->repeatStretch();
        else if (step == u"type")
            QTest::keyClicks(edit, QStringLiteral("ja"));
        else if (step == u"click")
            QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        else if (step == u"next" || step == u"previous")
            h.action(step == u"next" ? "nextMarkAction" : "previousMarkAction")->trigger();
        else if (step == u"ctrlSpace")
            h.loop()->stepForward();
        else if (step == u"slider")
            h.loop()->jumpToSecond(5);
        else if (step == u"pause")
            h.action("pauseOrResumeAction")->trigger();
        else
            qFatal("unknown step %s", qPrintable(step));
        // Integer division gives whole seconds, so a start of 4000 ms is written as 4, and a start
        // that is off by less than a second may not show.
        starts << QString::number(h.loop()->loopStart() / 1000);
    }
    return starts.join(u' ');
}

} // namespace

class SegmentAdvanceTest : public QObject {
    Q_OBJECT
private slots:
    void offAtFirstStartAndRemembered();
    void movesOn_data();
    void movesOn();
    void movesOnAsAltDownDoes();
    void stepPassesOverTheHeardSegmentsParts_data();
    void stepPassesOverTheHeardSegmentsParts();
};

void SegmentAdvanceTest::offAtFirstStartAndRemembered()
{
    // Declared before both windows so that it outlives them: the second window has to find the
    // settings of the first.
    QTemporaryDir configHome;
    {
        // The inner block ends this window before the next one opens on the same folder.
        SegmentWindow h(kTimed, configHome.path());
        QVERIFY(!h.action("playSegmentsInTurnAction")->isChecked());
        QVERIFY(h.action("segmentPasses2Action")->isChecked());
        h.action("playSegmentsInTurnAction")->trigger();
        h.action("segmentPasses3Action")->trigger();
    } // its settings are written as it goes
    SegmentWindow again(kTimed, configHome.path());
    QVERIFY(again.action("playSegmentsInTurnAction")->isChecked());
    QVERIFY(again.action("segmentPasses3Action")->isChecked());
    // The numbers of passes exclude one another: choosing 3 has to clear the default of 2.
    QVERIFY(!again.action("segmentPasses2Action")->isChecked());
    // Shows that the remembered choice is acted on as well as displayed: two ticks repeat the
    // segment at 1 s, and the third, ending the third pass, goes on to 4 s.
    QCOMPARE(run(again, QStringLiteral("next tick tick tick")), QStringLiteral("1 1 1 4"));
}

void SegmentAdvanceTest::movesOn_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("passes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("loopStarts");

    QTest::addRow("off: the segment repeats") << false << 2 << kTimed << "next tick tick tick" << "1 1 1 1";
    // The first tick ends pass one and repeats, the second ends pass two and moves to 4. The new
    // segment gets its own two passes before 8.
    QTest::addRow("after two passes the next segment") << true << 2 << kTimed << "next tick tick tick tick" << "1 1 4 4 8";
    QTest::addRow("one pass each") << true << 1 << kTimed << "next tick tick" << "1 4 8";
    QTest::addRow("three passes") << true << 3 << kTimed << "next tick tick tick" << "1 1 1 4";
    // The typing falls in pass two, at whose end the loop would move. That tick repeats instead,
    // and the next one, with no work before it, moves on.
    QTest::addRow("typing in the last pass: one more") << true << 2 << kTimed << "next tick type tick tick"
                                                        << "1 1 1 1 4";
    QTest::addRow("a click in the last pass: one more") << true << 2 << kTimed << "next tick click tick tick"
                                                         << "1 1 1 1 4";
    // With one pass each, every tick could move on. The first two follow typing and a click and so
    // repeat; the third follows nothing and moves.
    QTest::addRow("work in each pass: it stays") << true << 1 << kTimed << "next type tick click tick tick"
                                                 << "1 1 1 1 1 4";
    // Work in the first of two passes delays nothing, as that pass would have been followed by a
    // repeat anyway.
    QTest::addRow("typed before the first pass ended only") << true << 2 << kTimed << "next type tick tick"
                                                            << "1 1 1 4";
    // One pass at 4 has been counted when the user steps back. The count starts again, so the
    // segment at 1 needs two full passes and not one.
    QTest::addRow("a step of the user counts anew") << true << 2 << kTimed << "next tick tick tick previous tick tick"
                                                    << "1 1 4 4 1 1 4";
    // A step by the duration goes from 1 s by the 4 s length to 5 s. No segment's stretch begins
    // there, so the loop stays even with one pass chosen.
    QTest::addRow("Strg+Leer: by the duration, no segment") << true << 1 << kTimed << "next ctrlSpace tick tick"
                                                            << "1 5 5 5";
    QTest::addRow("the slider: no segment") << true << 1 << kTimed << "next slider tick tick" << "1 5 5 5";
    // The two ticks between the pauses count for nothing. The pass before the pause does count, so
    // one more after resuming makes two.
    QTest::addRow("paused: nothing heard") << true << 2 << kTimed << "next tick pause tick tick pause tick"
                                           << "1 1 1 1 1 1 4";
    // After 8 there is no further segment: the loop neither stops nor returns to the first one.
    QTest::addRow("the last segment stays") << true << 1 << kTimed << "next tick tick tick tick" << "1 4 8 8 8";
    QTest::addRow("no timed segments: nothing") << true << 1 << kMarksOnly << "next tick tick" << "3 3 3";
}

void SegmentAdvanceTest::movesOn()
{
    QFETCH(bool, on);
    QFETCH(int, passes);
    QFETCH(QString, text);
    QFETCH(QString, script);
    QFETCH(QString, loopStarts);
    SegmentWindow h(text);
    // Relies on the option being off in a new window, since the trigger toggles it.
    if (on)
        h.action("playSegmentsInTurnAction")->trigger();
    h.action(qPrintable(QStringLiteral("segmentPasses%1Action").arg(passes)))->trigger();
    QCOMPARE(run(h, script), loopStarts);
}

// Compares two windows, one moving on by itself and one moved by the user's action, so that both
// ways leave the same loop and send the engine the same calls.
void SegmentAdvanceTest::movesOnAsAltDownDoes()
{
    SegmentWindow byItself(kTimed), byKey(kTimed);
    byItself.action("playSegmentsInTurnAction")->trigger();
    for (SegmentWindow *h : {&byItself, &byKey}) {
        h->action("nextMarkAction")->trigger();
        // Drops the calls made so far, so that the comparison covers just the repeat and the move.
        h->engine->calls.clear();
    }
    // With the default of two passes, the first call repeats the segment and the second moves on.
    // In the other window the user's step takes the place of the second call.
    byItself.loop()->repeatStretch();
    byItself.loop()->repeatStretch();
    byKey.loop()->repeatStretch();
    byKey.action("nextMarkAction")->trigger();
    // Checked against a fixed number as well, because two windows that both failed to move would
    // still agree with each other.
    QCOMPARE(byItself.loop()->loopStart(), 4000);
    QCOMPARE(byItself.engine->calls, byKey.engine->calls); // once back to the first segment, then on to the next
    QCOMPARE(byItself.loop()->periodMs(), byKey.loop()->periodMs());
    QCOMPARE(byItself.loop()->periodMs(), 4000);
    QCOMPARE(byItself.panel(1), byKey.panel(1));
}

void SegmentAdvanceTest::stepPassesOverTheHeardSegmentsParts_data()
{
    // heardEnd is where the stretch just heard ended, or -1 for a step that has no such stretch to
    // take into account.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("heardEnd");
    QTest::addColumn<int>("next");
    // The segment 2–5 s heard whole, then split by F2 at 3.6 s.
    const QString split = QStringLiteral("[500-1700|Wie war das?] [2000-3000|Ja, gerne.]\n\n"
                                         "[3600-5000|Erzählen Sie mehr.] [5500-8000|Gut.]");
    // The segment 3600-5000 lies wholly inside what was heard up to 5000, so the step goes past it
    // to 5500.
    QTest::addRow("its part is passed over") << split << 5000 << 5500;
    QTest::addRow("a plain step takes the part") << split << -1 << 3600;
    // Longer than the longest stretch: what was not heard of it is not passed over.
    QTest::addRow("a part past the stretch's end")
        << QStringLiteral("[2000-9000|Eins.] [9000-16000|zwei.] [17000-20000|Drei.]") << 15000 << 9000;
    // It begins at 4800, before the heard end, but runs on to 7000. Lying partly inside is not
    // enough to be passed over.
    QTest::addRow("an overlapping next segment is not a part")
        << QStringLiteral("[2000-5000|Eins.] [4800-7000|Zwei.]") << 5000 << 4800;
}

void SegmentAdvanceTest::stepPassesOverTheHeardSegmentsParts()
{
    QFETCH(QString, text);
    QFETCH(int, heardEnd);
    QFETCH(int, next);
    QTextDocument document;
    appendTimed(document, text);
    const std::optional<SegmentStretch> stretch = segmentStretch(document, 2000, true, 2000, heardEnd);
    // Leaves the test when there is no stretch; reading through the empty optional below would be
    // undefined.
    QVERIFY(stretch);
    QCOMPARE(stretch->segmentStartMs, next);
}

QTEST_MAIN(SegmentAdvanceTest)
#include "test_segment_advance.moc"
