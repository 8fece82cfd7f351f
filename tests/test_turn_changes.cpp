// Where the speaker-change key puts its mark in a real recording: a made-up interview of two voices with
// known turn changes, analysed by the loudness profile as the program does; the key pressed somewhat after
// the new voice has begun, as a transcriber presses it. Both the pause between the voices and the end of
// the last voice, where F2's mark closes the turn.
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <random>

#include "playback/LoudnessProfile.h"
#include "playback/PauseFinder.h"
#include "support/Recordings.h"
#include "support/TwoVoices.h"
#include "support/WavFile.h"

namespace {

int median(QList<int> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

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
    QTest::addColumn<QString>("format");
    for (quint32 seed : {1u, 2u, 3u})
        QTest::addRow("interview %u", seed) << seed << "wav";
    // Lossy encoders smear the silences between the voices.
    QTest::addRow("interview 1 as MP3") << 1u << "mp3";
    QTest::addRow("interview 2 as M4A") << 2u << "m4a";
}

void TurnChangesTest::markLandsWhereTheTurnChanged()
{
    QFETCH(quint32, seed);
    QFETCH(QString, format);
    const TwoVoices::Conversation conversation = TwoVoices::generate(seed, 40);
    QString path = m_recordings.write(QStringLiteral("interview%1.wav").arg(seed),
                                      monoWav(conversation.samples, TwoVoices::sampleRate));
    if (format != QLatin1String("wav"))
        path = m_recordings.encode(path, format);
    QVERIFY2(!path.isEmpty(), qPrintable(m_recordings.error()));
    LoudnessProfile profile;
    QSignalSpy finished(&profile, &LoudnessProfile::finished);
    profile.analyse(path);
    QVERIFY(finished.wait(60000));
    QCOMPARE(profile.state(), LoudnessProfile::State::Complete);

    // The key's mark against the real change: the middle of the silence between the two voices, where the
    // mark, a pause's middle, belongs. How far it lies from where the new voice begins is told as well.
    constexpr int goalMs = 300; // for half of the marks
    std::mt19937 random(seed);
    QList<int> errors, fromVoice;
    QStringList misses;
    // The mark that closes the turn, where the last voice ended, for nine of ten turns within half a second.
    qsizetype endsNear = 0;
    QStringList endMisses;
    for (const TwoVoices::TurnChange &change : conversation.turnChanges) {
        const int pressedMs = change.voiceFromMs + std::uniform_int_distribution<int>(500, 1500)(random);
        const int markMs = PauseFinder::turnChangeBefore(profile, pressedMs).value_or(pressedMs);
        const int endMs = PauseFinder::turnEndBefore(profile, pressedMs).value_or(pressedMs);
        if (qAbs(endMs - change.silentFromMs) <= 500)
            ++endsNear;
        else
            endMisses << QStringLiteral("voice ended at %1, key at %2, end found at %3")
                             .arg(change.silentFromMs)
                             .arg(pressedMs)
                             .arg(endMs);
        errors.append(qAbs(markMs - change.middleMs()));
        fromVoice.append(qAbs(markMs - change.voiceFromMs));
        if (errors.last() > goalMs)
            misses << QStringLiteral("silence %1–%2 ms: key at %3, mark at %4")
                          .arg(change.silentFromMs)
                          .arg(change.voiceFromMs)
                          .arg(pressedMs)
                          .arg(markMs);
    }
    const int medianMs = median(errors);
    qInfo("%lld turn changes: median error %d ms (%d ms from the new voice), %lld beyond %d ms",
          qlonglong(errors.size()), medianMs, median(fromVoice), qlonglong(misses.size()), goalMs);
    QVERIFY2(medianMs <= goalMs, qPrintable(misses.join(QStringLiteral("; "))));
    QVERIFY2(endsNear * 10 >= conversation.turnChanges.size() * 9, qPrintable(endMisses.join(QStringLiteral("; "))));
}

QTEST_GUILESS_MAIN(TurnChangesTest)
#include "test_turn_changes.moc"
