// Where the speaker-change key puts its mark in a real recording: a made-up interview of two voices with
// known turn changes, analysed by the loudness profile as the program does; the key pressed somewhat after
// the new voice has begun, as a transcriber presses it.
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <random>

#include "playback/LoudnessProfile.h"
#include "playback/PauseFinder.h"
#include "support/Recordings.h"
#include "support/TwoVoices.h"
#include "support/WavFile.h"

class TurnChangesTest : public QObject {
    Q_OBJECT
private slots:
    void markLandsWhereTheTurnChanged_data();
    void markLandsWhereTheTurnChanged();

private:
    Recordings m_recordings;
};

void TurnChangesTest::markLandsWhereTheTurnChanged_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u})
        QTest::addRow("interview %u", seed) << seed;
}

void TurnChangesTest::markLandsWhereTheTurnChanged()
{
    QFETCH(quint32, seed);
    const TwoVoices::Conversation conversation = TwoVoices::generate(seed, 40);
    const QString path = m_recordings.write(QStringLiteral("interview%1.wav").arg(seed),
                                            monoWav(conversation.samples, TwoVoices::sampleRate));
    QVERIFY(!path.isEmpty());
    LoudnessProfile profile;
    QSignalSpy finished(&profile, &LoudnessProfile::finished);
    profile.analyse(path);
    QVERIFY(finished.wait(60000));
    QCOMPARE(profile.state(), LoudnessProfile::State::Complete);

    // The goal: half of the marks within this distance of the real change.
    constexpr int goalMs = 300;
    std::mt19937 random(seed);
    QList<int> errors;
    QStringList misses;
    for (int changeMs : conversation.turnStartsMs) {
        const int pressedMs = changeMs + std::uniform_int_distribution<int>(500, 1500)(random);
        const int markMs = PauseFinder::turnChangeBefore(profile, pressedMs).value_or(pressedMs);
        errors.append(qAbs(markMs - changeMs));
        if (errors.last() > goalMs)
            misses << QStringLiteral("%1 ms: key at %2, mark at %3").arg(changeMs).arg(pressedMs).arg(markMs);
    }
    std::sort(errors.begin(), errors.end());
    const int medianMs = errors.at(errors.size() / 2);
    qInfo("%lld turn changes: median error %d ms, %lld beyond %d ms", qlonglong(errors.size()), medianMs,
          qlonglong(misses.size()), goalMs);
    QVERIFY2(medianMs <= goalMs, qPrintable(misses.join(QStringLiteral("; "))));
}

QTEST_GUILESS_MAIN(TurnChangesTest)
#include "test_turn_changes.moc"
