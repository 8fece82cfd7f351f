// A foot pedal against the key: how long from the event to the new stretch playing, the pedal's report
// written into its node and Strg+Leer posted to the text area, alternating in one run of one window.
// The pedal is a socket pair handed to the window's pedal monitor, as a hidraw node is; the key is posted
// as the window system would deliver it. From the step's start on both paths are the same code
// (RepetitionLoop::stepForward, mpv's seek and play), so the rows differ only in the delivery.
// Usage: bench_pedal [STEPS]     (Qt offscreen platform, mpv ao=null in real time)
#include "app/InputCommands.h"
#include "app/MainWindow.h"
#include "app/FileChooser.h"
#include "app/TranscriptEdit.h"
#include "input/PedalModels.h"
#include "input/PedalMonitor.h"
#include "playback/MpvEngine.h"
#include "playback/Player.h"
#include "playback/RepetitionLoop.h"
#include "support/Measure.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

template <typename T>
T *part(const MainWindow &form, const char *name)
{
    return form.findChild<T *>(QString::fromLatin1(name));
}

// Ten minutes of noise, so that every step lands in sound.
QString makeRecording(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("noise.wav"));
    QProcess::execute(QStringLiteral(BENCH_FFMPEG), {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                     "anoisesrc=d=600:c=pink:a=0.3", "-ar", "44100", "-ac", "2",
                                                     path});
    return path;
}

struct Timing {
    std::vector<double> toStepMs; // event to the step's start (the loop start announced)
    std::vector<double> toPlayMs; // event to the step done: mpv has jumped and plays again
};

// Sends one event with `send` and waits until the step it causes has run.
void timeStep(const MainWindow &form, const std::function<void()> &send, Timing &timing)
{
    RepetitionLoop *loop = part<RepetitionLoop>(form, "repetitionLoop");
    qint64 sentNs = 0;
    bool done = false;
    const QMetaObject::Connection started = QObject::connect(loop, &RepetitionLoop::loopStartChanged, [&] {
        timing.toStepMs.push_back(msSince(sentNs));
        // Runs once the handler that steps has returned to the event loop.
        QTimer::singleShot(0, [&] {
            timing.toPlayMs.push_back(msSince(sentNs));
            done = true;
        });
    });
    sentNs = nowNs();
    send();
    if (!QTest::qWaitFor([&] { return done; }, 30000))
        std::fprintf(stderr, "a step did not come\n");
    QObject::disconnect(started);
    QTest::qWait(250); // playback goes on a moment, as between a transcriber's steps
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // mpv needs it
    const int steps = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100;
    QTemporaryDir folder;
    const QString recording = makeRecording(folder);

    auto engine = std::make_unique<MpvEngine>(nullptr, MpvEngine::Options{{"ao", "null"}, {"vo", "null"}});
    auto form = std::make_unique<MainWindow>(std::move(engine));
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        std::fprintf(stderr, "the window was not exposed\n");
    part<FileChooser>(*form, "recordingChooser")->answer = [recording] { return std::optional<QString>(recording); };
    form->openRecording();
    TranscriptEdit *memo = part<TranscriptEdit>(*form, "transcript");
    memo->setFocus();

    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
        return 1;
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    part<InputCommands>(*form, "inputCommands")->pedals().addDevice(fds[0], *findPedalModel(0x05f3, 0x00ff),
                                                                    QStringLiteral("/dev/hidraw-bench"));
    const auto pedal = [&](char state) {
        const char report[2] = {state, 0};
        if (::write(fds[1], report, 2) != 2)
            std::fprintf(stderr, "the report was not written\n");
    };

    Timing key;
    Timing foot;
    for (int i = 0; i < steps; ++i) {
        // Forward by the key, then by the right pedal; back again with the left one between rounds, so
        // that the steps stay in the first minutes.
        timeStep(*form, [&] {
            const Qt::KeyboardModifiers control = Qt::ControlModifier;
            QCoreApplication::postEvent(memo, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, control, " "));
            QCoreApplication::postEvent(memo, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, control, " "));
        }, key);
        timeStep(*form, [&] { pedal(0x04); }, foot);
        pedal(0x00);
        Timing back;
        timeStep(*form, [&] { pedal(0x01); }, back);
        pedal(0x00);
        timeStep(*form, [&] { pedal(0x01); }, back);
        pedal(0x00);
    }
    printHeader({"Step forward", "Steps", "Event to the step's start (ms) median / p95 / max",
                 "Event to mpv playing the new stretch (ms) median / p95 / max"});
    printRow({"Strg+Leer (key event posted)", QString::number(key.toPlayMs.size()),
              triple(summarize(key.toStepMs), 2), triple(summarize(key.toPlayMs), 2)});
    printRow({"Right pedal (report written to its node)", QString::number(foot.toPlayMs.size()),
              triple(summarize(foot.toStepMs), 2), triple(summarize(foot.toPlayMs), 2)});
    ::close(fds[1]);
    return 0;
}
