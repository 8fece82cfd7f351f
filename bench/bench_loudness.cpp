// The loudness analysis on the benchmark recordings: how long it takes, what the profile and the process
// hold afterwards, how soon a cancelled worker stops, and how late the GUI thread's timers run meanwhile.
// Usage: bench_loudness FOLDER [RUNS]
#include "support/Corpus.h"
#include "support/Measure.h"

#include "playback/LoudnessProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace {

// A line of /proc/self/status in MB, e.g. "VmRSS" or "VmHWM".
double statusMb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

// Runs the event loop until the profile has finished, recording how late a 4 ms timer fires meanwhile.
void waitFinished(LoudnessProfile &profile, std::vector<double> &timerLateness)
{
    QEventLoop loop;
    QObject::connect(&profile, &LoudnessProfile::finished, &loop, &QEventLoop::quit);
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(4);
    qint64 last = nowNs();
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = nowNs();
        timerLateness.push_back(qMax(0.0, (now - last) / 1e6 - 4));
        last = now;
    });
    ticker.start();
    if (profile.state() == LoudnessProfile::State::Analysing)
        loop.exec();
}

QString number(double value, int decimals = 1)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_loudness FOLDER [RUNS]\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const int runs = argc >= 3 ? qMax(1, atoi(argv[2])) : 3;

    printHeader({"Recording", "Runs", "Analysis s (median / p95 / max)", "Speed × real time", "Profile MB",
                 "RSS after MB", "GUI timer late ms (median / p95 / max)"});
    for (const Recording &recording : corpus()) {
        const QString path = folder.filePath(recording.fileName);
        if (!QFile::exists(path)) {
            std::fprintf(stderr, "missing %s\n", qPrintable(path));
            continue;
        }
        std::vector<double> seconds;
        std::vector<double> lateness;
        double profileMb = 0;
        double rssMb = 0;
        for (int run = 0; run < runs; ++run) {
            LoudnessProfile profile;
            const qint64 start = nowNs();
            profile.analyse(path);
            waitFinished(profile, lateness);
            seconds.push_back(msSince(start) / 1000);
            if (profile.state() != LoudnessProfile::State::Complete)
                std::fprintf(stderr, "%s: no profile\n", qPrintable(recording.label));
            profileMb = profile.memoryBytes() / 1048576.0;
            rssMb = statusMb("VmRSS:");
        }
        const Summary time = summarize(seconds);
        printRow({recording.label, QString::number(runs), triple(time, 2), number(recording.seconds / time.median, 0),
                  number(profileMb, 2), number(rssMb, 0), triple(summarize(lateness), 2)});
    }

    // Cancelling: a new file starts while the 3-hour MP3 is analysed; the old worker's remaining time.
    const QString threeHours = folder.filePath(corpus().last().fileName);
    const QString hour = folder.filePath(corpus().first().fileName);
    std::vector<double> stopMs;
    for (int run = 0; run < 10 && QFile::exists(threeHours); ++run) {
        LoudnessProfile profile;
        std::vector<double> lateness;
        profile.analyse(threeHours);
        QEventLoop loop;
        QTimer::singleShot(200 + 37 * run, &loop, &QEventLoop::quit);
        loop.exec();
        const qint64 start = nowNs();
        profile.analyse(hour);
        while (LoudnessProfile::runningWorkers() > 1)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        stopMs.push_back(msSince(start));
        waitFinished(profile, lateness);
    }
    std::printf("\n");
    printHeader({"Measurement", "Runs", "Median / p95 / max", "Unit"});
    const Summary stop = summarize(stopMs);
    printRow({"Cancelled worker ends after", QString::number(stop.count), triple(stop, 2), "ms"});
    printRow({"Peak RSS of the whole run", "1", number(statusMb("VmHWM:"), 0), "MB"});
    return 0;
}
