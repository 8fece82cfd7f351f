// A tempo change as heard: how long after MpvEngine::setSpeed() (what the tempo keys end in) the bench's
// sound server plays the first sound at the new tempo. Needs the sound server of bench/run.
// Usage: bench_tempo RECORDINGS_FOLDER [CHANGES_PER_TEMPO]
//
// The WAV recording holds the bench's signal sample for sample. At 100 % what the sink plays is an exact
// copy of it; the first sample that no longer continues the copy is where the old tempo ends (what follows
// is stretched, or silence and then stretched). That sample's time is taken from the monitor of the sink:
// parec delivers what the sink has played, and the earliest arrival of any piece, less the piece's length,
// ties sample numbers to the clock (the sink plays to nowhere at the pace of a sound card).
#include "support/Unattended.h"
#include "support/Measure.h"
#include "support/Signal.h"
#include "support/SoundServer.h"

#include "playback/MpvEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

constexpr int rate = Signal::sampleRate; // the recording's and the sink's

// What the sink plays, as it arrives, with the clock time of every piece.
class Monitor {
public:
    Monitor()
    {
        QObject::connect(&m_parec, &QProcess::readyReadStandardOutput, [this] {
            const qint64 now = nowNs();
            m_pending += m_parec.readAllStandardOutput();
            const qsizetype whole = m_pending.size() / 2 * 2;
            const std::vector<qint16> samples = samplesOf(m_pending.left(whole));
            m_pending.remove(0, whole);
            this->samples.insert(this->samples.end(), samples.begin(), samples.end());
            const qint64 firstSampleNs = now - qint64(this->samples.size()) * 1000000000 / rate;
            m_zeroNs = std::min(m_zeroNs, firstSampleNs);
        });
        m_parec.start(QStringLiteral("parec"),
                      {QStringLiteral("--device=%1.monitor").arg(qEnvironmentVariable("HEARBACK_BENCH_SINK")),
                       QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(rate),
                       QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=5")});
        m_parec.waitForStarted(5000);
    }
    ~Monitor()
    {
        m_parec.kill();
        m_parec.waitForFinished(5000);
    }
    // When sample n was played.
    qint64 playedNs(qint64 n) const { return m_zeroNs + n * 1000000000 / rate; }
    qint64 sampleAt(qint64 ns) const { return (ns - m_zeroNs) * rate / 1000000000; }

    std::vector<qint16> samples;

private:
    QProcess m_parec;
    QByteArray m_pending;
    qint64 m_zeroNs = std::numeric_limits<qint64>::max();
};

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Change {
    qint64 calledNs = 0;
    int positionMs = 0;   // the engine's position at the call
    double tempo = 1;
};

// Samples within this of the signal count as the same (the way through float and back).
bool same(qint16 a, qint16 b)
{
    return std::abs(int(a) - int(b)) <= 2;
}

struct Heard {
    bool found = false;
    double delayMs = 0;     // call to the first sound at the new tempo
    double silenceMs = 0;   // silence between the old tempo's last sound and the new one's first
    double tempo = 0;       // the new tempo as measured in the sound after it
    double clockMs = 0;     // what the monitor had playing at the call, less the engine's position then
};

Heard analyse(const Monitor &monitor, const Change &change)
{
    Heard heard;
    const std::vector<qint16> &played = monitor.samples;
    // Where the copy stood 0.3 s before the call.
    const qint64 before = monitor.sampleAt(change.calledNs) - rate * 3 / 10;
    if (before < 0 || before + rate * 2 > qint64(played.size()))
        return heard;
    const qint64 expected = qint64(change.positionMs) * rate / 1000 - rate * 3 / 10;
    // The source around the expected position, as the WAV holds it.
    const qint64 sourceFirst = std::max<qint64>(0, expected - rate);
    std::vector<qint16> source(size_t(rate * 4));
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = Signal::sample(sourceFirst + qint64(i));
    const Match match = locate(&played[size_t(before)], 2048, source, expected - sourceFirst, rate);
    if (match.offset < 0 || match.correlation < 0.99)
        return heard;
    qint64 n = before;
    const qint64 shift = match.offset + sourceFirst - before; // source index = n + shift while copying
    heard.clockMs = (monitor.sampleAt(change.calledNs) + shift) * 1000.0 / rate - change.positionMs;
    while (n < qint64(played.size()) && same(played[size_t(n)], Signal::sample(n + shift)))
        ++n;
    const qint64 oldEnd = n;
    while (n < qint64(played.size()) && played[size_t(n)] == 0)
        ++n;
    if (n + rate >= qint64(played.size()))
        return heard;
    heard.found = true;
    heard.delayMs = (monitor.playedNs(n) - change.calledNs) / 1e6;
    heard.silenceMs = (n - oldEnd) * 1000.0 / rate;
    // The tempo after it: where two excerpts 0.5 s apart come from.
    std::vector<qint16> later(size_t(rate * 3));
    const qint64 laterFirst = oldEnd + shift - rate / 2;
    for (size_t i = 0; i < later.size(); ++i)
        later[i] = Signal::sample(laterFirst + qint64(i));
    const qint64 a = n + rate / 5, b = a + rate / 2;
    if (b + 2048 < qint64(played.size())) {
        const Match first = locate(&played[size_t(a)], 2048, later, oldEnd + shift - laterFirst, rate * 3 / 2);
        const Match second = locate(&played[size_t(b)], 2048, later, oldEnd + shift - laterFirst, rate * 3 / 2);
        if (first.offset >= 0 && second.offset >= 0)
            heard.tempo = double(second.offset - first.offset) / (b - a);
    }
    return heard;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    endPastLimit("bench_tempo", 20);
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_tempo RECORDINGS_FOLDER [CHANGES_PER_TEMPO]\n");
        return 2;
    }
    if (!SoundServerRecording::available()) {
        std::fprintf(stderr, "no sound server of the bench's own: nothing measured\n");
        return 0;
    }
    const QString wav = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("hour.wav"));
    const int changes = argc >= 3 ? std::max(1, atoi(argv[2])) : 20;

    printHeader({"Tempo change", "Changes heard", "First sound at the new tempo after the call (ms) median / p95 / max",
                 "Silence between the tempos (ms) median / p95 / max", "Tempo measured after it (median)",
                 "Check: monitor − engine position at the call (ms) median / max"});
    // PulseAudio named outright, so that it never falls to a sound server the user hears;
    // BENCH_MPV_OPTIONS=name=value,... adds other mpv settings to compare with the program's.
    MpvEngine::Options options{{"ao", "pulse"}, {"vo", "null"}};
    for (const QByteArray &option : qgetenv("BENCH_MPV_OPTIONS").split(',')) {
        if (const qsizetype equals = option.indexOf('='); equals > 0)
            options.append({option.left(equals), option.mid(equals + 1)});
    }
    MpvEngine engine(nullptr, options);
    engine.open(wav);
    for (const int percent : {50, 80, 200}) {
        Monitor monitor;
        spin(300);
        std::vector<Change> made;
        for (int i = 0; i < changes; ++i) {
            // From 100 %, a second and a half after a jump, at a new place each time.
            engine.setSpeed(1);
            engine.seek(60000 + i * 97001 % 3000000);
            engine.play();
            spin(1500);
            Change change;
            change.tempo = percent / 100.0;
            change.positionMs = engine.position();
            change.calledNs = nowNs();
            engine.setSpeed(change.tempo);
            made.push_back(change);
            spin(1500);
        }
        engine.pause();
        spin(300);
        std::vector<double> delays, silences, tempos, clocks;
        for (const Change &change : made) {
            const Heard heard = analyse(monitor, change);
            if (!heard.found)
                continue;
            delays.push_back(heard.delayMs);
            silences.push_back(heard.silenceMs);
            tempos.push_back(heard.tempo);
            clocks.push_back(heard.clockMs);
        }
        printRow({QStringLiteral("100 % → %1 %").arg(percent),
                  QStringLiteral("%1/%2").arg(delays.size()).arg(made.size()), triple(summarize(delays), 1),
                  triple(summarize(silences), 1), QString::number(summarize(tempos).median * 100, 'f', 0) + " %",
                  QString::number(summarize(clocks).median, 'f', 1) + " / " + QString::number(summarize(clocks).max, 'f', 1)});
    }
    engine.setSpeed(1);
    return 0;
}
