// The loudness analysis on the benchmark recordings: how long it takes, what the profile and the process
// hold afterwards, how soon a cancelled worker stops, and how late the GUI thread's timers run meanwhile.
// Usage: bench_loudness FOLDER [RUNS]
#include "support/Unattended.h"
#include "support/Corpus.h"
#include "support/Measure.h"

#include "app/StretchView.h"
#include "playback/LoudnessProfile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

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

// Runs the loop, recording how late a 4 ms timer on this thread fires meanwhile.
void runMeasuringLateness(QEventLoop &loop, std::vector<double> &timerLateness)
{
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
    loop.exec();
}

// Runs the event loop until the profile has finished.
void waitFinished(LoudnessProfile &profile, std::vector<double> &timerLateness)
{
    QEventLoop loop;
    QObject::connect(&profile, &LoudnessProfile::finished, &loop, &QEventLoop::quit);
    if (profile.state() == LoudnessProfile::State::Analysing)
        runMeasuringLateness(loop, timerLateness);
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU of the whole process, in % of one core, over `seconds` of the event loop while the view shows a
// 6-second stretch of the profile and plays through it, told the position every 250 ms as a model would.
double viewCpuPercent(const LoudnessProfile *profile, int seconds, bool playing)
{
    StretchView view;
    view.resize(view.sizeHint());
    view.setProfile(profile);
    const int loopStart = 600000;
    const int duration = 6000;
    view.setLoopStart(loopStart);
    view.setDuration(duration);
    view.show();
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        view.setPosition(loopStart + int(clock.elapsed() % duration), playing);
    });
    poll.start(250);
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    const double cpuStart = cpuSeconds();
    const qint64 start = nowNs();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return 100 * (cpuSeconds() - cpuStart) / (msSince(start) / 1000);
}

QString number(double value, int decimals = 1)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    endPastLimit("bench_loudness", 30);
    const QuestionAnswerer answerer;
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_loudness FOLDER [RUNS]\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const int runs = argc >= 3 ? qMax(1, atoi(argv[2])) : 3;

    // For comparison: how late the same timer runs with no analysis, over 5 s.
    std::vector<double> idleLateness;
    {
        QEventLoop idle;
        QTimer::singleShot(5000, &idle, &QEventLoop::quit);
        runMeasuringLateness(idle, idleLateness);
    }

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

    printRow({"(no analysis running)", "1", "–", "–", "–", number(statusMb("VmRSS:"), 0),
              triple(summarize(idleLateness), 2)});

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

    // The view's cost: the profile of the 1-hour MP3, the view playing and, for comparison, standing.
    LoudnessProfile profile;
    std::vector<double> unused;
    profile.analyse(folder.filePath(QStringLiteral("hour-cbr.mp3")));
    waitFinished(profile, unused);
    printRow({"CPU while the view plays (whole process, " + QGuiApplication::platformName() + ")", "1",
              number(viewCpuPercent(&profile, 10, true), 2), "% of one core"});
    printRow({"CPU while the view stands", "1", number(viewCpuPercent(&profile, 10, false), 2), "% of one core"});
    return 0;
}
