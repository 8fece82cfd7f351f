// The libmpv engine's sound output: a surround recording mixed down without clipping, and a sound server
// that went away and came back heard again. The server is a PulseAudio daemon of the test's own.

#include "playback/MpvEngine.h"
#include "support/Recordings.h"
#include "support/WavFile.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cmath>
#include <memory>

namespace {

constexpr int sampleRate = 48000;

double decibels(int peak)
{
    return 20 * std::log10(peak / 32768.0);
}

// A PulseAudio daemon with a sink that plays to nowhere, reached through a socket in the test's folder and
// never through the user's own server. It can be killed and started again on the same socket.
class OwnSoundServer {
public:
    explicit OwnSoundServer(const QString &folder) : m_folder(folder) {}
    ~OwnSoundServer() { kill(); }

    QByteArray address() const { return QFile::encodeName(QStringLiteral("unix:") + socket()); }

    // Returns why it could not be started, or an empty string once it answers.
    QString start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
            return QStringLiteral("pulseaudio or pactl is not installed");
        m_server = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_folder);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder);
        m_server->setProcessEnvironment(environment);
        m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server->start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                                  QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                                  QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-level=error"),
                                  QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=nowhere"),
                                  QStringLiteral("-L"),
                                  QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket()});
        if (!m_server->waitForStarted(30000))
            return QStringLiteral("pulseaudio did not start: ") + m_server->errorString();
        if (!QTest::qWaitFor([this] { return answers() || m_server->state() == QProcess::NotRunning; }, 10000)
            || !answers())
            return QStringLiteral("pulseaudio did not answer at ") + socket();
        return {};
    }

    void kill()
    {
        if (!m_server)
            return;
        m_server->kill();
        m_server->waitForFinished(30000);
        m_server.reset();
    }

    // The playback streams of the given process on this server.
    int streamsOf(qint64 pid) const
    {
        const QString list = pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")});
        return list.count(QStringLiteral("application.process.id = \"%1\"").arg(pid));
    }

private:
    QString socket() const { return m_folder + QStringLiteral("/native"); }
    bool answers() const { return !pactl({QStringLiteral("info")}).isEmpty(); }

    // pactl's output, empty when it failed.
    QString pactl(const QStringList &arguments) const
    {
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromLocal8Bit(address()));
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral("pactl"), arguments);
        if (!client.waitForFinished(30000) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
            return {};
        return QString::fromUtf8(client.readAllStandardOutput());
    }

    QString m_folder;
    std::unique_ptr<QProcess> m_server;
};

// Points this process's PulseAudio clients at the server for as long as it lives; nothing is spawned.
class SoundServerChoice {
public:
    SoundServerChoice(const QByteArray &address, const QString &clientConfig)
    {
        qputenv("PULSE_SERVER", address);
        qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(clientConfig));
    }
    ~SoundServerChoice()
    {
        qunsetenv("PULSE_SERVER");
        qunsetenv("PULSE_CLIENTCONFIG");
    }
};

} // namespace

class SoundOutputTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void mixesDownWithoutClipping_data();
    void mixesDownWithoutClipping();

    void soundServerRestartIsHeardAgain_data();
    void soundServerRestartIsHeardAgain();

private:
    QTemporaryDir m_folder;
    Recordings m_recordings;
};

void SoundOutputTest::initTestCase()
{
    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    QVERIFY(m_folder.isValid());
}

void SoundOutputTest::mixesDownWithoutClipping_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<quint32>("speakerMask");
    QTest::addColumn<QByteArray>("heardAs");
    // Front, centre, LFE, back and side pairs: all eight in phase add up to three times full scale at -6 dBFS.
    QTest::addRow("7.1 to stereo") << 8 << quint32(0x63F) << QByteArray("stereo");
    QTest::addRow("7.1 to mono") << 8 << quint32(0x63F) << QByteArray("mono");
    QTest::addRow("stereo as it is") << 2 << quint32(0x3) << QByteArray("stereo");
}

void SoundOutputTest::mixesDownWithoutClipping()
{
    QFETCH(int, channels);
    QFETCH(quint32, speakerMask);
    QFETCH(QByteArray, heardAs);
    const QString source = m_recordings.write(QStringLiteral("sine-%1.wav").arg(channels),
                                              sineWav(channels, speakerMask, 0.5, 1.5, sampleRate));
    QVERIFY2(!source.isEmpty(), qPrintable(m_recordings.error()));
    const QString capture = m_folder.filePath(QStringLiteral("heard-%1-%2.raw").arg(channels).arg(heardAs));
    auto engine = std::make_unique<MpvEngine>(nullptr, MpvEngine::Options{
                                                           {"ao", "pcm"},
                                                           {"ao-pcm-file", QFile::encodeName(capture)},
                                                           {"ao-pcm-waveheader", "no"},
                                                           {"audio-format", "s16"},
                                                           {"audio-channels", heardAs},
                                                           {"vo", "null"},
                                                       });
    engine->open(source);
    engine->play();
    QTRY_COMPARE_WITH_TIMEOUT(engine->mode(), MediaEngine::Mode::Stopped, 30000);
    engine.reset(); // completes the capture

    const QList<qint16> heard = Recordings::readRawPcm(capture);
    QVERIFY(heard.size() >= sampleRate);
    int peak = 0;
    qsizetype clipped = 0;
    for (qint16 sample : heard) {
        peak = qMax(peak, qAbs(int(sample)));
        // Full scale, give or take the rounding of the conversion to 16 bits.
        if (qAbs(int(sample)) >= 32766)
            ++clipped;
    }
    const QByteArray level = QByteArray::number(decibels(peak), 'f', 1) + " dBFS, " + QByteArray::number(clipped)
                             + " clipped";
    QVERIFY2(clipped == 0, level.constData());
    // Speech stays well audible: no more than a few dB below the source's -6 dBFS.
    QVERIFY2(decibels(peak) > -12 && decibels(peak) < -3, level.constData());
}

void SoundOutputTest::soundServerRestartIsHeardAgain_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::addRow("on Play") << false;
    QTest::addRow("on opening again") << true;
}

void SoundOutputTest::soundServerRestartIsHeardAgain()
{
    QFETCH(bool, reopen);
    const QString folder = m_folder.filePath(QStringLiteral("sound-%1").arg(reopen));
    QVERIFY(QDir().mkpath(folder));
    const QString clientConfig = m_recordings.write(QStringLiteral("client.conf"), "autospawn = no\n");
    OwnSoundServer server(folder);
    if (const QString why = server.start(); !why.isEmpty())
        QSKIP(qPrintable(QStringLiteral("No sound server of the test's own: ") + why));
    const SoundServerChoice choice(server.address(), clientConfig);
    const QString recording = m_recordings.generate(QStringLiteral("wav"), 60);
    QVERIFY2(!recording.isEmpty(), qPrintable(m_recordings.error()));
    const qint64 pid = QCoreApplication::applicationPid();

    MpvEngine engine(nullptr, {{"ao", "pulse"}, {"vo", "null"}});
    QSignalSpy soundChanges(&engine, &MediaEngine::soundOutputChanged);
    engine.open(recording);
    engine.play();
    QTRY_COMPARE_WITH_TIMEOUT(server.streamsOf(pid), 1, 30000);
    QCOMPARE(engine.audioOutput(), QStringLiteral("pulse"));
    QVERIFY(engine.hasSoundOutput());

    server.kill();
    // mpv gives up on the dead server and plays on into its null output: said as no sound.
    QTRY_VERIFY_WITH_TIMEOUT(!engine.hasSoundOutput(), 30000);
    QCOMPARE(soundChanges.count(), 1);
    QVERIFY2(server.start().isEmpty(), "the sound server did not start again");

    if (reopen)
        engine.open(recording);
    engine.play();
    QTRY_COMPARE_WITH_TIMEOUT(server.streamsOf(pid), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(engine.hasSoundOutput(), 30000);
    QCOMPARE(engine.audioOutput(), QStringLiteral("pulse"));
    QCOMPARE(soundChanges.count(), 2);
    // Playback goes on through the server.
    const int from = engine.position();
    QTRY_VERIFY_WITH_TIMEOUT(engine.position() > from + 300, 30000);
    QCOMPARE(engine.mode(), MediaEngine::Mode::Playing);
}

QTEST_MAIN(SoundOutputTest)
#include "test_sound_output.moc"
