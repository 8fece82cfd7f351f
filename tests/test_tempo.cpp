// Slower and faster playback on the real engine keeps the pitch: a 1 kHz tone played at 80 % is still
// 1 kHz, and lasts 1 / 0.8 as long.
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>
#include <cmath>

#include "playback/MpvEngine.h"
#include "support/Recordings.h"

namespace {
constexpr int rate = Recordings::sampleRate;
constexpr double toneSeconds = 4.0;

QByteArray toneWav(double frequency, double seconds)
{
    const qint64 count = qint64(seconds * rate);
    QByteArray samples;
    samples.reserve(count * 2);
    for (qint64 i = 0; i < count; ++i) {
        const auto value = qint16(std::lround(12000 * std::sin(2 * M_PI * frequency * double(i) / rate)));
        samples.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    // A plain 16-bit mono WAV header.
    QByteArray wav("RIFF");
    const auto put32 = [&wav](quint32 v) { for (int i = 0; i < 4; ++i) wav.append(char((v >> (8 * i)) & 0xff)); };
    const auto put16 = [&wav](quint16 v) { wav.append(char(v & 0xff)).append(char(v >> 8)); };
    put32(36 + quint32(samples.size()));
    wav.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    wav.append("data");
    put32(quint32(samples.size()));
    return wav + samples;
}

// The frequency of a steady tone from its rising zero crossings, over the middle of what was heard.
double frequencyOf(const QList<qint16> &samples)
{
    const qsizetype from = samples.size() / 4, to = samples.size() * 3 / 4;
    qsizetype first = -1, last = -1;
    int crossings = 0;
    for (qsizetype i = from + 1; i < to; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * double(rate) / double(last - first) : 0;
}
} // namespace

class TempoTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }
    void slowerKeepsThePitch();
};

void TempoTest::slowerKeepsThePitch()
{
    QTemporaryDir dir;
    Recordings recordings;
    const QString tone = recordings.write(QStringLiteral("ton.wav"), toneWav(1000, toneSeconds));
    const QString capture = dir.filePath(QStringLiteral("gehört.raw"));
    auto engine = std::make_unique<MpvEngine>(nullptr, MpvEngine::Options{
                                                           {"ao", "pcm"},
                                                           {"ao-pcm-file", QFile::encodeName(capture)},
                                                           {"ao-pcm-waveheader", "no"},
                                                           {"audio-format", "s16"},
                                                           {"audio-channels", "mono"},
                                                           {"audio-samplerate", QByteArray::number(rate)},
                                                           {"vo", "null"},
                                                       });
    engine->open(tone);
    engine->setSpeed(0.8);
    engine->play();
    // With the PCM output mpv plays as fast as it decodes; nothing but the end stops it.
    QVERIFY(QTest::qWaitFor(
        [&] { return engine->mode() == MediaEngine::Mode::Stopped && engine->position() > toneSeconds * 900; }, 30000));
    engine.reset(); // completes the capture file
    const QList<qint16> heard = Recordings::readRawPcm(capture);

    const double seconds = double(heard.size()) / rate;
    const double frequency = frequencyOf(heard);
    // mpv reports the end up to 0.4 s before the last sound has left the output, and the capture ends
    // there; at full speed it would be 4 s at most.
    QVERIFY2(seconds > toneSeconds / 0.8 - 0.5 && seconds < toneSeconds / 0.8 + 0.15, qPrintable(QString::number(seconds)));
    QVERIFY2(qAbs(frequency - 1000) <= 20, qPrintable(QStringLiteral("%1 Hz").arg(frequency)));
}

QTEST_MAIN(TempoTest)
#include "test_tempo.moc"
