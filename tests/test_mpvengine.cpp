// The libmpv engine against real recordings made at test time. Sound goes to mpv's null output (real time)
// or, where the test must hear what was played, to a raw PCM file that mpv writes as fast as it decodes.

#include "core/LocalPath.h"
#include "playback/LoudnessProfile.h"
#include "playback/MpvEngine.h"
#include "playback/Player.h"
#include "playback/PositionFollower.h"
#include "playback/RepetitionLoop.h"
#include "support/Recordings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <clocale>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using Mode = MediaEngine::Mode;

// QCOMPARE finds this overload through the argument's type and prints the names when modes differ.
// It frees the result with delete[], so each name must be a copy made by qstrdup.
char *toString(Mode mode)
{
    switch (mode) {
    case Mode::NotOpen:
        return qstrdup("NotOpen");
    case Mode::Stopped:
        return qstrdup("Stopped");
    case Mode::Playing:
        return qstrdup("Playing");
    case Mode::Paused:
        return qstrdup("Paused");
    }
    return qstrdup("?");
}

namespace {

// Long enough for the latest seek target, 2750 ms, to leave 250 ms of sound, more than an excerpt
// needs.
constexpr double recordingSeconds = 3;
constexpr qsizetype excerptSamples = 4096; // about 93 ms of what was heard first

// For tests that look at state and position only. The null output keeps real time, so positions
// grow as they would with a sound card, but none is needed.
std::unique_ptr<MpvEngine> silentEngine()
{
    return std::make_unique<MpvEngine>(nullptr, MpvEngine::Options{{"ao", "null"}, {"vo", "null"}});
}

// Everything played lands in capturePath as raw 16-bit mono samples at the recordings' rate, so that
// what was heard can be compared with the source sample by sample. The file is complete once the
// engine is destroyed.
std::unique_ptr<MpvEngine> capturingEngine(const QString &capturePath)
{
    // Format, channels and rate are fixed so that one 16-bit value in the file is one sample of
    // the source. A WAV header would stand before the samples and shift every offset.
    return std::make_unique<MpvEngine>(nullptr, MpvEngine::Options{
                                                    {"ao", "pcm"},
                                                    {"ao-pcm-file", QFile::encodeName(capturePath)},
                                                    {"ao-pcm-waveheader", "no"},
                                                    {"audio-format", "s16"},
                                                    {"audio-channels", "mono"},
                                                    {"audio-samplerate", QByteArray::number(Recordings::sampleRate)},
                                                    {"vo", "null"},
                                                });
}

// Plays on from where the engine stands to the end of the medium and returns what was heard. Destroys the
// engine, which completes the capture file.
QList<qint16> playToEnd(std::unique_ptr<MpvEngine> &engine, const QString &capturePath)
{
    const int from = engine->position();
    engine->play();
    // Nothing but the end stops it; with the PCM output mpv plays as fast as it decodes.
    if (!QTest::qWaitFor([&] { return engine->mode() == Mode::Stopped && engine->position() > from + 100; }, 30000))
        return {};
    engine.reset();
    return Recordings::readRawPcm(capturePath);
}

// The message of the PlaybackError that the operation throws, or an empty string when it succeeds.
QString failureOf(const std::function<void()> &operation)
{
    // Only PlaybackError is turned into a message. Any other exception passes through and fails
    // the test.
    try {
        operation();
    } catch (const PlaybackError &error) {
        return error.message();
    }
    return {};
}

} // namespace

class TestMpvEngine : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this once before the first test, and so before any engine is created.
    void initTestCase();

    void refusesBadSetup();
    void opensAtStartWithLength_data();
    void opensAtStartWithLength();
    void opensNamesAsLocalFiles_data();
    void opensNamesAsLocalFiles();
    void playsNameThatIsNotUtf8_data();
    void playsNameThatIsNotUtf8();
    void refusesWithReason_data();
    void refusesWithReason();
    void namesTheErrorCode_data();
    void namesTheErrorCode();
    void failsWithoutMedium();
    void opensInBackground();

    void playsFromSeekTargetExactly_data();
    void playsFromSeekTargetExactly();
    void ignoresSeekOutsideMedium_data();
    void ignoresSeekOutsideMedium();

    void holdsNothingButTheRecording();

    void modeFollowsTransport();
    void playAtEndPlaysNothing();
    void openWhilePlayingStandsAtStart();
    void lastStretchRepeatsAtTheEnd();
    void tempoChangeGoesOnWhereItWasHeard_data();
    void tempoChangeGoesOnWhereItWasHeard();

private:
    QString recording(const QString &format);

    Recordings m_recordings;
};

void TestMpvEngine::initTestCase()
{
    // libmpv refuses to start unless numbers are formatted the C way; QCoreApplication set the user's locale.
    std::setlocale(LC_NUMERIC, "C");
}

// Returns the path of a three-second recording in the given format, or an empty string after
// printing the reason. A QVERIFY in here could not end the calling test, so callers check for the
// empty path themselves.
QString TestMpvEngine::recording(const QString &format)
{
    const QString path = m_recordings.generate(format, recordingSeconds);
    if (path.isEmpty())
        qWarning("%s", qPrintable(m_recordings.error()));
    return path;
}

void TestMpvEngine::refusesBadSetup()
{
    // The constructor itself throws, so no engine ever exists. The message names the option as it
    // was given, with its value, and adds libmpv's error number.
    const QString failure = failureOf([] { MpvEngine engine(nullptr, {{"no-such-option", "1"}}); });
    QCOMPARE(failure,
             QStringLiteral("Die Wiedergabe-Einstellung „no-such-option=1“ wurde von libmpv abgelehnt (Fehler -5)"));
}

void TestMpvEngine::opensAtStartWithLength_data()
{
    QTest::addColumn<QString>("format");
    // Lossless formats must report 3000 ms to the millisecond. The lossy ones may differ a little:
    // for wma, 2940 to 3060 pass.
    QTest::addColumn<int>("toleranceMs");
    QTest::addRow("wav") << "wav" << 0;
    QTest::addRow("mp3") << "mp3" << 30;
    QTest::addRow("ogg") << "ogg" << 30;
    QTest::addRow("wma") << "wma" << 60;
    QTest::addRow("flac") << "flac" << 0;
}

void TestMpvEngine::opensAtStartWithLength()
{
    QFETCH(QString, format);
    QFETCH(int, toleranceMs);
    const QString path = recording(format);
    QVERIFY(!path.isEmpty());
    auto engine = silentEngine();
    // Connected before open() so that the signals sent during the call are counted.
    QSignalSpy changes(engine.get(), &MediaEngine::stateChanged);

    engine->open(path);

    // Nothing waits here: when open() returns, length, position and mode must already be valid.
    QVERIFY(engine->isOpen());
    QVERIFY2(qAbs(engine->length() - int(recordingSeconds * 1000)) <= toleranceMs,
             qPrintable(QString::number(engine->length())));
    QCOMPARE(engine->position(), 0);
    QCOMPARE(engine->mode(), Mode::Stopped);
    QVERIFY(changes.count() > 0);
    QCOMPARE(engine->audioOutput(), QStringLiteral("null"));
}

void TestMpvEngine::opensNamesAsLocalFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("spaces and umlauts") << "Interview mit Jürgen Weiß 2.wav";
    // As a path this is the file "b" in a folder "a:", but mpv would read it as an address with a
    // protocol. "-" would likewise mean standard input to mpv.
    QTest::addRow("looks like a URL") << "a://b";
    QTest::addRow("looks like an option") << "-x";
    QTest::addRow("standard input") << "-";
}

void TestMpvEngine::opensNamesAsLocalFiles()
{
    QFETCH(QString, name);
    const int lengthMs = 1000;
    const QString path = m_recordings.write(name, Recordings::wav(Recordings::sampleRate * lengthMs / 1000));
    QVERIFY2(!path.isEmpty(), qPrintable(m_recordings.error()));
    auto engine = silentEngine();

    // The name as given, relative to the current folder, as a file dialog never gives it.
    const QString previousFolder = QDir::currentPath();
    // The current folder belongs to the whole process. It is put back before any result is
    // checked, because a failing QCOMPARE leaves the function at once and later tests would run in
    // the wrong folder. failureOf() catches the refusal, so the restoring line is reached then
    // too.
    QVERIFY(QDir::setCurrent(m_recordings.path(QString())));
    const QString refusal = failureOf([&] { engine->open(name); });
    QDir::setCurrent(previousFolder);

    QCOMPARE(refusal, QString());
    QCOMPARE(engine->length(), lengthMs);
    QCOMPARE(engine->mode(), Mode::Stopped);
}

void TestMpvEngine::playsNameThatIsNotUtf8_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("minimumCorrelation");
    // Lossless sound must match the source almost perfectly, while mp3 coding alters the samples
    // and lowers the correlation even when all is well.
    QTest::addRow("wav") << "wav" << 0.999;
    QTest::addRow("mp3") << "mp3" << 0.8;
}

// Bytes that Qt would decode as U+FFFD: both mpv and the loudness analysis must get them as they are.
void TestMpvEngine::playsNameThatIsNotUtf8()
{
    QFETCH(QString, format);
    QFETCH(double, minimumCorrelation);
    const QString source = recording(format);
    QVERIFY(!source.isEmpty());
    // The bytes ff and fe never occur in UTF-8. The escape \xfe ends before "name" only because n
    // is no hexadecimal digit; a name starting with a to f would be swallowed by it.
    const QByteArray name = "bad\xff\xfename." + format.toLatin1();
    const QByteArray bytes = QFile::encodeName(m_recordings.path(QString())) + '/' + name;
    // A hard link gives the recording a second name without copying it. The name is passed as raw
    // bytes, since a QString would not carry them through Qt's own decoding. A link that already
    // exists will do.
    QVERIFY(::link(QFile::encodeName(source).constData(), bytes.constData()) == 0 || errno == EEXIST);
    const QString path = decodeLocalPath(bytes);
    const QString capture = m_recordings.path(QStringLiteral("heard-not-utf8-%1.raw").arg(format));

    auto engine = capturingEngine(capture);
    QCOMPARE(failureOf([&] { engine->open(path); }), QString());
    // For display, each of the two undecodable bytes becomes one U+FFFD. The path given to open()
    // has to keep the bytes themselves.
    QCOMPARE(engine->videoFrameSource()->title(), QStringLiteral("bad\uFFFD\uFFFDname.") + format);
    QVERIFY2(qAbs(engine->length() - int(recordingSeconds * 1000)) <= 60, qPrintable(QString::number(engine->length())));
    const QList<qint16> heard = playToEnd(engine, capture);
    QVERIFY2(heard.size() >= excerptSamples, qPrintable(QString::number(heard.size())));
    // The excerpt is expected at sample 0, the start of the recording. Sound from another place or
    // another file would not reach the correlation.
    const Recordings::Match match = Recordings::locate(heard.first(excerptSamples), 0, Recordings::sampleRate / 10);
    QVERIFY2(match.correlation >= minimumCorrelation, qPrintable(QString::number(match.correlation)));

    LoudnessProfile profile;
    QSignalSpy finished(&profile, &LoudnessProfile::finished);
    profile.analyse(path);
    QCOMPARE(profile.state(), LoudnessProfile::State::Analysing); // a regular file was found
    // The analysis goes on in the background, and wait() notices only signals sent from now on.
    // The state checked above shows that the end had not been reached yet.
    QVERIFY(finished.wait(60000));
    QCOMPARE(profile.state(), LoudnessProfile::State::Complete);
    QVERIFY2(qAbs(profile.durationMs() - int(recordingSeconds * 1000)) <= 60,
             qPrintable(QString::number(profile.durationMs())));
    // Encoding the profile's path must give back the very bytes of the link, so nothing was lost
    // between decoding and analysing.
    QCOMPARE(encodeLocalPath(profile.path()), bytes);
}

void TestMpvEngine::refusesWithReason_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::addRow("missing") << "missing" << "fehlt.mp3" << "Die Datei existiert nicht";
    QTest::addRow("folder") << "folder" << "Ordner.wav" << "Das ist ein Ordner, keine Datei";
    QTest::addRow("fifo") << "fifo" << "Pipe.wav"
                          << "Das ist keine gewöhnliche Datei, sondern zum Beispiel eine Pipe oder ein Gerät";
    QTest::addRow("unreadable") << "unreadable" << "gesperrt.wav" << "Keine Berechtigung, die Datei zu lesen";
    QTest::addRow("empty") << "empty" << "leer.mp3" << "Die Datei ist leer (0 Byte)";
    QTest::addRow("text named .mp3") << "text" << "Notizen.mp3" << "Das Dateiformat wurde nicht erkannt";
    QTest::addRow("garbage named .wav") << "garbage" << "kaputt.wav" << "Das Dateiformat wurde nicht erkannt";
    QTest::addRow("playlist naming a recording")
        << "playlist" << "Liste.m3u" << "Das Dateiformat wurde nicht erkannt";
    QTest::addRow("picture named .mp3") << "picture" << "Foto.mp3" << "Die Datei enthält weder Ton noch Video";
    QTest::addRow("raw H.264 stream") << "raw video" << "Strom.h264"
                                      << "Die Datei gibt keine Länge an (etwa ein roher Videostrom ohne Container): "
                                         "Darin lässt sich weder springen noch ein Abschnitt wiederholen";
}

void TestMpvEngine::refusesWithReason()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const QString good = recording("wav");
    QVERIFY(!good.isEmpty());
    const QString path = m_recordings.path(name);

    if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "unreadable") {
        QVERIFY(!m_recordings.write(name, Recordings::wav(1000)).isEmpty());
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        if (QFileInfo(path).isReadable())
            QSKIP("This user may read any file (root)");
    } else if (kind == "empty") {
        QVERIFY(!m_recordings.write(name, QByteArray()).isEmpty());
    } else if (kind == "text") {
        const QByteArray text = QByteArray("Das ist kein Ton, sondern eine Notiz.\n").repeated(50);
        QVERIFY(!m_recordings.write(name, text).isEmpty());
    } else if (kind == "garbage") {
        QByteArray bytes;
        for (qint64 i = 0; i < 32768; ++i)
            bytes.append(char(Recordings::sample(i) & 0xff));
        QVERIFY(!m_recordings.write(name, bytes).isEmpty());
    } else if (kind == "playlist") {
        QVERIFY(!m_recordings.write(name, "#EXTM3U\n" + QFile::encodeName(good) + "\n").isEmpty());
    } else if (kind == "picture") {
        QVERIFY2(!m_recordings.picture(name).isEmpty(), qPrintable(m_recordings.error()));
    } else if (kind == "raw video") {
        const QString stream = m_recordings.video(QStringLiteral("h264"), 3);
        QVERIFY2(!stream.isEmpty(), qPrintable(m_recordings.error()));
        QVERIFY(QFile::copy(stream, path));
    }
    auto engine = silentEngine();
    engine->open(good);

    const QString message = QStringLiteral("„%1“ kann nicht geöffnet werden: %2").arg(name, reason);
    QCOMPARE(failureOf([&] { engine->open(path); }), message);
    QVERIFY(!engine->isOpen());
    QCOMPARE(engine->mode(), Mode::NotOpen);

    // Opened in the background, the same refusal: at once where the file never reaches mpv, else reported.
    engine->open(good);
    QSignalSpy finished(engine.get(), &MediaEngine::openFinished);
    const QString atOnce = failureOf([&] { engine->startOpening(path); });
    if (atOnce.isEmpty()) {
        QVERIFY(finished.count() == 1 || finished.wait(30000));
        QCOMPARE(finished.takeFirst().at(0).toString(), message);
    } else {
        QCOMPARE(atOnce, message);
        QCOMPARE(finished.count(), 0);
    }
    QVERIFY(!engine->isOpening());
    QVERIFY(!engine->isOpen());

    // The engine is not left in a bad state by the refusal.
    engine->open(good);
    engine->play();
    QTRY_COMPARE_WITH_TIMEOUT(engine->mode(), Mode::Playing, 30000);
}

// The program's open: it returns before the file is loaded, and the events tell the end. Another open
// meanwhile ends the first one unreported.
void TestMpvEngine::opensInBackground()
{
    const QString first = recording("mp3");
    const QString second = recording("wav");
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    auto engine = silentEngine();
    QSignalSpy finished(engine.get(), &MediaEngine::openFinished);

    engine->startOpening(first);
    QVERIFY(engine->isOpening());
    QVERIFY(!engine->isOpen());
    engine->startOpening(second);
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), QString());
    QVERIFY(!engine->isOpening());
    QVERIFY(engine->isOpen());
    QCOMPARE(engine->videoFrameSource()->title(), QFileInfo(second).fileName());
    QCOMPARE(engine->position(), 0);
    QCOMPARE(engine->mode(), Mode::Stopped);
    QVERIFY(qAbs(engine->length() - int(recordingSeconds * 1000)) <= 60);
    // Nothing of the first is reported later.
    QVERIFY(!finished.wait(500));

    engine->startOpening(first);
    engine->close();
    QVERIFY(!engine->isOpening());
    QVERIFY(!finished.wait(500));
    QVERIFY(!engine->isOpen());
}

void TestMpvEngine::namesTheErrorCode_data()
{
    QTest::addColumn<int>("mpvError");
    QTest::addColumn<QString>("message");
    // Errors about the medium name the file and a reason. The codes in the last three rows give
    // one general text without the file name, and so does a number that libmpv may add later.
    const QString refused = QStringLiteral("„x.wma“ kann nicht geöffnet werden: ");
    QTest::addRow("unknown format") << -17 << refused + "Das Dateiformat wurde nicht erkannt";
    QTest::addRow("nothing to play") << -16 << refused + "Die Datei enthält nichts, was sich abspielen lässt";
    QTest::addRow("loading failed") << -13 << refused + "Die Datei konnte nicht gelesen werden";
    QTest::addRow("no audio device") << -14 << refused + "Die Tonausgabe konnte nicht gestartet werden";
    QTest::addRow("generic") << -20 << "Unbekannter Fehler-Code";
    QTest::addRow("property error") << -11 << "Unbekannter Fehler-Code";
    QTest::addRow("newer than this program") << -99 << "Unbekannter Fehler-Code";
}

void TestMpvEngine::namesTheErrorCode()
{
    QFETCH(int, mpvError);
    QFETCH(QString, message);
    // refusal() is static and needs no engine, so codes that are hard to provoke with real files
    // can be tested too.
    QCOMPARE(MpvEngine::refusal("x.wma", mpvError).message(), message);
}

void TestMpvEngine::failsWithoutMedium()
{
    const QString good = recording("wav");
    QVERIFY(!good.isEmpty());
    // The player guards the engine: the operations that need a medium fail there, before the engine.
    Player player(silentEngine());
    MediaEngine &engine = player.engine();
    const QString noMedium = QStringLiteral("Kein MCI-Gerät geöffnet");
    const auto checkClosed = [&] {
        QVERIFY(!engine.isOpen());
        QCOMPARE(engine.mode(), Mode::NotOpen);
        QCOMPARE(engine.position(), 0);
        QCOMPARE(failureOf([&] { player.length(); }), noMedium);
        QCOMPARE(failureOf([&] { player.seek(0); }), noMedium);
        QCOMPARE(failureOf([&] { player.play(); }), noMedium);
        // Asked directly, the engine stands still and reports nothing.
        QCOMPARE(engine.length(), 0);
        engine.seek(0);
        engine.play();
        QCOMPARE(engine.mode(), Mode::NotOpen);
        // Close, Pause and Stop never fail.
        player.close();
        player.pause();
        player.stop();
    };

    checkClosed();
    if (QTest::currentTestFailed())
        return;
    player.open(good);
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(engine.mode(), Mode::Playing, 30000);
    player.close();
    checkClosed();
}

void TestMpvEngine::playsFromSeekTargetExactly_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("targetMs");
    // How far the first sample heard may lie from the target, and how far the count of samples may
    // be off. At 44100 samples a second, 132 samples are 3 ms.
    QTest::addColumn<int>("toleranceSamples");
    QTest::addColumn<double>("minimumCorrelation");
    QTest::addRow("wav 1234 ms") << "wav" << 1234 << 1 << 0.999;
    QTest::addRow("wav 2750 ms") << "wav" << 2750 << 1 << 0.999;
    // Lossy codecs: within 3 ms, and no garbage from a decoder started cold (it lowers the correlation).
    QTest::addRow("mp3 1234 ms") << "mp3" << 1234 << 132 << 0.8;
    QTest::addRow("mp3 2500 ms") << "mp3" << 2500 << 132 << 0.8;
    QTest::addRow("ogg 1234 ms") << "ogg" << 1234 << 132 << 0.8;
    QTest::addRow("ogg 2500 ms") << "ogg" << 2500 << 132 << 0.8;
}

void TestMpvEngine::playsFromSeekTargetExactly()
{
    QFETCH(QString, format);
    QFETCH(int, targetMs);
    QFETCH(int, toleranceSamples);
    QFETCH(double, minimumCorrelation);
    const QString path = recording(format);
    QVERIFY(!path.isEmpty());
    const QString capture = m_recordings.path(QStringLiteral("heard-%1-%2.raw").arg(format).arg(targetMs));

    auto engine = capturingEngine(capture);
    engine->open(path);
    engine->seek(targetMs);
    // The new position holds as soon as seek() returns, and the seek does not start playback.
    QCOMPARE(engine->position(), targetMs);
    QCOMPARE(engine->mode(), Mode::Stopped);
    const QList<qint16> heard = playToEnd(engine, capture);

    QVERIFY2(heard.size() >= excerptSamples, qPrintable(QString::number(heard.size())));
    const QList<qint16> excerpt = heard.first(excerptSamples);
    // Milliseconds to samples: at 44100 a second, 1234 ms give 54419, rounded down. The
    // multiplication is done in 64 bits, as int would overflow from about 48 s on.
    const qint64 expected = qint64(targetMs) * Recordings::sampleRate / 1000;
    const Recordings::Match match = Recordings::locate(excerpt, expected, Recordings::sampleRate / 10);
    const QString found = QStringLiteral("heard from sample %1 (expected %2), correlation %3")
                              .arg(match.offset)
                              .arg(expected)
                              .arg(match.correlation);
    QVERIFY2(match.correlation >= minimumCorrelation, qPrintable(found));
    QVERIFY2(qAbs(match.offset - expected) <= toleranceSamples, qPrintable(found));
    // Lossless sound must agree in every sample. The comparison starts at the offset that was
    // found, not at the expected one, because a shift of one sample is allowed.
    if (format == "wav")
        QCOMPARE(excerpt, Recordings::samples(match.offset, excerptSamples));
    // And it played on to the end.
    const qint64 rest = qint64(recordingSeconds * Recordings::sampleRate) - expected;
    // At 44100 a second the recording has 132300 samples. From 54419 on, 77881 must be heard:
    // fewer would mean a cut end, more would mean sound repeated or added.
    QVERIFY2(qAbs(heard.size() - rest) <= toleranceSamples, qPrintable(QString::number(heard.size())));
}

void TestMpvEngine::ignoresSeekOutsideMedium_data()
{
    // Negative values are the position itself, positive ones are counted from the end of the
    // medium.
    QTest::addColumn<int>("offsetFromMedium");
    // mpv itself would take a negative position as counted from the end.
    QTest::addRow("just below 0") << -1;
    QTest::addRow("2 s below 0") << -2000;
    QTest::addRow("just past the end") << 1;
    QTest::addRow("far past the end") << 60000;
}

void TestMpvEngine::ignoresSeekOutsideMedium()
{
    QFETCH(int, offsetFromMedium);
    const QString path = recording("wav");
    QVERIFY(!path.isEmpty());
    const QString capture = m_recordings.path(QStringLiteral("heard-after-%1.raw").arg(QTest::currentDataTag()));
    auto engine = capturingEngine(capture);
    engine->open(path);
    const int standing = 1500;
    engine->seek(standing);
    // With a length of 3000, the offset 1 gives 3001 and -2000 stays -2000. The engine's own
    // length is used so that "just past the end" is exact.
    const int outside = offsetFromMedium < 0 ? offsetFromMedium : engine->length() + offsetFromMedium;

    engine->seek(outside);

    // The seek is dropped, neither clamped to 0 or the end nor reported as an error, since an
    // exception would fail the test here.
    QCOMPARE(engine->position(), standing);
    QCOMPARE(engine->mode(), Mode::Stopped);
    // Play goes on from where it stood.
    const QList<qint16> heard = playToEnd(engine, capture);
    QVERIFY2(heard.size() >= excerptSamples, qPrintable(QString::number(heard.size())));
    // The sound must start at the sample for 1500 ms. This catches an engine that reports the old
    // position while mpv itself has moved.
    const qint64 expected = qint64(standing) * Recordings::sampleRate / 1000;
    const Recordings::Match match =
        Recordings::locate(heard.first(excerptSamples), expected, Recordings::sampleRate / 10);
    QVERIFY2(match.correlation > 0.999 && qAbs(match.offset - expected) <= 1,
             qPrintable(QString::number(match.offset)));
}

namespace {

// The files, not pipes, sockets or devices, that the process holds open.
QStringList filesHeld()
{
    QStringList held;
    // Linux lists a process's open descriptors here as links. System is needed besides Files so
    // that links to pipes and sockets, or without a reachable target, are not left to chance.
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        const QString target = fd.symLinkTarget();
        // symLinkTarget() makes targets absolute, so one like "pipe:[123]" comes out below /proc
        // and is dropped with the rest there. A file deleted while still open stays in the list,
        // its target ending in " (deleted)", so a hidden cache file would show.
        if (target.startsWith(QLatin1Char('/')) && !target.startsWith(QStringLiteral("/dev/"))
            && !target.startsWith(QStringLiteral("/proc/")))
            held.append(target);
    }
    // Descriptor numbers decide the order of the listing and may change between calls. Sorted
    // lists can be compared directly.
    held.sort();
    return held;
}

} // namespace

// While a compressed file plays and jumps, the engine holds that file and nothing else: no cache file of
// its own, nothing next to the recording. Afterwards it holds nothing.
void TestMpvEngine::holdsNothingButTheRecording()
{
    const QString path = recording(QStringLiteral("mp3"));
    QVERIFY(!path.isEmpty());
    auto engine = silentEngine();
    const QStringList before = filesHeld();
    engine->open(path);
    engine->play();
    engine->seek(1500);
    engine->play();
    QTRY_VERIFY_WITH_TIMEOUT(engine->position() > 1700, 30000);
    engine->seek(200);
    QStringList added = filesHeld();
    for (const QString &file : before)
        added.removeOne(file);
    QCOMPARE(added, QStringList{QFileInfo(path).canonicalFilePath()});
    engine->close();
    engine.reset();
    QCOMPARE(filesHeld(), before);
}

void TestMpvEngine::modeFollowsTransport()
{
    const QString path = recording("wav");
    QVERIFY(!path.isEmpty());
    auto engine = silentEngine();
    engine->open(path);

    engine->play();
    QTRY_COMPARE_WITH_TIMEOUT(engine->mode(), Mode::Playing, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(engine->position() > 200, 30000);

    engine->pause();
    QCOMPARE(engine->mode(), Mode::Paused);
    const int pausedAt = engine->position();
    QVERIFY(pausedAt > 200);

    engine->play();
    QTRY_COMPARE_WITH_TIMEOUT(engine->mode(), Mode::Playing, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(engine->position() > pausedAt + 100, 30000);

    // A jump while playing stops there.
    engine->seek(500);
    QCOMPARE(engine->mode(), Mode::Stopped);
    QCOMPARE(engine->position(), 500);

    engine->play();
    QTRY_COMPARE_WITH_TIMEOUT(engine->mode(), Mode::Playing, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(engine->position() > 600, 30000);

    engine->stop();
    QCOMPARE(engine->mode(), Mode::Stopped);
    QVERIFY(engine->position() > 600);
}

void TestMpvEngine::playAtEndPlaysNothing()
{
    const QString path = recording("wav");
    QVERIFY(!path.isEmpty());
    auto engine = silentEngine();
    engine->open(path);
    const int length = engine->length();
    engine->seek(length - 1500);
    QSignalSpy changes(engine.get(), &MediaEngine::stateChanged);

    engine->play();
    QTRY_COMPARE_WITH_TIMEOUT(engine->mode(), Mode::Playing, 30000);
    changes.clear();
    QTRY_COMPARE_WITH_TIMEOUT(engine->mode(), Mode::Stopped, 30000);
    // The end was noticed by mpv, not by a call of ours.
    QVERIFY(changes.count() > 0);
    QVERIFY(engine->isOpen());
    // From the moment it stops it stands at the end, not where mpv was last asked while it played.
    QVERIFY2(engine->position() >= length - 250, qPrintable(QStringLiteral("%1 of %2").arg(engine->position()).arg(length)));

    // Neither rewinds nor plays: watched for a while, since nothing is expected to happen.
    engine->play();
    const bool playedOrRewound = QTest::qWaitFor(
        [&] { return engine->mode() == Mode::Playing || engine->position() < length - 500; }, 500);
    QVERIFY(!playedOrRewound);
    QVERIFY(engine->isOpen());
}

void TestMpvEngine::openWhilePlayingStandsAtStart()
{
    const QString first = recording("wav");
    const QString second = recording("mp3");
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    auto engine = silentEngine();
    engine->open(first);
    engine->play();
    QTRY_VERIFY_WITH_TIMEOUT(engine->position() > 200, 30000);

    engine->open(second);

    QCOMPARE(engine->mode(), Mode::Stopped);
    QCOMPARE(engine->position(), 0);
    QVERIFY(qAbs(engine->length() - int(recordingSeconds * 1000)) <= 30);
}

// The loop start a second before the end: the repeat timer plays the last stretch again and again after
// playback has stood at the end, until Stop.
void TestMpvEngine::lastStretchRepeatsAtTheEnd()
{
    const QString path = recording("wav");
    QVERIFY(!path.isEmpty());
    Player player(silentEngine());
    PositionFollower follower(player);
    RepetitionLoop loop(player, follower);
    player.open(path);
    loop.setDurationSeconds(2);
    const int loopStart = player.length() - 1000;
    loop.jumpTo(loopStart);
    for (int round = 0; round < 3; ++round) {
        QTRY_VERIFY_WITH_TIMEOUT(player.ranToEnd(), 30000);
        QCOMPARE(player.mode(), Mode::Stopped);
        QTRY_COMPARE_WITH_TIMEOUT(player.mode(), Mode::Playing, 30000); // the next tick
        QVERIFY2(player.position() >= loopStart && player.position() < loopStart + 900,
                 qPrintable(QString::number(player.position())));
    }
    QTRY_VERIFY_WITH_TIMEOUT(player.ranToEnd(), 30000);
    player.stop();
    QVERIFY(!player.ranToEnd());
    // Nothing is expected to happen: watched for longer than a period.
    QVERIFY(!QTest::qWaitFor([&] { return player.mode() == Mode::Playing; }, 2500));
}

void TestMpvEngine::tempoChangeGoesOnWhereItWasHeard_data()
{
    QTest::addColumn<double>("speed");
    for (const double speed : {0.5, 0.8, 1.2, 2.0})
        QTest::addRow("%d %%", int(speed * 100)) << speed;
}

// The sound queued at the old tempo is dropped at the place being heard: playback goes on from there,
// neither back (heard twice) nor ahead (skipped). mpv's null output stands in for a device with half a
// second of buffer, which makes a wrong place far off. Time only moves playback on: a place before the one
// heard just before the change is a jump back whatever the machine's speed, and ahead it can at most have
// moved on by the time passed.
void TestMpvEngine::tempoChangeGoesOnWhereItWasHeard()
{
    QFETCH(double, speed);
    const QString path = m_recordings.generate(QStringLiteral("wav"), 10);
    QVERIFY2(!path.isEmpty(), qPrintable(m_recordings.error()));
    MpvEngine engine(nullptr, {{"ao", "null"}, {"vo", "null"}, {"ao-null-buffer", "0.5"}});
    engine.open(path);
    engine.play();
    QTRY_VERIFY_WITH_TIMEOUT(engine.mode() == Mode::Playing && engine.position() > 1500, 30000);

    QElapsedTimer sinceChange;
    const int before = engine.position();
    sinceChange.start();
    engine.setSpeed(speed);
    const int wentOn = engine.position();
    const qint64 passedMs = sinceChange.elapsed();
    const QString found = QStringLiteral("heard %1 ms before the change, on from %2 ms, %3 ms later")
                              .arg(before)
                              .arg(wentOn)
                              .arg(passedMs);
    QVERIFY2(wentOn >= before - 10, qPrintable(found));
    QVERIFY2(wentOn <= before + 10 + passedMs, qPrintable(found));
    // And it plays on from there at the new tempo.
    QTRY_VERIFY_WITH_TIMEOUT(engine.mode() == Mode::Playing && engine.position() > wentOn + 200, 30000);
    QVERIFY2(engine.position() <= wentOn + 10 + speed * double(sinceChange.elapsed()), qPrintable(found));
}

// Runs with a QCoreApplication and so needs no display; the waits and signal spies still get their
// event loop.
QTEST_GUILESS_MAIN(TestMpvEngine)
#include "test_mpvengine.moc"
