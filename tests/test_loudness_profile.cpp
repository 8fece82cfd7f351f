// The loudness profile of real recordings made at test time: a tone broken by silences of known places,
// in several formats; cancelling when another file starts; files that cannot be decoded.

#include "playback/LoudnessProfile.h"
#include "playback/MpvEngine.h"
#include "playback/PauseFinder.h"
#include "support/Recordings.h"
#include "support/TonePattern.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QSignalSpy>
#include <QTest>

#include <clocale>
#include <cmath>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr int rate = TonePattern::sampleRate;

// Converts a recording with ffmpeg. The encoder's arguments stand between input and target because
// ffmpeg applies options to the file named after them. On failure it prints ffmpeg's output and
// returns false.
bool encode(const QString &source, const QString &target, const QStringList &encoder)
{
    QProcess ffmpeg;
    // Error text arrives on the same channel as normal output, so the single readAll below catches
    // it.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral(HEARBACK_FFMPEG),
                 QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", source} + encoder
                     + QStringList{target});
    // waitForFinished also returns false when the program could not be started; exit status and
    // code mean something after it has succeeded.
    const bool done = ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit
        && ffmpeg.exitCode() == 0;
    if (!done)
        qWarning() << "ffmpeg failed:" << ffmpeg.readAll();
    return done;
}

// Waits until the profile's analysis has ended.
bool waitFinished(LoudnessProfile &profile)
{
    // An analysis that has already ended will not emit finished again, and a spy set up now would
    // wait the full 60 seconds. The state is therefore asked first.
    if (profile.state() == LoudnessProfile::State::Complete || profile.state() == LoudnessProfile::State::Unavailable)
        return true;
    QSignalSpy finished(&profile, &LoudnessProfile::finished);
    return finished.wait(60000);
}

// The span borrows the list's memory without copying it. It must not be kept longer than the list,
// so the tests build it right in the call that uses it.
std::span<const qint16> view(const QList<qint16> &levels)
{
    return {levels.constData(), size_t(levels.size())};
}

} // namespace

class LoudnessProfileTest : public QObject {
    Q_OBJECT
private slots:
    // Writes the pattern that nearly all tests here read or encode, so it has to exist before the
    // first of them.
    void initTestCase()
    {
        std::setlocale(LC_NUMERIC, "C"); // for libmpv
        QVERIFY(m_recordings.write("pattern.wav", TonePattern::wav()) != QString());
    }

    // Runs after each test and data row. The worker counts are shared by all profiles, so a worker
    // still running would spoil the counts in the next test.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(LoudnessProfile::runningWorkers(), 0, 30000); }

    // Two lossless formats and three lossy ones. The lossy codecs add delay and padding, which
    // would shift the pauses if the profile did not take them into account.
    void pausesWhereTheyWerePut_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("encoder");
        QTest::addRow("wav") << "wav" << QStringList();
        QTest::addRow("mp3") << "mp3" << QStringList{"-c:a", "libmp3lame", "-b:a", "128k"};
        QTest::addRow("ogg") << "ogg" << QStringList{"-c:a", "libvorbis", "-q:a", "5"};
        QTest::addRow("m4a") << "m4a" << QStringList{"-c:a", "aac", "-b:a", "128k"};
        QTest::addRow("flac") << "flac" << QStringList{"-c:a", "flac"};
    }

    void pausesWhereTheyWerePut()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, encoder);
        QString path = m_recordings.path("pattern.wav");
        // The pattern is already a WAV file, so that row needs no encoding.
        if (format != "wav") {
            path = m_recordings.path("pattern." + format);
            QVERIFY(encode(m_recordings.path("pattern.wav"), path, encoder));
        }

        LoudnessProfile profile;
        QSignalSpy progressed(&profile, &LoudnessProfile::progressed);
        profile.analyse(path);
        // Results arrive through the event loop, which has not run since analyse(), so the state
        // cannot be anything further yet.
        QCOMPARE(profile.state(), LoudnessProfile::State::Analysing);
        QVERIFY(waitFinished(profile));
        QCOMPARE(profile.state(), LoudnessProfile::State::Complete);
        QVERIFY(!progressed.isEmpty());
        // The last progress report and the profile itself must agree on how far the analysis came.
        QCOMPARE(progressed.last().at(0).toInt(), profile.analysedMs());
        // Encoders may pad the end by a frame or two.
        QVERIFY2(qAbs(profile.durationMs() - TonePattern::totalMs()) <= 60, qPrintable(QString::number(profile.durationMs())));

        const std::optional<double> speech = PauseFinder::speechLevel(view(profile.levels()), 0, TonePattern::totalMs());
        QVERIFY(speech);
        // The effective level of a sine is its amplitude divided by the square root of 2, in
        // decibels. An amplitude of 0.5, for example, gives 0.354 or about -9 dB. One decibel of
        // deviation is allowed.
        QVERIFY2(qAbs(*speech - 20 * std::log10(TonePattern::amplitude / std::sqrt(2.0))) < 1.0,
                 qPrintable(QString::number(*speech)));
        // The threshold hangs on the speech level just measured, not on a fixed value, so a wrong
        // speech level would spoil the pauses too.
        const QList<PauseFinder::Pause> found =
            PauseFinder::pauses(view(profile.levels()), *speech - PauseFinder::depthDb, 100);
        const QList<TonePattern::Span> expected = TonePattern::silences();
        // The counts must match first, as the loop below pairs found and expected pauses by index.
        QCOMPARE(found.size(), expected.size());
        for (qsizetype i = 0; i < found.size(); ++i) {
            const auto where = QStringLiteral("pause %1: found %2–%3 ms, put %4–%5 ms")
                                   .arg(i)
                                   .arg(found[i].startMs)
                                   .arg(found[i].endMs)
                                   .arg(expected[i].startMs)
                                   .arg(expected[i].endMs);
            QVERIFY2(qAbs(found[i].startMs - expected[i].startMs) <= 10, qPrintable(where));
            QVERIFY2(qAbs(found[i].endMs - expected[i].endMs) <= 10, qPrintable(where));
        }
    }

    // Starting another file stops the worker of the first, whether it had already delivered levels or not,
    // and nothing of the first file reaches the profile afterwards.
    void anotherFileCancelsTheRunningAnalysis_data()
    {
        QTest::addColumn<bool>("afterFirstLevels");
        QTest::addRow("at once") << false;
        QTest::addRow("after the first levels") << true;
    }

    void anotherFileCancelsTheRunningAnalysis()
    {
        QFETCH(bool, afterFirstLevels);
        const QString longFile = longRecording();
        QVERIFY(!longFile.isEmpty());
        const QString shortFile = m_recordings.path("pattern.wav");

        LoudnessProfile profile;
        QSignalSpy progressed(&profile, &LoudnessProfile::progressed);
        // The counter runs on through the whole program, so the test compares against its value
        // before the start.
        const int cancelledBefore = LoudnessProfile::cancelledWorkers();
        profile.analyse(longFile);
        if (afterFirstLevels) {
            // Waiting for a first report makes sure that the worker is in the middle of its file
            // when the next one starts.
            QVERIFY(progressed.wait(30000));
            QCOMPARE(profile.state(), LoudnessProfile::State::Analysing);
            QVERIFY(profile.analysedMs() > 0);
        }

        // Reports of the first file that came in properly are forgotten here. Whatever the spy
        // holds afterwards has to belong to the second file.
        progressed.clear();
        QSignalSpy reset(&profile, &LoudnessProfile::reset);
        profile.analyse(shortFile);
        // Checked before any event is processed: the reset is emitted within analyse() itself, and
        // the old levels are gone when it returns.
        QCOMPARE(reset.size(), 1);
        QCOMPARE(profile.analysedMs(), 0);
        QVERIFY(waitFinished(profile));
        QCOMPARE(profile.state(), LoudnessProfile::State::Complete);
        QCOMPARE(profile.path(), shortFile);
        // The first file lasts half an hour, so a report of it that slipped through could lie far
        // beyond the end of the short pattern.
        for (const QList<QVariant> &arguments : std::as_const(progressed))
            QVERIFY(arguments.at(0).toInt() <= TonePattern::totalMs() + 10);
        QVERIFY(qAbs(profile.analysedMs() - TonePattern::totalMs()) <= 10);
        // Exactly one more: the first worker was cancelled, the second ran to its end. The count
        // may lag behind the call, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(LoudnessProfile::cancelledWorkers(), cancelledBefore + 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(LoudnessProfile::runningWorkers(), 0, 30000);
    }

    // The first file's worker has finished and its results wait in the event queue when the next file
    // starts: they must not reach the profile of the next.
    void queuedResultsOfTheOldFileAreDropped()
    {
        const QString first = m_recordings.path("pattern.wav");
        QFile whole(first);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        // 44 bytes of header and two seconds of samples at two bytes each. The length differs from
        // the whole pattern, so the final check can tell the two files' results apart.
        const QString second = m_recordings.write("two-seconds.wav", whole.readAll().left(44 + 2 * rate * 2));

        LoudnessProfile profile;
        QSignalSpy finished(&profile, &LoudnessProfile::finished);
        profile.analyse(first);
        // No events are processed meanwhile, so the worker's signals stay queued.
        QDeadlineTimer deadline(30000);
        // Waits without an event loop; an ordinary wait would deliver the very signals that have
        // to stay queued. The deadline turns a hanging worker into a failed check.
        while (LoudnessProfile::runningWorkers() > 0 && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        QCOMPARE(LoudnessProfile::runningWorkers(), 0);
        profile.analyse(second);
        // This wait runs the event loop and so delivers both the first file's queued results and
        // those of the second.
        QVERIFY(finished.wait(30000));
        // A second signal, or a length other than 2000 ms, would mean that the first file's
        // results got through.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(profile.state(), LoudnessProfile::State::Complete);
        QCOMPARE(profile.analysedMs(), 2000);
    }

    void deletingStopsTheWorker()
    {
        const QString longFile = longRecording();
        QVERIFY(!longFile.isEmpty());
        auto profile = std::make_unique<LoudnessProfile>();
        profile->analyse(longFile);
        // The worker counts as running as soon as analyse() returns. The half-hour recording keeps
        // it from being finished already.
        QCOMPARE(LoudnessProfile::runningWorkers(), 1);
        profile.reset();
        // Checked without waiting: the destructor may return only when the worker has ended, since
        // nothing is left to receive its results.
        QCOMPARE(LoudnessProfile::runningWorkers(), 0);
    }

    void clearStopsTheWorker()
    {
        LoudnessProfile profile;
        QSignalSpy finished(&profile, &LoudnessProfile::finished);
        const int cancelledBefore = LoudnessProfile::cancelledWorkers();
        profile.analyse(longRecording());
        profile.clear();
        QCOMPARE(profile.state(), LoudnessProfile::State::Empty);
        // Unlike deletion, clear() is not required to wait for the worker, so its end is given
        // time here.
        QTRY_COMPARE_WITH_TIMEOUT(LoudnessProfile::runningWorkers(), 0, 30000);
        QCOMPARE(LoudnessProfile::cancelledWorkers(), cancelledBefore + 1);
        // Delivers anything the worker may still have queued. Without this, a stray finished
        // signal would go unnoticed and the next check would prove nothing.
        QCoreApplication::processEvents();
        QCOMPARE(finished.size(), 0);
        QVERIFY(profile.levels().isEmpty());
    }

    void undecodableFilesHaveNoProfile_data()
    {
        QTest::addColumn<QString>("path");
        // The MP3 may be there from the format test. When this test is run alone it is not, and is
        // encoded here.
        const QByteArray mp3 = [this] {
            const QString path = m_recordings.path("pattern.mp3");
            if (!QFile::exists(path))
                encode(m_recordings.path("pattern.wav"), path, {"-c:a", "libmp3lame"});
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY(!mp3.isEmpty());
        QTest::addRow("text") << m_recordings.write("notes.mp3", "Nur ein paar Worte, kein Klang.\n");
        QTest::addRow("empty") << m_recordings.write("empty.wav", {});
        QTest::addRow("wav cut in its header") << m_recordings.write("cut.wav", TonePattern::wav().left(30));
        QTest::addRow("mp3 cut after 100 bytes") << m_recordings.write("cut.mp3", mp3.left(100));
        // The noise comes from a formula, so the bytes are the same in every run and a failure can
        // be repeated. Byte 1, for example, is 7919 & 0xff = 239.
        QByteArray noise(64 * 1024, 0);
        for (qsizetype i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + (i >> 3) * 104729) & 0xff);
        QTest::addRow("random bytes") << m_recordings.write("noise.m4a", noise);
        // This and the next row name a recording that could be decoded. They must still have no
        // profile: a list is not to be followed to the file it names.
        QTest::addRow("playlist") << m_recordings.write("list.m3u", m_recordings.path("pattern.wav").toUtf8());
        QTest::addRow("concat list") << m_recordings.write(
            "list.ffconcat", "ffconcat version 1.0\nfile '" + m_recordings.path("pattern.wav").toUtf8() + "'\n");
        // The path is handed over without a file being written there.
        QTest::addRow("missing") << m_recordings.path("missing.wav");
        QTest::addRow("folder") << m_recordings.path("");
        const QString fifo = m_recordings.path("fifo.wav");
        // Nobody writes to this pipe, so a plain blocking open for reading would hang. The
        // analysis has to end as Unavailable all the same.
        QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QTest::addRow("fifo") << fifo;
    }

    void undecodableFilesHaveNoProfile()
    {
        QFETCH(QString, path);
        LoudnessProfile profile;
        profile.analyse(path);
        QVERIFY(waitFinished(profile));
        QCOMPARE(profile.state(), LoudnessProfile::State::Unavailable);
        QVERIFY(profile.levels().isEmpty());
        // A file that fails leaves nothing behind, neither levels nor a length.
        QCOMPARE(profile.analysedMs(), 0);
    }

    // A recording cut short plays up to the cut, and so its profile reaches that far.
    void fileCutShortHasTheProfileOfWhatIsThere()
    {
        QFile file(m_recordings.path("pattern.wav"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        // The header still states the length of the whole pattern, so the 2000 ms expected below
        // can come only from the samples really there.
        const QString cut = m_recordings.write("half.wav", whole.left(44 + 2 * rate * 2)); // 2 s of samples
        LoudnessProfile profile;
        profile.analyse(cut);
        QVERIFY(waitFinished(profile));
        QCOMPARE(profile.state(), LoudnessProfile::State::Complete);
        QCOMPARE(profile.analysedMs(), 2000);
    }

    // A video whose sound track begins 10 s after the picture, with 2 s of silence and then a tone: the
    // player hears the tone from 12 s on, and the profile puts it there too.
    void lateSoundIsWhereThePlayerHearsIt()
    {
        const QString video = m_recordings.path("spaeter-ton.mp4");
        // The offset of 10 s applies to the input after it, the sound. The volume filter mutes its
        // first two seconds, so the tone runs from 10 + 2 = 12 s to 14 s while the picture goes on
        // to 15 s.
        QVERIFY(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=15", "-itsoffset", "10",
                           "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=44100:duration=4,volume=enable='lt(t,2)':volume=0",
                           "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", video}));
        LoudnessProfile profile;
        profile.analyse(video);
        QVERIFY(waitFinished(profile));
        QCOMPARE(profile.state(), LoudnessProfile::State::Complete);
        // Where the profile puts the start of the tone, counted from the start of the video.
        const int drawnMs = toneOnsetMs(profile.levels(), LoudnessProfile::stepMs);

        // What the player plays from its position 11 s on, as fast as it decodes (the output holds sound only,
        // so it starts where the sound does: within the track here).
        const QString capture = m_recordings.path("spaeter-ton.raw");
        // At 1000 samples a second the index of a sample in the capture is its time in
        // milliseconds.
        auto engine = std::make_unique<MpvEngine>(nullptr, MpvEngine::Options{
                                                               {"ao", "pcm"},
                                                               {"ao-pcm-file", QFile::encodeName(capture)},
                                                               {"ao-pcm-waveheader", "no"},
                                                               {"audio-format", "s16"},
                                                               {"audio-channels", "mono"},
                                                               {"audio-samplerate", "1000"},
                                                               {"vo", "null"},
                                                           });
        engine->open(video);
        // 11 s lies within the sound track but still in its silence, so the capture starts at a
        // known time and contains the start of the tone.
        engine->seek(11000);
        engine->play();
        // Being stopped is not enough, as the player may be so before playback gets going. The
        // position past 14 s shows that the tone was played to its end.
        QVERIFY(QTest::qWaitFor([&] { return engine->mode() == MediaEngine::Mode::Stopped && engine->position() > 14000; }, 60000));
        // The player has to be gone before the capture is read, so that the file is complete.
        engine.reset();
        QFile heardFile(capture);
        QVERIFY(heardFile.open(QIODevice::ReadOnly));
        const QByteArray bytes = heardFile.readAll();
        const QList<qint16> heard(reinterpret_cast<const qint16 *>(bytes.constData()),
                                  reinterpret_cast<const qint16 *>(bytes.constData()) + bytes.size() / 2);
        // The tone should start about 1000 samples into the capture, which gives 11000 + 1000 =
        // 12000. If no tone is found, the -1 makes it 10999 and the next check fails.
        const int heardMs = 11000 + toneOnsetMs(heard, 1); // one sample a millisecond
        const QString found = QStringLiteral("drawn from %1 ms, heard from %2 ms of %3").arg(drawnMs).arg(heardMs).arg(heard.size());
        // First the player is held against the place the video was built with, then the profile
        // against the player. The second limit is tighter, since a user sees and hears the two
        // together.
        QVERIFY2(qAbs(heardMs - 12000) <= 50, qPrintable(found));
        QVERIFY2(qAbs(drawnMs - heardMs) <= 20, qPrintable(found));
    }

private:
    // Like encode(), but the caller supplies inputs and target as well, which sources generated by
    // ffmpeg need.
    static bool runFfmpeg(const QStringList &arguments)
    {
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start(QStringLiteral(HEARBACK_FFMPEG),
                     QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} + arguments);
        const bool done = ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
        if (!done)
            qWarning() << "ffmpeg failed:" << ffmpeg.readAll();
        return done;
    }

    // The first place, in ms, where the levels (tenths of a dB) or samples rise clearly above silence.
    static int toneOnsetMs(const QList<qint16> &values, int msPerValue)
    {
        // The step tells the two kinds of values apart, so this works as long as stepMs is not 1,
        // the step used for samples.
        const bool levels = msPerValue == LoudnessProfile::stepMs;
        for (qsizetype i = 0; i < values.size(); ++i) {
            // Both limits mean nearly the same loudness: -300 tenths are -30 dB, and 1000 of 32768
            // is about -30.3 dB. Samples swing both ways, hence the absolute value.
            if (levels ? values[i] > -300 : qAbs(values[i]) > 1000)
                return int(i) * msPerValue;
        }
        return -1;
    }

    // Half an hour of a tone as WAV: its analysis takes a few hundred ms, long enough to be interrupted.
    QString longRecording()
    {
        // Made once and then used again by the other tests, since the file is large: 1800 s at
        // 88200 bytes a second are nearly 159 MB.
        const QString path = m_recordings.path("long.wav");
        if (QFile::exists(path))
            return path;
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start(QStringLiteral(HEARBACK_FFMPEG),
                     {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "sine=frequency=440:sample_rate=44100:duration=1800", "-c:a", "pcm_s16le", path});
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
            // An empty path tells the caller that there is no recording.
            qWarning() << "ffmpeg failed:" << ffmpeg.readAll();
            return {};
        }
        return path;
    }

    // Holds the files for all tests of this class, which is why one test can use what another has
    // encoded.
    Recordings m_recordings;
};

// Neither the profile nor the player with its null video output needs a window here, so a core
// application is enough.
QTEST_GUILESS_MAIN(LoudnessProfileTest)
#include "test_loudness_profile.moc"
