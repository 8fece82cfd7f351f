// Landing error, restart time and gap of jumps through the program's own engine on libmpv.
// mpv writes what it plays to a file (ao=pcm), as fast as it decodes; each jump's audio is located in the
// recording decoded sequentially by ffmpeg. The restarts are timed once more with mpv playing in real time.
// Usage: bench_jumps_mpv RECORDINGS_FOLDER [LABEL...]
#include "playback/MpvEngine.h"
#include "support/Unattended.h"
#include "support/Corpus.h"
#include "support/Jumps.h"
#include "support/Measure.h"
#include "support/Signal.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <sys/stat.h>

namespace {


qint64 fileSize(const QByteArray &path)
{
    struct stat info;
    return stat(path.constData(), &info) == 0 ? qint64(info.st_size) : 0;
}

bool waitForSize(const QByteArray &path, qint64 size)
{
    const qint64 deadline = nowNs() + 5'000'000'000;
    while (fileSize(path) < size) {
        if (nowNs() > deadline)
            return false;
        struct timespec pause = {0, 100'000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

std::vector<Jump> jumpAround(MpvEngine &engine, const QByteArray &capture, double *openMs, const QString &path)
{
    const qint64 openStart = nowNs();
    engine.open(path);
    *openMs = msSince(openStart);
    // Enough audio per jump to locate it: the probe lies well past anything the file may still hold back.
    const qint64 probeOffset = 4096;
    const qint64 bytesNeeded = (probeOffset + 4096) * 2;
    std::vector<Jump> jumps;
    for (const int target : jumpTargets(engine.length())) {
        for (bool near : {false, true}) {
            Jump jump;
            jump.near = near;
            jump.targetMs = target;
            const qint64 start = nowNs();
            engine.seek(target);
            jump.restartMs = msSince(start);
            const qint64 before = fileSize(capture);
            engine.play();
            if (!waitForSize(capture, before + 1))
                return jumps;
            jump.gapMs = msSince(start);
            if (!waitForSize(capture, before + bytesNeeded))
                return jumps;
            jump.searchFrom = before / 2;
            jump.probe = jump.searchFrom + probeOffset;
            jumps.push_back(jump);
            QCoreApplication::processEvents();
        }
    }
    engine.stop();
    return jumps;
}

// Other settings to compare with the program's, as BENCH_MPV_OPTIONS=name=value,name=value.
MpvEngine::Options optionsToTry()
{
    MpvEngine::Options options;
    for (const QByteArray &option : qgetenv("BENCH_MPV_OPTIONS").split(',')) {
        if (const qsizetype equals = option.indexOf('='); equals > 0)
            options.append({option.left(equals), option.mid(equals + 1)});
    }
    return options;
}

// The program's way: mpv's null output takes the samples in real time, as a sound device does; or
// PulseAudio, named outright, so that it never falls to a sound server the user hears.
std::vector<Jump> jumpInRealTime(const QString &path, bool throughSoundServer)
{
    try {
        const QByteArray output = throughSoundServer ? "pulse" : "null";
        MpvEngine engine(nullptr, MpvEngine::Options{{"ao", output}, {"vo", "null"}} + optionsToTry());
        engine.open(path);
        engine.play();
        return timeJumpsInRealTime(
            engine.length(),
            [&engine](int target) {
                engine.seek(target);
                engine.play();
                return engine.mode() == MediaEngine::Mode::Playing;
            },
            [](int ms) {
                QEventLoop playing;
                QTimer::singleShot(ms, &playing, &QEventLoop::quit);
                playing.exec();
            });
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), failure.what());
        return {};
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    endPastLimit("bench_jumps_mpv", 30);
    std::setlocale(LC_NUMERIC, "C");
    return runJumpBenchmark(QStringLiteral("Hearback (libmpv)"), app.arguments(),
                            [](const QString &path, int, double *openMs, std::vector<qint16> &played) {
        QTemporaryDir scratch;
        const QString capture = scratch.filePath(QStringLiteral("played.raw"));
        std::vector<Jump> jumps;
        {
            MpvEngine::Options options = {{"ao", "pcm"},
                                          {"ao-pcm-file", QFile::encodeName(capture)},
                                          {"ao-pcm-waveheader", "no"},
                                          {"audio-format", "s16"},
                                          {"audio-channels", "mono"},
                                          {"vo", "null"}};
            MpvEngine engine(nullptr, options + optionsToTry());
            try {
                jumps = jumpAround(engine, QFile::encodeName(capture), openMs, path);
            } catch (const std::exception &failure) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(path), failure.what());
            }
        } // closes the capture file
        played = readSamples(capture);
        return jumps;
    }, [](const QString &path, int, bool throughSoundServer) { return jumpInRealTime(path, throughSoundServer); });
}
