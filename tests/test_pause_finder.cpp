// Pauses in a loudness profile, and where a stretch begins when it is aligned to them: tables of levels
// made by hand, 10 ms per step.

#include "playback/PauseFinder.h"

#include <QTest>

#include <optional>

namespace {

constexpr qint16 speech = -200; // -20 dB, in tenths
// This is 40 dB below speech, far more than a pause needs. The rows that test depth use speech -
// 190 instead, only 19 dB down.
constexpr qint16 silence = -600;

// The end is exclusive, and both ends should be multiples of 10 because a level covers 10 ms. Two
// values make a pause; a third gives a quieter or louder voice.
struct Span {
    int fromMs;
    int toMs;
    qint16 level = silence;
};

// `totalMs` of speech with the given spans set to their level.
QList<qint16> levels(int totalMs, const QList<Span> &spans)
{
    // The parentheses matter: they ask for a count and a fill value, so 20000 ms gives 2000 steps
    // of speech. Braces would be read as a list of elements.
    QList<qint16> result(totalMs / 10, speech);
    // Spans are written in order and a later one overwrites an earlier one. So a row can first
    // lower the level from 8200 to 20000 and then cut a pause at 9400 into that quieter voice.
    for (const Span &span : spans) {
        // {9400, 9700} sets the indexes 940 to 969, which is 30 steps or 300 ms. A span must not
        // run past `totalMs`, as the index is not checked here; one ending at 20000 last writes
        // index 1999.
        for (int ms = span.fromMs; ms < span.toMs; ms += 10)
            result[ms / 10] = span.level;
    }
    return result;
}

// The span only points into the list, so the list has to outlive it. The tests pass a local
// variable that lives until the function ends. An empty list gives a span of size 0.
std::span<const qint16> view(const QList<qint16> &levels)
{
    return {levels.constData(), size_t(levels.size())};
}

} // namespace

// Lets Qt's meta-type system carry this type, which the data columns need. It has to stand at
// global scope, outside the namespace above.
Q_DECLARE_METATYPE(std::optional<int>)

class PauseFinderTest : public QObject {
    Q_OBJECT
private slots:
    void alignment_data()
    {
        // Each row must stream its values in this order and with exactly these types, since Qt
        // Test checks the type of every value against its column.
        QTest::addColumn<QList<qint16>>("profile");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("candidate");
        QTest::addColumn<std::optional<int>>("expected");
        // An empty optional of the column's own type; std::nullopt has another type and would not
        // fit the column.
        const std::optional<int> unchanged;

        // The stretch is always [candidate, candidate + 6 s); the profile 20 s of speech unless said.
        QTest::addRow("pause within reach: its middle") << levels(20000, {{9400, 9700}}) << true << 10000
                                                        << std::optional(9550);
        QTest::addRow("pause after the candidate") << levels(20000, {{10600, 10800}}) << true << 10000
                                                   << std::optional(10700);
        // The middles are 9250 and 10400, so 750 ms and 400 ms from the candidate. The distance
        // decides, not which pause comes first.
        QTest::addRow("two pauses: the nearer") << levels(20000, {{9100, 9400}, {10300, 10500}}) << true << 10000
                                                << std::optional(10400);
        QTest::addRow("two pauses: the nearer before") << levels(20000, {{9600, 9800}, {10500, 11000}}) << true
                                                       << 10000 << std::optional(9700);
        QTest::addRow("no pause") << levels(20000, {}) << true << 10000 << unchanged;
        // This pause lasts 140 ms and the next row's 150 ms, so together they pin the shortest
        // pause that counts. The middle of the longer one, 9775, also shows that results are not
        // rounded to 10 ms steps.
        QTest::addRow("pause too short") << levels(20000, {{9700, 9840}}) << true << 10000 << unchanged;
        QTest::addRow("pause just long enough") << levels(20000, {{9700, 9850}}) << true << 10000
                                                << std::optional(9775);
        QTest::addRow("pause not deep enough") << levels(20000, {{9700, 9900, qint16(speech - 190)}}) << true
                                               << 10000 << unchanged;
        // The middles are 8840 and 11225, which is 1160 ms before the candidate and 1225 ms after
        // it.
        QTest::addRow("pause's middle out of reach") << levels(20000, {{8700, 8980}, {11050, 11400}}) << true
                                                     << 10000 << unchanged;
        // The middle of the silence happens to be the candidate itself. The result still has to
        // hold a value, unlike the rows that expect `unchanged`.
        QTest::addRow("candidate in a long silence") << levels(20000, {{7000, 13000}}) << true << 10000
                                                     << std::optional(10000);
        // The pause itself is already in the profile, but an unfinished profile must also reach
        // far enough past the candidate. The stretch ends at 16000: profiles of 10500 and 12000
        // give no answer, one of 17000 does.
        QTest::addRow("profile not ready that far") << levels(10500, {{9400, 9700}}) << false << 10000
                                                    << unchanged;
        QTest::addRow("profile not ready for the stretch") << levels(12000, {{9400, 9700}}) << false << 10000
                                                           << unchanged;
        QTest::addRow("profile analysed far enough") << levels(17000, {{9400, 9700}}) << false << 10000
                                                     << std::optional(9550);
        QTest::addRow("no profile yet") << QList<qint16>() << false << 10000 << unchanged;
        QTest::addRow("near the start: the leading silence") << levels(20000, {{0, 400}}) << true << 300
                                                             << std::optional(200);
        QTest::addRow("at 0 with a pause after it") << levels(20000, {{500, 800}}) << true << 0
                                                    << std::optional(650);
        // The stretch would run to 25200, past the end of the recording. That is accepted because
        // the profile is complete; the same levels with `complete` false give no answer, as more
        // may follow.
        QTest::addRow("near the end: the trailing silence") << levels(20000, {{19500, 20000}}) << true << 19200
                                                            << std::optional(19750);
        QTest::addRow("near the end, not yet analysed") << levels(20000, {{19500, 20000}}) << false << 19200
                                                        << unchanged;
    }

    void alignment()
    {
        QFETCH(QList<qint16>, profile);
        QFETCH(bool, complete);
        QFETCH(int, candidate);
        QFETCH(std::optional<int>, expected);
        // The candidate fills two arguments, so each row covers the case where both are the same.
        // 6000 is the length of the stretch.
        const std::optional<int> aligned = PauseFinder::alignedStart(view(profile), complete, candidate, candidate, 6000);
        // QCOMPARE leaves the function when it fails, so past this line both optionals are filled
        // or both are empty, and the dereference below is valid.
        QCOMPARE(aligned.has_value(), expected.has_value());
        if (expected)
            QCOMPARE(*aligned, *expected);
    }

    void turnChange_data()
    {
        QTest::addColumn<QList<qint16>>("profile");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("windowMs");
        QTest::addColumn<std::optional<int>>("expected");
        const std::optional<int> none;

        // The key is always pressed at 10 s; the profile 20 s of speech unless said.
        QTest::addRow("pause in the window: its middle") << levels(20000, {{8700, 9000}}) << true << 2000
                                                         << std::optional(8850);
        // Both pauses last 300 ms and the voice is equally loud around them, so the later one
        // wins. The next two rows show what outranks being last: a longer pause, here 500 ms
        // against 200 ms, and a change of level.
        QTest::addRow("two pauses: the last") << levels(20000, {{8300, 8600}, {9100, 9400}}) << true << 2000
                                              << std::optional(9250);
        QTest::addRow("a short answer, then a pause: the longer pause between the voices")
            << levels(20000, {{8400, 8900}, {9300, 9500}}) << true << 2000 << std::optional(8650);
        // The voice drops by 12 dB at 8200, so the first pause has different levels on its two
        // sides. The second lies inside the quieter voice and is just as long; by position alone
        // it would win with 9550.
        QTest::addRow("two pauses: the one the level changes across")
            << levels(20000, {{7900, 8200}, {8200, 20000, qint16(speech - 120)}, {9400, 9700}}) << true << 2000
            << std::optional(8050);
        // The window starts at 8000. The pause begins before that, but its middle at 8050 is
        // inside, and that is enough.
        QTest::addRow("middle just inside the window") << levels(20000, {{7900, 8200}}) << true << 2000
                                                       << std::optional(8050);
        QTest::addRow("pause before the window") << levels(20000, {{7500, 7900}}) << true << 2000 << none;
        QTest::addRow("a wider window reaches it") << levels(20000, {{7500, 7900}}) << true << 3000
                                                   << std::optional(7700);
        QTest::addRow("no pause") << levels(20000, {}) << true << 2000 << none;
        QTest::addRow("pause too short") << levels(20000, {{9000, 9140}}) << true << 2000 << none;
        QTest::addRow("pause not deep enough") << levels(20000, {{9000, 9300, qint16(speech - 190)}}) << true
                                               << 2000 << none;
        // The new voice is 12 dB quieter than the old one. It must not itself pass for a pause,
        // nor keep the real pause before it from being found.
        QTest::addRow("quieter new speaker") << levels(20000, {{9000, 9300}, {9300, 20000, qint16(speech - 120)}})
                                             << true << 2000 << std::optional(9150);
        // The pause around the key is not a change that lies before it. turnEndBefore() answers
        // differently for the same levels: it returns 9800, where the voice stopped.
        QTest::addRow("pressed in a pause") << levels(20000, {{9800, 10300}}) << true << 2000 << none;
        // The pause at 8700 is already analysed, but the levels from 9500 up to the key are not,
        // and a better pause could still turn up there.
        QTest::addRow("profile not yet at the key") << levels(9500, {{8700, 9000}}) << false << 2000 << none;
        QTest::addRow("profile analysed past the key") << levels(10500, {{8700, 9000}}) << false << 2000
                                                       << std::optional(8850);
        QTest::addRow("no profile") << QList<qint16>() << false << 2000 << none;
    }

    void turnChange()
    {
        QFETCH(QList<qint16>, profile);
        QFETCH(bool, complete);
        QFETCH(int, windowMs);
        QFETCH(std::optional<int>, expected);
        const std::optional<int> change = PauseFinder::turnChangeBefore(view(profile), complete, 10000, windowMs);
        QCOMPARE(change.has_value(), expected.has_value());
        if (expected)
            QCOMPARE(*change, *expected);
    }

    void turnEnd_data()
    {
        QTest::addColumn<QList<qint16>>("profile");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<std::optional<int>>("expected");
        const std::optional<int> none;

        // The key is always pressed at 10 s, with a window of 2 s; the profile 20 s of speech unless said.
        QTest::addRow("where the voice ended, not the pause's middle") << levels(20000, {{8700, 9000}}) << true
                                                                       << std::optional(8700);
        QTest::addRow("a short answer, then a pause: the end before the longer pause")
            << levels(20000, {{8400, 8900}, {9300, 9500}}) << true << std::optional(8400);
        // The second pause is longer, 400 ms against 300 ms, but the level rises by 12 dB across
        // the first. The change of level outweighs the length, so the result is 8500.
        QTest::addRow("a short answer of a louder voice: the end before it")
            << levels(20000, {{8500, 8800}, {8800, 20000, qint16(speech + 120)}, {9300, 9700}}) << true
            << std::optional(8500);
        QTest::addRow("pressed in the pause before the next voice") << levels(20000, {{9800, 10300}}) << true
                                                                    << std::optional(9800);
        // The earlier pause lasts 600 ms and the one around the key 500 ms. Being pressed in a
        // pause does not make that pause win.
        QTest::addRow("pressed in the pause after a short answer")
            << levels(20000, {{8800, 9400}, {9700, 10200}}) << true << std::optional(8800);
        // The pause runs to the end of an unfinished profile, so its full length is not known yet
        // and no end is given.
        QTest::addRow("pressed in a pause not yet analysed to its end") << levels(10100, {{9800, 10100}}) << false
                                                                        << none;
        QTest::addRow("no pause") << levels(20000, {}) << true << none;
    }

    void turnEnd()
    {
        QFETCH(QList<qint16>, profile);
        QFETCH(bool, complete);
        QFETCH(std::optional<int>, expected);
        // Comparing the optionals themselves covers both cases at once: an empty result equals
        // only an empty expectation.
        QCOMPARE(PauseFinder::turnEndBefore(view(profile), complete, 10000, 2000), expected);
    }

    void turnEndNear_data()
    {
        QTest::addColumn<QList<qint16>>("profile");
        QTest::addColumn<std::optional<int>>("heard");
        QTest::addColumn<std::optional<int>>("expected");
        // A segment split at a caret whose share of it puts the change at 10 s.
        const QList<qint16> commaThenTurn = levels(20000, {{9300, 9500}, {10500, 11200}});
        // The heard end is 600 ms from the estimate and is returned as it is, not moved to 10500
        // where the pause begins.
        QTest::addRow("the end heard before the key, near the estimate") << commaThenTurn << std::optional(10600)
                                                                         << std::optional(10600);
        QTest::addRow("nothing heard: the end before the pause between the voices")
            << commaThenTurn << std::optional<int>() << std::optional(10500);
        // 14000 is 4 s from the estimate, so it is dropped and the result is the same as with
        // nothing heard: the start of the 700 ms pause, not of the 200 ms one.
        QTest::addRow("heard far from the estimate: the key was for another place")
            << commaThenTurn << std::optional(14000) << std::optional(10500);
        QTest::addRow("no pause near and nothing heard") << levels(20000, {}) << std::optional<int>()
                                                          << std::optional<int>();
    }

    void turnEndNear()
    {
        QFETCH(QList<qint16>, profile);
        QFETCH(std::optional<int>, heard);
        QFETCH(std::optional<int>, expected);
        QCOMPARE(PauseFinder::turnEndNear(view(profile), true, 10000, heard), expected);
    }

    void voiceChangeWithin_data()
    {
        QTest::addColumn<QList<qint16>>("profile");
        QTest::addColumn<std::optional<int>>("expected");
        // The range is 9 s to 11 s.
        QTest::addRow("the long pause, not the comma's") << levels(20000, {{9200, 9900}, {10400, 10600}})
                                                          << std::optional(9550);
        // The second pause is longer in full, 800 ms against 200 ms, but its middle at 11200 lies
        // past the range, so the first one is taken.
        QTest::addRow("a pause running on past the range") << levels(20000, {{9200, 9400}, {10800, 11600}})
                                                            << std::optional(9300);
        QTest::addRow("none in the range") << levels(20000, {{7000, 7500}}) << std::optional<int>();
    }

    void voiceChangeWithin()
    {
        QFETCH(QList<qint16>, profile);
        QFETCH(std::optional<int>, expected);
        QCOMPARE(PauseFinder::voiceChangeWithin(view(profile), true, 9000, 11000), expected);
    }

    void speechLevelIgnoresPausesAndClicks()
    {
        // 80 % speech, 15 % pause and a few loud clicks: the level is the speech's.
        QList<qint16> profile = levels(10000, {{1000, 2500}});
        // The clicks are single steps at 3, 4, 5, 6 and 7 s, all in speech and clear of the pause.
        // A plain mean of this profile would give about -25.9 dB instead of -20.
        for (int i = 0; i < 5; ++i)
            profile[300 + i * 100] = 0;
        const std::optional<double> level = PauseFinder::speechLevel(view(profile), 0, 10000);
        QVERIFY(level);
        // The profile holds tenths of a decibel while the result is in whole decibels, hence the
        // division.
        QCOMPARE(*level, speech / 10.0);
        // The range begins exactly where the profile ends, so there is no step to measure and the
        // result is empty.
        QVERIFY(!PauseFinder::speechLevel(view(profile), 10000, 12000));
    }

    void pausesHaveTheirFullExtent()
    {
        const QList<qint16> profile = levels(10000, {{1000, 3000}, {5000, 5100}, {6000, 6200}});
        // The threshold of -40 is in decibels, between speech at -20 and silence at -60. The pause
        // must last 150 ms, and the search covers 2500 to 7000.
        const QList<PauseFinder::Pause> found = PauseFinder::pauses(view(profile), -40, 150, 2500, 7000);
        // The first pause starts before the search range yet is reported from 1000, not cut at
        // 2500. The one at 5000 lasts only 100 ms and is left out.
        const QList<PauseFinder::Pause> expected{{1000, 3000}, {6000, 6200}};
        QCOMPARE(found, expected);
    }
};

// No application object is created: these tests only compute on tables and need no event loop.
QTEST_APPLESS_MAIN(PauseFinderTest)
#include "test_pause_finder.moc"
