// The window as the user has it: start-up, open, memory, CPU while the loop runs, how long the event loop
// stands still during loop restarts and opens, transcript load and save, and key presses.
// Usage: bench_window RECORDINGS_FOLDER          (runs every measurement, prints Markdown tables)
//        bench_window typing [RECORDINGS_FOLDER]  (only typing into a long transcript, with and without
//                                                  spell checking; with the folder also the speaker change
//                                                  and a 3 h draft followed while its hour.wav plays)
//        bench_window analysis RECORDINGS_FOLDER  (only the rows of the loudness analysis and the stretch view)
//        bench_window view RECORDINGS_FOLDER [TURNS]  (only the stretch view's CPU, shown and hidden in turns)
//        bench_window cpu RECORDINGS_FOLDER [TURNS]   (only the rows of the CPU while the default loop runs on
//                                                  the 1 h VBR MP3, analysed, as in the whole run; in turns)
//        bench_window video RECORDINGS_FOLDER     (the video window beside the main window; needs a display
//                                                  with OpenGL, e.g. under xvfb-run; makes its MP4 once)
//        bench_window opens RECORDINGS_FOLDER     (the event loop at open and first Play of small and huge
//                                                  videos and long recordings; display with OpenGL as above)
//        bench_window recognition RECORDING       (looping and typing while a draft of RECORDING, a German
//                                                  interview, is recognised into the text by the real
//                                                  worker, beside the same without; needs the recogniser
//                                                  set up; BENCH_ACCURACY=schnell|ausgewogen|genau)
//        bench_window startup-child               (internal: prints when its window was first painted)
//        bench_window memory-child FILE           (internal: prints its memory with FILE open and analysed)
#include "app/DraftRecognition.h"
#include "app/FailureDisplay.h"
#include "app/FileChooser.h"
#include "app/FollowHighlight.h"
#include "app/MainWindow.h"
#include "app/NoticeLine.h"
#include "app/ReportingSlider.h"
#include "app/Settings.h"
#include "app/SpellMenu.h"
#include "app/StretchView.h"
#include "app/TranscriptSession.h"
#include "app/TranscriptEdit.h"
#include "app/VideoWindow.h"
#include "core/TimeTexts.h"
#include "playback/LoudnessProfile.h"
#include "playback/MpvEngine.h"
#include "playback/Player.h"
#include "playback/Recording.h"
#include "playback/RepetitionLoop.h"
#include "recognition/WhisperModels.h"
#include "support/Unattended.h"
#include "support/LoopWatch.h"
#include "support/Measure.h"
#include "support/ThreadTimes.h"
#include "transcript/SpellHighlighter.h"
#include "transcript/TranscriptFile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/mman.h>
#include <sys/resource.h>

namespace {

// The engine as the program builds it; audio goes to mpv's null output, which keeps real time. Without
// a video window the pictures go nowhere.
// BENCH_MPV_OPTIONS=name=value,... adds other mpv settings to compare with the program's.
std::unique_ptr<MainWindow> makeWindow(MpvEngine **engine = nullptr)
{
    MpvEngine::Options options = engine ? MpvEngine::Options{{"ao", "null"}}
                                        : MpvEngine::Options{{"ao", "null"}, {"vo", "null"}};
    for (const QByteArray &option : qgetenv("BENCH_MPV_OPTIONS").split(',')) {
        if (const qsizetype equals = option.indexOf('='); equals > 0)
            options.append({option.left(equals), option.mid(equals + 1)});
    }
    auto mpv = std::make_unique<MpvEngine>(nullptr, options);
    if (engine)
        *engine = mpv.get();
    auto form = std::make_unique<MainWindow>(std::move(mpv));
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        std::fprintf(stderr, "the window was not exposed\n");
    return form;
}

// The window's parts, by their object names.
template <typename T>
T *part(const MainWindow &form, const char *name)
{
    return form.findChild<T *>(QString::fromLatin1(name));
}

LoudnessProfile &profile(const MainWindow &form)
{
    return *part<LoudnessProfile>(form, "loudnessProfile");
}

Player &player(const MainWindow &form)
{
    return *part<Player>(form, "player");
}

TranscriptEdit &transcript(const MainWindow &form)
{
    return *part<TranscriptEdit>(form, "transcript");
}

void answer(const MainWindow &form, const char *chooser, const QString &path)
{
    part<FileChooser>(form, chooser)->answer = [path] { return std::optional<QString>(path); };
}

// Whether a recording that loads in the background has not finished loading; false for one that loads
// within open() (as the program before that change did: the bench compares the two).
template <typename R>
bool stillOpening(const R &recording)
{
    if constexpr (requires { recording.isOpening(); })
        return recording.isOpening();
    else
        return false;
}

// "Öffnen" as the user chooses it, then the event loop until the recording stands ready (it loads in the
// background). Returns how long the handler itself took.
double openMedium(MainWindow &form, const QString &path)
{
    answer(form, "recordingChooser", path);
    const qint64 start = nowNs();
    form.openRecording();
    const double handlerMs = msSince(start);
    const qint64 waitStart = nowNs();
    while (stillOpening(form.recording()) && msSince(waitStart) < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return handlerMs;
}

double cpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Posts a key press as the window system would, and records when the text area paints after it.
class Typist : public QObject {
public:
    explicit Typist(TranscriptEdit *memo) : m_memo(memo) { memo->viewport()->installEventFilter(this); }
    void type()
    {
        m_postedNs = nowNs();
        QCoreApplication::postEvent(m_memo, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
        QCoreApplication::postEvent(m_memo, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a"));
    }
    std::vector<double> latencies;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_postedNs) {
            latencies.push_back(msSince(m_postedNs));
            m_postedNs = 0;
        }
        return false;
    }

private:
    TranscriptEdit *m_memo;
    qint64 m_postedNs = 0;
};

// Runs the event loop for a while without spending CPU time of its own.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until done() holds, at most timeoutMs; returns whether it holds.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    const qint64 start = nowNs();
    while (!done() && msSince(start) < timeoutMs)
        spin(10);
    return done();
}

// CPU of the whole process (GUI thread, mpv's and the analysis' threads) over ms of the event loop, in %
// of one core.
// Where it went, thread by thread, is written to stderr under the title.
double cpuPercentOver(int ms, const char *title = "CPU")
{
    const ThreadTimes threadsBefore = ThreadTimes::now();
    const double cpuStart = cpuSeconds();
    const qint64 start = nowNs();
    spin(ms);
    const double seconds = msSince(start) / 1000;
    const double percent = 100 * (cpuSeconds() - cpuStart) / seconds;
    ThreadTimes::now().since(threadsBefore).print(title, seconds);
    return percent;
}

Summary single(double value)
{
    return Summary{1, value, value, value, value};
}

QString number(double value, int decimals = 1)
{
    return QString::number(value, 'f', decimals);
}

// --- start-up -------------------------------------------------------------------------------------------

int startupChild(int argc, char *argv[])
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    MainWindow form(std::make_unique<MpvEngine>());
    struct FirstPaint : QObject {
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                std::printf("%lld\n", nowNs());
                std::fflush(stdout);
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
                qApp->removeEventFilter(this);
            }
            return false;
        }
    } firstPaint;
    form.centralWidget()->installEventFilter(&firstPaint);
    form.show();
    return app.exec();
}

Summary startup()
{
    std::vector<double> times;
    for (int i = 0; i < 10; ++i) {
        QProcess child;
        const qint64 start = nowNs();
        child.start(QCoreApplication::applicationFilePath(), {"startup-child"});
        child.waitForFinished(30000);
        const qint64 shown = child.readAllStandardOutput().trimmed().toLongLong();
        if (shown > start)
            times.push_back((shown - start) / 1e6);
    }
    return summarize(times);
}

// --- memory -----------------------------------------------------------------------------------------------

int memoryChild(int argc, char *argv[])
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    FailureDisplay::setPresenter([](const QString &, const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    auto form = makeWindow();
    openMedium(*form, QString::fromLocal8Bit(argv[2]));
    // The loudness profile of the whole file is part of what the window holds.
    if (!spinUntil([&] { return profile(*form).state() != LoudnessProfile::State::Analysing; }, 300000))
        std::fprintf(stderr, "the loudness analysis did not finish\n");
    player(*form).play();
    // A jump to the end reads the whole file once, which gives the position index every frame; then the
    // middle is played for 10 s.
    player(*form).seek(player(*form).length() - 2000);
    player(*form).seek(player(*form).length() / 2);
    player(*form).play();
    spin(10000);
    std::printf("%lld %lld %lld\n", statusKb("VmRSS:"), statusKb("VmHWM:"),
                profile(*form).state() == LoudnessProfile::State::Complete ? profile(*form).memoryBytes() / 1024 : -1);
    return 0;
}

// --- the loop -----------------------------------------------------------------------------------------------

struct LoopFigures {
    Summary handlerMs;   // how long each loop restart held the GUI thread
    Summary loopGapMs;   // longest event-loop gap in the second around each restart
    Summary keyMs;       // key press to paint, while looping
    int restarts = 0;
    std::vector<double> handler, gaps, keys; // the figures themselves, to join several runs
};

// At most `seconds`, and only as long as goOn() holds when given.
LoopFigures loopWhileTyping(MainWindow &form, int seconds, const std::function<bool()> &goOn = {})
{
    LoopFigures result;
    RepetitionLoop &loop = *part<RepetitionLoop>(form, "repetitionLoop");
    QTimer *repeatTimer = part<QTimer>(form, "repeatTimer");
    // The restart, timed: reconnected between two stopwatch slots.
    QObject::disconnect(repeatTimer, &QTimer::timeout, &loop, nullptr);
    std::vector<double> handler, gaps;
    LoopWatch watch;
    const QMetaObject::Connection timed = QObject::connect(repeatTimer, &QTimer::timeout, &loop, [&] {
        const qint64 start = nowNs();
        FailureDisplay::run([&] { loop.repeatStretch(); });
        handler.push_back(msSince(start));
    });
    part<ReportingSlider>(form, "durationSlider")->setValue(1); // a restart every second
    transcript(form).setFocus();
    Typist typist(&transcript(form));
    QTimer keys;
    keys.setInterval(50);
    QObject::connect(&keys, &QTimer::timeout, &typist, &Typist::type);
    player(form).play();
    keys.start();
    for (int s = 0; s < seconds && (!goOn || goOn()); ++s) {
        spin(1000);
        gaps.push_back(watch.takeLongest());
    }
    keys.stop();
    QObject::disconnect(timed);
    QObject::connect(repeatTimer, &QTimer::timeout, &loop, [&loop] { FailureDisplay::run([&loop] { loop.repeatStretch(); }); });
    result.restarts = int(handler.size());
    result.handler = handler;
    result.gaps = gaps;
    result.keys = typist.latencies;
    result.handlerMs = summarize(handler);
    result.loopGapMs = summarize(gaps);
    result.keyMs = summarize(typist.latencies);
    return result;
}

// --- memory, the loudness analysis and the stretch view --------------------------------------------------

template <typename Row>
void memoryRows(const QString &threeHours, const Row &row)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"memory-child", threeHours});
    child.waitForFinished(360000);
    const QList<QByteArray> kb = child.readAllStandardOutput().trimmed().split(' ');
    if (kb.size() != 3)
        return;
    row(QStringLiteral("Memory (RSS) with the 3 h MP3 open and analysed, after a jump to its end and 10 s of playing"),
        single(kb[0].toDouble() / 1024), "MB", 1);
    row(QStringLiteral("Memory peak (VmHWM) in that process"), single(kb[1].toDouble() / 1024), "MB", 1);
    if (kb[2].toLongLong() >= 0)
        row(QStringLiteral("  of which the loudness profile of the 3 h MP3"), single(kb[2].toDouble() / 1024), "MB", 2);
    else
        std::fprintf(stderr, "the 3 h MP3 has no complete loudness profile\n");
}

// The view's share: the default loop with the profile complete, 20 s with the view shown and 20 s with it
// hidden, in turns.
template <typename Row>
void viewShareRows(MainWindow &form, int turns, const Row &row)
{
    auto *view = part<StretchView>(form, "stretchView");
    part<ReportingSlider>(form, "durationSlider")->setValue(6);
    player(form).seek(1800 * 1000);
    player(form).play();
    spin(1000);
    std::vector<double> shown, hidden;
    for (int turn = 0; turn < turns; ++turn) {
        view->setVisible(true);
        spin(500);
        shown.push_back(cpuPercentOver(20000, "CPU with the stretch view shown"));
        view->setVisible(false);
        spin(500);
        hidden.push_back(cpuPercentOver(20000, "CPU with the stretch view hidden"));
    }
    view->setVisible(true);
    player(form).pause();
    const Summary withView = summarize(shown), withoutView = summarize(hidden);
    row(QStringLiteral("CPU while the loop runs, 3 h MP3 analysed, stretch view shown (20 s each, Dauer 6 s)"), withView,
        "% of one core", 2);
    row(QStringLiteral("The same with the stretch view hidden"), withoutView, "% of one core", 2);
    std::vector<double> differences;
    for (size_t i = 0; i < shown.size(); ++i)
        differences.push_back(shown[i] - hidden[i]);
    row(QStringLiteral("  the view's share (shown − hidden, per turn)"), summarize(differences), "% of one core", 2);
}

// The default loop, nobody typing: what the ticks and the playback cost, then the same with the window hidden
// (what playback and the loop take without anything drawn), then slower and faster (the time stretch that
// keeps the pitch costs its share). Each of the turns runs all four.
template <typename Row>
void loopCpuRows(MainWindow &form, int turns, const Row &row)
{
    RepetitionLoop &loop = *part<RepetitionLoop>(form, "repetitionLoop");
    part<ReportingSlider>(form, "durationSlider")->setValue(6);
    std::vector<double> normal, unseen, slow, fast;
    for (int turn = 0; turn < turns; ++turn) {
        player(form).play();
        normal.push_back(cpuPercentOver(60000, "CPU while the loop runs for 60 s"));
        form.hide();
        unseen.push_back(cpuPercentOver(60000, "CPU while the loop runs for 60 s, the window hidden"));
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            std::fprintf(stderr, "the window was not exposed again\n");
        for (const int tempo : {50, 200}) {
            loop.setTempoPercent(tempo);
            player(form).play();
            (tempo == 50 ? slow : fast).push_back(cpuPercentOver(30000, tempo == 50 ? "CPU at tempo 50 %" : "CPU at tempo 200 %"));
        }
        loop.setTempoPercent(100);
    }
    row(QStringLiteral("CPU while the loop runs for 60 s (Dauer 6 s; whole process incl. decoding)"), summarize(normal),
        "% of one core", 2);
    row(QStringLiteral("The same with the window hidden (playback and the loop; nothing drawn)"), summarize(unseen),
        "% of one core", 2);
    row(QStringLiteral("CPU while the loop runs for 30 s at tempo 50 % (Dauer 6 s)"), summarize(slow), "% of one core", 2);
    row(QStringLiteral("CPU while the loop runs for 30 s at tempo 200 % (Dauer 6 s)"), summarize(fast), "% of one core", 2);
}

template <typename Row>
void analysisRows(MainWindow &form, const QString &threeHours, const Row &row)
{
    // Opening starts the analysis; the loop restarts every second and keys are posted meanwhile. The
    // analysis takes seconds, so it is done several times.
    const auto analysing = [&] { return profile(form).state() == LoudnessProfile::State::Analysing; };
    std::vector<double> analysis, handler, gaps, keys;
    for (int run = 0; run < 6; ++run) {
        qint64 finished = 0;
        const QMetaObject::Connection timed =
            QObject::connect(&profile(form), &LoudnessProfile::finished, [&finished] { finished = nowNs(); });
        const qint64 opened = nowNs();
        openMedium(form, threeHours);
        const LoopFigures loop = loopWhileTyping(form, 120, analysing);
        if (!spinUntil([&] { return !analysing(); }, 300000))
            std::fprintf(stderr, "the loudness analysis did not finish\n");
        QObject::disconnect(timed);
        if (finished)
            analysis.push_back((finished - opened) / 1e9);
        handler.insert(handler.end(), loop.handler.begin(), loop.handler.end());
        gaps.insert(gaps.end(), loop.gaps.begin(), loop.gaps.end());
        keys.insert(keys.end(), loop.keys.begin(), loop.keys.end());
    }
    row(QStringLiteral("Loudness analysis of the 3 h MP3 while looping and typing (\"Öffnen\" to the profile complete)"),
        summarize(analysis), "s", 1);
    row(QStringLiteral("Loop restart on the GUI thread while the 3 h MP3 is analysed, Dauer 1 s"), summarize(handler),
        "ms", 2);
    row(QStringLiteral("Longest event-loop gap per second meanwhile (looping and typing)"), summarize(gaps), "ms", 2);
    row(QStringLiteral("Key press to paint meanwhile (posted events, every 50 ms)"), summarize(keys), "ms", 2);

    viewShareRows(form, 3, row);
}

// --- the video window -----------------------------------------------------------------------------------

// A 720p H.264 MP4 with the bench's sound, made once in the recordings folder.
QString videoRecording(const QDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("video-720p.mp4"));
    if (QFile::exists(path))
        return path;
    const QString partial = folder.filePath(QStringLiteral("video-720p.partial.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral(BENCH_FFMPEG),
                 {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25",
                  "-i", folder.filePath(QStringLiteral("hour.wav")), "-t", "120", "-map", "0:v", "-map", "1:a",
                  "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k",
                  "-movflags", "+faststart", partial});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0 || !QFile::rename(partial, path)) {
        std::fprintf(stderr, "could not make %s: %s\n", qPrintable(path), ffmpeg.readAllStandardError().constData());
        return {};
    }
    return path;
}

QString openGlRenderer()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return QStringLiteral("no OpenGL");
    const QString renderer =
        QString::fromLatin1(reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER)));
    return renderer + (QOpenGLContext::supportsThreadedOpenGL() ? QStringLiteral(" (usable from other threads)")
                                                                : QStringLiteral(" (GUI thread only)"));
}

template <typename Row>
void videoRows(const QDir &folder, const Row &row)
{
    const QString video = videoRecording(folder);
    const QString audio = folder.filePath(QStringLiteral("hour-vbr.mp3"));
    if (video.isEmpty())
        return;
    std::fprintf(stderr, "OpenGL renderer: %s\n", qPrintable(openGlRenderer()));
    MpvEngine *engine = nullptr;
    auto form = makeWindow(&engine);
    VideoWindow videoWindow(engine->videoFrameSource(), form.get()); // after the window, as the program makes it

    // Restarts every second with the picture showing.
    openMedium(*form, video);
    if (!spinUntil([&] { return videoWindow.isVisible() && videoWindow.framesDrawn() > 0; }, 10000))
        std::fprintf(stderr, "the video window shows no picture\n");
    spinUntil([&] { return profile(*form).state() != LoudnessProfile::State::Analysing; }, 120000);
    const LoopFigures loop = loopWhileTyping(*form, 30);
    player(*form).pause();
    row(QStringLiteral("Loop restart on the GUI thread, 720p MP4 with the video showing, Dauer 1 s"), loop.handlerMs,
        "ms", 2);
    row(QStringLiteral("Longest event-loop gap per second meanwhile (looping and typing)"), loop.loopGapMs, "ms", 2);
    row(QStringLiteral("Key press to paint meanwhile (posted events, every 50 ms)"), loop.keyMs, "ms", 2);

    // The same default loop (Dauer 6 s at the start), sound alone and with the picture, in turns.
    std::vector<double> audioCpu, videoCpu, framesPerSecond;
    for (int turn = 0; turn < 2; ++turn) {
        openMedium(*form, audio);
        spinUntil([&] { return profile(*form).state() != LoudnessProfile::State::Analysing; }, 120000);
        part<ReportingSlider>(*form, "durationSlider")->setValue(6);
        player(*form).play();
        spin(1000);
        if (videoWindow.isVisible())
            std::fprintf(stderr, "the video window shows for sound alone\n");
        audioCpu.push_back(cpuPercentOver(60000));

        openMedium(*form, video);
        spinUntil([&] { return profile(*form).state() != LoudnessProfile::State::Analysing; }, 120000);
        part<ReportingSlider>(*form, "durationSlider")->setValue(6);
        player(*form).play();
        if (!spinUntil([&] { return videoWindow.isVisible() && videoWindow.framesDrawn() > 0; }, 10000))
            std::fprintf(stderr, "the video window shows no picture\n");
        spin(1000);
        const int framesBefore = videoWindow.framesDrawn();
        const qint64 start = nowNs();
        videoCpu.push_back(cpuPercentOver(60000));
        framesPerSecond.push_back((videoWindow.framesDrawn() - framesBefore) / (msSince(start) / 1000));
    }
    row(QStringLiteral("CPU while the loop runs for 60 s, MP3 sound alone (video window hidden; Dauer 6 s)"),
        summarize(audioCpu), "% of one core", 2);
    row(QStringLiteral("CPU while the loop runs for 60 s, 720p H.264 MP4 with the video window showing"),
        summarize(videoCpu), "% of one core", 2);
    row(QStringLiteral("  frames drawn into the video window meanwhile"), summarize(framesPerSecond), "per s", 1);

}

// A short video made once in the recordings folder with ffmpeg's test picture and a tone.
QString madeVideo(const QDir &folder, const QString &name, const QString &size, const QString &codec, int seconds)
{
    const QString path = folder.filePath(name);
    if (QFile::exists(path))
        return path;
    const QString partial = folder.filePath(QStringLiteral("partial-") + name);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral(BENCH_FFMPEG),
                 {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25",
                  "-f", "lavfi", "-i", "sine=frequency=440", "-t", QString::number(seconds), "-c:v", codec,
                  "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", partial});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0 || !QFile::rename(partial, path)) {
        std::fprintf(stderr, "could not make %s: %s\n", qPrintable(path), ffmpeg.readAllStandardError().constData());
        return {};
    }
    return path;
}

// A 48-hour MP3 (a tone, 8 kHz mono, 8 kbit/s, 170 MB), made once in the recordings folder: a few minutes.
QString twoDayMp3(const QDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("two-days.mp3"));
    if (QFile::exists(path))
        return path;
    const QString partial = folder.filePath(QStringLiteral("two-days.partial.mp3"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral(BENCH_FFMPEG), {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                "sine=frequency=440:sample_rate=8000", "-t", "172800", "-ac", "1",
                                                "-c:a", "libmp3lame", "-b:a", "8k", partial});
    if (!ffmpeg.waitForFinished(1200000) || ffmpeg.exitCode() != 0 || !QFile::rename(partial, path)) {
        std::fprintf(stderr, "could not make %s: %s\n", qPrintable(path), ffmpeg.readAllStandardError().constData());
        return {};
    }
    return path;
}

// How long the event loop stands still when a recording opens ("Öffnen" until the window shows it, and
// the 2 s after) and when it first plays (the 2 s after Play), with the video window beside the window.
template <typename Row>
void openRows(const QDir &folder, const Row &row)
{
    QList<QPair<QString, QString>> files = {
        {QStringLiteral("320×240 H.264 MP4"), madeVideo(folder, "video-320x240.mp4", "320x240", "libx264", 20)},
        {QStringLiteral("320×240 HEVC MP4"), madeVideo(folder, "video-320x240-hevc.mp4", "320x240", "libx265", 20)},
        {QStringLiteral("8000×8000 H.264 MP4"), madeVideo(folder, "video-8000x8000.mp4", "8000x8000", "libx264", 1)},
        {QStringLiteral("1 h WAV"), folder.filePath(QStringLiteral("hour.wav"))},
        {QStringLiteral("1 h VBR MP3"), folder.filePath(QStringLiteral("hour-vbr.mp3"))},
    };
    if (const QString twoDays = twoDayMp3(folder); !twoDays.isEmpty())
        files.append({QStringLiteral("48 h MP3"), twoDays});
    MpvEngine *engine = nullptr;
    auto form = makeWindow(&engine);
    VideoWindow videoWindow(engine->videoFrameSource(), form.get());
    LoopWatch watch;
    for (const auto &[label, path] : std::as_const(files)) {
        if (path.isEmpty() || !QFile::exists(path))
            continue;
        std::vector<double> opens, plays;
        for (int run = 0; run < 3; ++run) {
            spin(300);
            watch.takeLongest();
            openMedium(*form, path);
            spin(2000);
            opens.push_back(watch.takeLongest());
            player(*form).play();
            spin(2000);
            plays.push_back(watch.takeLongest());
            player(*form).pause();
        }
        row(QStringLiteral("Longest event-loop gap at open, %1 (\"Öffnen\" and the 2 s after)").arg(label),
            summarize(opens), "ms", 1);
        row(QStringLiteral("  at its first Play (the 2 s after)"), summarize(plays), "ms", 1);
    }
}

// --- transcript ---------------------------------------------------------------------------------------------

// What filling 100 MB costs on this machine: memory never touched before takes a page fault per 4 KiB,
// memory marked for huge pages one per 2 MiB, memory filled once before none.
struct FreshMemory {
    Summary fresh, hugePages, reused;
};

FreshMemory fillFreshMemory()
{
    constexpr size_t size = 100 * 1000 * 1000;
    constexpr size_t hugePage = 2 * 1024 * 1024;
    std::vector<double> fresh, hugePages, reused;
    for (int trial = 0; trial < 5; ++trial) {
        for (bool advise : {false, true}) {
            void *memory = mmap(nullptr, size + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (memory == MAP_FAILED)
                return {};
            auto *aligned = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(memory) + hugePage - 1) & ~(hugePage - 1));
            if (advise)
                madvise(aligned, size, MADV_HUGEPAGE);
            qint64 start = nowNs();
            memset(aligned, trial + 1, size);
            (advise ? hugePages : fresh).push_back(msSince(start));
            if (!advise) {
                start = nowNs();
                memset(aligned, trial + 2, size);
                reused.push_back(msSince(start));
            }
            munmap(memory, size + hugePage);
        }
    }
    return {summarize(fresh), summarize(hugePages), summarize(reused)};
}

QString transcriptText(qsizetype characters)
{
    const QStringList words = {"Interview", "und", "dann", "haben", "wir", "über", "die", "Größe", "der",
                               "Stadt", "gesprochen", "äh", "also", "ich", "würde", "sagen", "daß", "es"};
    QString text;
    text.reserve(characters + 1000);
    int word = 0, speaker = 0;
    while (text.size() < characters) {
        text += (speaker++ % 2 ? QStringLiteral("B: ") : QStringLiteral("I: "));
        for (int i = 0; i < 60; ++i)
            text += words[(word++ * 7) % words.size()] + QLatin1Char(' ');
        text += QStringLiteral("\r\n");
    }
    return text;
}

QString wordsText(int wordCount)
{
    QString text;
    for (int i = 0; i < wordCount; ++i)
        text += QStringLiteral("Wort") + QString::number(i % 97) + (i % 80 == 79 ? QStringLiteral("\r\n") : QStringLiteral(" "));
    return text;
}

// Puts the text into the text area, the cursor at its end, painted; with settleSpelling its spelling is
// checked first, so that the presses that follow meet no check of the whole text.
void startTypingAtEnd(MainWindow &form, const QString &text, bool settleSpelling)
{
    transcript(form).setPlainText(text);
    if (settleSpelling) {
        if (auto *existing = transcript(form).findChild<SpellMenu *>())
            existing->highlighter().settle();
    }
    transcript(form).setFocus();
    transcript(form).moveCursor(QTextCursor::End);
    transcript(form).viewport()->repaint();
}

// One key press to its painted text, synchronously: the press goes through the window's key preview.
template <typename Key>
double keyToPaintMs(MainWindow &form, Key key)
{
    const qint64 start = nowNs();
    QTest::keyClick(&transcript(form), key);
    transcript(form).viewport()->repaint();
    return msSince(start);
}

// Key presses at the end of the text, each to its paint.
Summary keyAtEnd(MainWindow &form, const QString &text, int presses)
{
    startTypingAtEnd(form, text, false);
    std::vector<double> times;
    for (int i = 0; i < presses; ++i)
        times.push_back(keyToPaintMs(form, Qt::Key_A));
    return summarize(times);
}

// --- spell checking --------------------------------------------------------------------------------------

// The text area's spelling: the window's own where it has one, else attached here as the window would.
SpellMenu &spelling(MainWindow &form)
{
    if (auto *existing = transcript(form).findChild<SpellMenu *>())
        return *existing;
    return *new SpellMenu(&transcript(form));
}

// German transcript text of about wordCount words, a typo every 50 words, in paragraphs of the given
// length (0: one paragraph).
QString germanText(int wordCount, int paragraphWords)
{
    const QStringList words = {"Interview", "und", "dann", "haben", "wir", "über", "die", "Größe", "der",
                               "Stadt", "gesprochen", "äh", "also", "ich", "würde", "sagen", "dass", "es",
                               "Nachbarschaft", "eigentlich", "immer", "schon", "ziemlich", "ruhig", "war"};
    QString text = QStringLiteral("I: ");
    for (int i = 0; i < wordCount; ++i) {
        text += i % 50 == 49 ? QStringLiteral("Nachbarshcaft") : words[(i * 7) % words.size()];
        if (paragraphWords > 0 && i % paragraphWords == paragraphWords - 1)
            text += (i / paragraphWords) % 2 ? QStringLiteral("\r\nI: ") : QStringLiteral("\r\nB1: #00:01:02-3# ");
        else
            text += QLatin1Char(' ');
    }
    return text;
}

// A sentence typed at the end of the text, a key at a time, each press timed from the key to its paint.
// Between the presses the event loop runs, as it does between a typist's keys (checking between events).
Summary typeAtEnd(MainWindow &form, const QString &text, int presses)
{
    static const char sentence[] = "und dann haben wir ueber die Nachbarshcaft gesprochen. ";
    startTypingAtEnd(form, text, true);
    std::vector<double> times;
    for (int i = 0; i < presses; ++i) {
        times.push_back(keyToPaintMs(form, sentence[i % (sizeof sentence - 1)]));
        QCoreApplication::processEvents();
    }
    return summarize(times);
}

// setPlainText and the first paint, and, with spell checking, how long checking the whole text takes
// when done at once (between the events it is spread over slices of a few milliseconds).
void loadAndCheck(MainWindow &form, const QString &text, Summary &load, Summary &check)
{
    std::vector<double> loads, checks;
    for (int i = 0; i < 5; ++i) {
        transcript(form).clear();
        QCoreApplication::processEvents();
        qint64 start = nowNs();
        transcript(form).setPlainText(text);
        transcript(form).viewport()->repaint();
        loads.push_back(msSince(start));
        if (auto *existing = transcript(form).findChild<SpellMenu *>()) {
            start = nowNs();
            existing->highlighter().settle();
            checks.push_back(msSince(start));
        }
    }
    load = summarize(loads);
    check = summarize(checks);
}

template <typename Row>
void typingRows(MainWindow &form, const Row &row)
{
    const QString words = wordsText(30000);
    const QString paragraphs = germanText(30000, 80);
    const QString oneParagraph = germanText(30000, 0);
    SpellMenu &spell = spelling(form);
    if (!spell.checker().isAvailable())
        std::fprintf(stderr, "no German dictionary: the rows with spell checking check nothing\n");

    spell.highlighter().setChecking(false);
    row(QStringLiteral("Key press to paint at the end of 30,000 words"), keyAtEnd(form, words, 200), "ms", 2);
    row(QStringLiteral("Typing at the end of 30,000 German words (paragraphs of 80 words)"),
        typeAtEnd(form, paragraphs, 300), "ms", 2);
    row(QStringLiteral("Typing at the end of 30,000 German words in one paragraph"), typeAtEnd(form, oneParagraph, 300),
        "ms", 2);
    Summary load, check;
    loadAndCheck(form, paragraphs, load, check);
    row(QStringLiteral("setPlainText + paint, 30,000 German words"), load, "ms", 1);

    spell.highlighter().setChecking(true);
    row(QStringLiteral("Key press to paint at the end of 30,000 words, spell checking on"), keyAtEnd(form, words, 200),
        "ms", 2);
    row(QStringLiteral("Typing at the end of 30,000 German words (paragraphs of 80 words), spell checking on"),
        typeAtEnd(form, paragraphs, 300), "ms", 2);
    row(QStringLiteral("Typing at the end of 30,000 German words in one paragraph, spell checking on"),
        typeAtEnd(form, oneParagraph, 300), "ms", 2);
    loadAndCheck(form, paragraphs, load, check);
    row(QStringLiteral("setPlainText + paint, 30,000 German words, spell checking on"), load, "ms", 1);
    row(QStringLiteral("  checking all of them at once (settle; normally between the events)"), check, "ms", 1);
    loadAndCheck(form, oneParagraph, load, check);
    row(QStringLiteral("  the same words in one paragraph, checked at once"), check, "ms", 1);
}

void showMessagesOnStderr()
{
    FailureDisplay::setPresenter(
        [](const QString &, const QString &text) { std::fprintf(stderr, "message box: %s\n", qPrintable(text)); });
}

// A speech recogniser's SubRip draft of `cues` segments of about 90 characters, spread over `seconds`.
QByteArray subRipDraft(int cues, int seconds)
{
    const QStringList words = {"Interview", "und", "dann", "haben", "wir", "über", "die", "Größe", "der",
                               "Stadt", "gesprochen", "also", "ich", "würde", "sagen", "dass", "es", "ruhig"};
    const auto stamp = [](qint64 ms) { return formatSubtitleTime(int(ms), u','); };
    QString text;
    int word = 0;
    for (int cue = 0; cue < cues; ++cue) {
        const qint64 from = qint64(seconds) * 1000 * cue / cues;
        const qint64 to = qint64(seconds) * 1000 * (cue + 1) / cues - 200;
        QString line;
        while (line.size() < 90)
            line += words[(word++ * 7) % words.size()] + QLatin1Char(' ');
        text += QString::number(cue + 1) + QStringLiteral("\r\n") + stamp(from) + QStringLiteral(" --> ") + stamp(to)
                + QStringLiteral("\r\n") + line.trimmed() + QStringLiteral(".\r\n\r\n");
    }
    return text.toUtf8();
}

// Key presses at the end of the text the window holds, each timed to its paint; between them the event
// loop runs for gapMs, so that playback, the highlight and the loop go on as they do between a typist's keys.
Summary keysAtEndOfText(MainWindow &form, int presses, int gapMs)
{
    transcript(form).setFocus();
    transcript(form).moveCursor(QTextCursor::End);
    transcript(form).viewport()->repaint();
    std::vector<double> times;
    for (int i = 0; i < presses; ++i) {
        times.push_back(keyToPaintMs(form, Qt::Key_A));
        spin(gapMs);
    }
    return summarize(times);
}

// Typing with a recording open: the speaker change, whose mark comes from the loudness profile, and a
// 3 h draft with the text following the playback. Spell checking off, as in the first typing row.
template <typename Row>
void recordingTypingRows(MainWindow &form, const QString &hourWav, const Row &row)
{
    spelling(form).highlighter().setChecking(false);
    openMedium(form, hourWav);
    if (!spinUntil([&] { return profile(form).state() != LoudnessProfile::State::Analysing; }, 300000))
        std::fprintf(stderr, "the loudness analysis did not finish\n");
    if (profile(form).state() != LoudnessProfile::State::Complete)
        std::fprintf(stderr, "the 1 h WAV has no complete loudness profile\n");
    part<ReportingSlider>(form, "durationSlider")->setValue(6);
    player(form).seek(1800 * 1000);
    player(form).play();
    spin(1000);

    {
        // F2 and Strg+Z after each, so that every press meets the same text.
        const QString words = wordsText(30000);
        startTypingAtEnd(form, words, false);
        const qsizetype size = transcript(form).document()->characterCount();
        std::vector<double> times;
        for (int i = 0; i < 100; ++i) {
            times.push_back(keyToPaintMs(form, Qt::Key_F2));
            if (transcript(form).document()->characterCount() == size)
                std::fprintf(stderr, "F2 changed nothing\n");
            QTest::keyClick(&transcript(form), Qt::Key_Z, Qt::ControlModifier);
            spin(20);
        }
        if (transcript(form).document()->characterCount() != size)
            std::fprintf(stderr, "Strg+Z did not take the speaker changes back\n");
        row(QStringLiteral("Speaker change (F2) at the end of 30,000 words, 1 h WAV playing, key press to paint"),
            summarize(times), "ms", 2);
    }

    QTemporaryDir scratch;
    const QString draft = scratch.filePath(QStringLiteral("entwurf.srt"));
    {
        QFile file(draft);
        if (!file.open(QIODevice::WriteOnly) || file.write(subRipDraft(2500, 3 * 3600)) < 0)
            std::fprintf(stderr, "could not write %s\n", qPrintable(draft));
    }
    transcript(form).document()->setModified(false); // nothing to ask about before the draft replaces it
    // The form with a mark before every segment: the import dialog's option.
    auto *chooser = part<FileChooser>(form, "draftChooser");
    chooser->answer = [chooser, draft] {
        chooser->setOptionOn(true);
        return std::optional<QString>(draft);
    };
    part<QAction>(form, "importDraftAction")->trigger();
    if (!transcript(form).toPlainText().contains(QStringLiteral("#00:00:00-0#")))
        std::fprintf(stderr, "the draft was not imported\n");
    QAction *following = part<QAction>(form, "followPlaybackAction");
    following->setChecked(true);
    player(form).seek(600 * 1000);
    player(form).play();
    spin(1000);
    row(QStringLiteral("Key press to paint at the end of a 3 h draft (2,500 cues), 1 h WAV playing, following on"),
        keysAtEndOfText(form, 200, 20), "ms", 2);
    if (auto *highlight = transcript(form).findChild<FollowHighlight *>(); !highlight || !highlight->shown())
        std::fprintf(stderr, "no segment was highlighted while typing\n");

    // The default loop over the draft, nobody typing: what following costs.
    std::vector<double> on, off;
    for (int turn = 0; turn < 2; ++turn) {
        following->setChecked(true);
        player(form).play();
        spin(500);
        on.push_back(cpuPercentOver(30000));
        following->setChecked(false);
        player(form).play();
        spin(500);
        off.push_back(cpuPercentOver(30000));
    }
    player(form).pause();
    row(QStringLiteral("CPU while the 1 h WAV loops over the 3 h draft, following on (30 s each, Dauer 6 s)"),
        summarize(on), "% of one core", 2);
    row(QStringLiteral("The same with following off"), summarize(off), "% of one core", 2);
}

// A 50 MB transcript loaded with "Laden" and saved with "Speichern", three rounds.
template <typename Row>
void largeTranscriptRows(MainWindow &form, const Row &row)
{
    QTemporaryDir scratch;
    const QString text = transcriptText(50 * 1000 * 1000);
    const QString path = scratch.filePath(QStringLiteral("gross.txt"));
    writeTranscript(path, text);
    std::vector<double> read, show, load, save;
    for (int i = 0; i < 3; ++i) {
        qint64 start = nowNs();
        const QString loaded = readTranscript(path).text;
        read.push_back(msSince(start));
        start = nowNs();
        transcript(form).setPlainText(loaded);
        transcript(form).viewport()->repaint();
        show.push_back(msSince(start));
        transcript(form).clear();
        QCoreApplication::processEvents();

        // Laden returns at once; the text is read on the reader thread and put in between events. The
        // save waits until it is all in, so that it measures saving alone.
        start = nowNs();
        answer(form, "transcriptOpenChooser", path);
        form.loadTranscript();
        const auto *session = part<TranscriptSession>(form, "transcriptSession");
        while (session->isLoading())
            QCoreApplication::processEvents();
        transcript(form).viewport()->repaint();
        load.push_back(msSince(start));

        // A new file each round: saving onto the last round's copy would ask whether to replace it.
        const QString target = scratch.filePath(QStringLiteral("kopie-%1.txt").arg(i));
        answer(form, "transcriptSaveChooser", target);
        start = nowNs();
        form.saveTranscript();
        save.push_back(msSince(start));
        transcript(form).clear();
        QCoreApplication::processEvents();
    }
    const double megabytes = QFileInfo(path).size() / 1e6;
    row(QStringLiteral("Load %1 MB transcript (\"Laden\" until all of it is in, events handled meanwhile, + paint)").arg(megabytes, 0, 'f', 1),
        summarize(load), "ms", 0);
    row(QStringLiteral("  beside it: readTranscript alone (read + decode)"), summarize(read), "ms", 0);
    row(QStringLiteral("  beside it: setPlainText at once + first paint (the GUI thread held)"), summarize(show), "ms", 0);
    row(QStringLiteral("Save %1 MB transcript (\"Speichern\": encode paragraph by paragraph + write)").arg(megabytes, 0, 'f', 1),
        summarize(save), "ms", 0);
}

int runTyping(const QString &folderPath)
{
    printHeader({"Measurement", "Runs", "Median", "p95", "Max", "Unit"});
    const auto row = [](const QString &what, const Summary &s, const QString &unit, int decimals = 1) {
        printRow({what, QString::number(s.count), number(s.median, decimals), number(s.p95, decimals),
                  number(s.max, decimals), unit});
    };
    auto form = makeWindow();
    typingRows(*form, row);
    largeTranscriptRows(*form, row);
    if (!folderPath.isEmpty()) {
        showMessagesOnStderr();
        recordingTypingRows(*form, QDir(folderPath).filePath(QStringLiteral("hour.wav")), row);
    }
    return 0;
}

const auto tableRow = [](const QString &what, const Summary &s, const QString &unit, int decimals = 1) {
    printRow({what, QString::number(s.count), number(s.median, decimals), number(s.p95, decimals),
              number(s.max, decimals), unit});
};

int runAnalysis(const QString &folderPath)
{
    showMessagesOnStderr();
    const QString threeHours = QDir(folderPath).filePath(QStringLiteral("three-hours-vbr.mp3"));
    printHeader({"Measurement", "Runs", "Median", "p95", "Max", "Unit"});
    memoryRows(threeHours, tableRow);
    auto form = makeWindow();
    analysisRows(*form, threeHours, tableRow);
    return 0;
}

// The window with a recording of the folder open and analysed, for the rows that run in turns; the table's
// header is printed.
std::unique_ptr<MainWindow> windowWithAnalysed(const QString &folderPath, const QString &fileName)
{
    showMessagesOnStderr();
    printHeader({"Measurement", "Runs", "Median", "p95", "Max", "Unit"});
    auto form = makeWindow();
    openMedium(*form, QDir(folderPath).filePath(fileName));
    if (!spinUntil([&] { return profile(*form).state() == LoudnessProfile::State::Complete; }, 300000))
        std::fprintf(stderr, "the loudness analysis did not finish\n");
    return form;
}

// Only the view's share, in more turns: the 3 h MP3 opened and analysed first.
int runView(const QString &folderPath, int turns)
{
    viewShareRows(*windowWithAnalysed(folderPath, QStringLiteral("three-hours-vbr.mp3")), turns, tableRow);
    return 0;
}

int runLoopCpu(const QString &folderPath, int turns)
{
    loopCpuRows(*windowWithAnalysed(folderPath, QStringLiteral("hour-vbr.mp3")), turns, tableRow);
    return 0;
}

int runVideo(const QString &folderPath)
{
    showMessagesOnStderr();
    printHeader({"Measurement", "Runs", "Median", "p95", "Max", "Unit"});
    videoRows(QDir(folderPath), tableRow);
    return 0;
}

int runOpens(const QString &folderPath)
{
    showMessagesOnStderr();
    printHeader({"Measurement", "Runs", "Median", "p95", "Max", "Unit"});
    openRows(QDir(folderPath), tableRow);
    return 0;
}

// The application whose events can be timed: each event handled by the event loop itself (not those sent
// from within a handler) longer than a limit is named on stderr, with its receiver, so that a long gap
// can be told to come from the segments' insertion, a paint, or elsewhere.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    double namingLongerThanMs = 0; // 0: nothing named

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (namingLongerThanMs <= 0 || m_depth > 0)
            return QApplication::notify(receiver, event);
        const qint64 start = nowNs();
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        if (const double ms = msSince(start); ms > namingLongerThanMs)
            std::fprintf(stderr, "long event: %.1f ms, type %d to %s \"%s\"\n", ms, int(event->type()),
                         receiver->metaObject()->className(), qPrintable(receiver->objectName()));
        return result;
    }

private:
    int m_depth = 0;
};

// The loop restarting every second and a key every 50 ms at the end of the text, first for a while
// without recognition, then while the draft of the recording streams into the same text: the worker as
// the window starts it (every core, niceness 19), the segments inserted as they come.
int runRecognition(const QString &recording)
{
    showMessagesOnStderr();
    printHeader({"Measurement", "Runs", "Median", "p95", "Max", "Unit"});
    auto form = makeWindow();
    openMedium(*form, recording);
    RecognitionChoices choices = form->settings().recognitionChoices();
    choices.accuracy = qEnvironmentVariable("BENCH_ACCURACY", defaultWhisperModel().key);
    choices.modelFolder.clear();
    choices.speakers = false;
    form->settings().setRecognitionChoices(choices);
    DraftRecognition &recognition = form->draftRecognition();
    static_cast<TimedApplication *>(qApp)->namingLongerThanMs = qEnvironmentVariableIntValue("BENCH_NAME_EVENTS_MS") > 0 ? qEnvironmentVariableIntValue("BENCH_NAME_EVENTS_MS") : 16;
    recognition.answerPlacement = [] { return std::optional(RecognisedDraft::Placement::Append); };
    const LoopFigures without = loopWhileTyping(*form, 30);
    qint64 firstWordsNs = 0;
    int segments = 0;
    QObject::connect(&recognition, &DraftRecognition::segmentWritten, [&] {
        if (!firstWordsNs)
            firstWordsNs = nowNs();
        ++segments;
    });
    const qint64 started = nowNs();
    recognition.startRemembered(recording);
    const LoopFigures with = loopWhileTyping(*form, 1800, [&] { return recognition.isRunning(); });
    const QString model = whisperModel(choices.accuracy).name;
    tableRow(QStringLiteral("Longest event-loop gap per second, looping and typing, no recognition"), without.loopGapMs,
             "ms", 2);
    tableRow(QStringLiteral("The same while the draft is recognised into the text (%1, %2 segments)").arg(model).arg(segments),
             with.loopGapMs, "ms", 2);
    tableRow(QStringLiteral("Key press at the end of the text to paint, no recognition"), without.keyMs, "ms", 2);
    tableRow(QStringLiteral("The same while the draft is recognised into the text"), with.keyMs, "ms", 2);
    tableRow(QStringLiteral("Loop restart on the GUI thread, no recognition"), without.handlerMs, "ms", 2);
    tableRow(QStringLiteral("The same while the draft is recognised into the text"), with.handlerMs, "ms", 2);
    if (firstWordsNs)
        tableRow(QStringLiteral("Command to the first words in the text (%1, while looping and typing)").arg(model),
                 single((firstWordsNs - started) / 1e9), "s", 1);
    else
        std::fprintf(stderr, "no segment came into the text: %s\n",
                     qPrintable(part<NoticeLine>(*form, "noticeLine")->notice(DraftRecognition::topic)));
    return segments > 0 ? 0 : 1;
}

int runAll(const QString &folderPath)
{
    const QDir folder(folderPath);
    FailureDisplay::setPresenter(
        [](const QString &, const QString &text) { std::fprintf(stderr, "message box: %s\n", qPrintable(text)); });
    const QString hour = folder.filePath(QStringLiteral("hour-vbr.mp3"));
    const QString threeHours = folder.filePath(QStringLiteral("three-hours-vbr.mp3"));

    printHeader({"Measurement", "Runs", "Median", "p95", "Max", "Unit"});
    const auto row = [](const QString &what, const Summary &s, const QString &unit, int decimals = 1) {
        printRow({what, QString::number(s.count), number(s.median, decimals), number(s.p95, decimals),
                  number(s.max, decimals), unit});
    };

    row(QStringLiteral("Start-up: process start to window painted"), startup(), "ms");

    auto form = makeWindow();
    {
        std::vector<double> opens, ready;
        for (int i = 0; i < 10; ++i) {
            const qint64 start = nowNs();
            opens.push_back(openMedium(*form, threeHours));
            ready.push_back(msSince(start));
            QCoreApplication::processEvents();
        }
        row(QStringLiteral("Open 3 h VBR MP3 (\"Öffnen\" handler, the file then loads in the background) = GUI stall of an open"),
            summarize(opens), "ms");
        row(QStringLiteral("  \"Öffnen\" until it stands ready at 0"), summarize(ready), "ms");
    }

    memoryRows(threeHours, row);

    openMedium(*form, hour);
    {
        const LoopFigures loop = loopWhileTyping(*form, 30);
        row(QStringLiteral("Loop restart (RepetitionLoop::restart: seek + play) on the GUI thread, Dauer 1 s"), loop.handlerMs, "ms", 2);
        row(QStringLiteral("Longest event-loop gap per second while looping and typing"), loop.loopGapMs, "ms", 2);
        row(QStringLiteral("Key press to paint while looping (posted events, every 50 ms)"), loop.keyMs, "ms", 2);
    }

    loopCpuRows(*form, 1, row);

    analysisRows(*form, threeHours, row);

    {
        const FreshMemory memory = fillFreshMemory();
        row(QStringLiteral("Fill 100 MB of memory never used before (memset)"), memory.fresh, "ms");
        row(QStringLiteral("Fill 100 MB never used before, marked for huge pages"), memory.hugePages, "ms");
        row(QStringLiteral("Fill the same 100 MB once more"), memory.reused, "ms");
    }

    largeTranscriptRows(*form, row);
    typingRows(*form, row);
    recordingTypingRows(*form, folder.filePath(QStringLiteral("hour.wav")), row);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 2 && qstrcmp(argv[1], "startup-child") == 0)
        return startupChild(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "memory-child") == 0)
        return memoryChild(argc, argv);
    const bool withTurns = argc == 4 && (qstrcmp(argv[1], "view") == 0 || qstrcmp(argv[1], "cpu") == 0)
                           && QByteArray(argv[3]).toInt() > 0;
    const QByteArrayList modes{"analysis", "video", "opens", "typing", "view", "cpu", "recognition"};
    if (argc != 2 && !withTurns && !(argc == 3 && modes.contains(QByteArray(argv[1])))) {
        std::fprintf(stderr, "usage: bench_window RECORDINGS_FOLDER | typing [RECORDINGS_FOLDER] | analysis RECORDINGS_FOLDER | view RECORDINGS_FOLDER [TURNS] | cpu RECORDINGS_FOLDER [TURNS] | video RECORDINGS_FOLDER | opens RECORDINGS_FOLDER | recognition RECORDING\n");
        return 2;
    }
    TimedApplication app(argc, argv);
    endPastLimit("bench_window", 40);
    const QuestionAnswerer answerer;
    std::setlocale(LC_NUMERIC, "C");
    if (qstrcmp(argv[1], "typing") == 0)
        return runTyping(argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString());
    if (qstrcmp(argv[1], "analysis") == 0 && argc == 3)
        return runAnalysis(QString::fromLocal8Bit(argv[2]));
    if (qstrcmp(argv[1], "view") == 0)
        return runView(QString::fromLocal8Bit(argv[2]), argc == 4 ? QByteArray(argv[3]).toInt() : 3);
    if (qstrcmp(argv[1], "cpu") == 0)
        return runLoopCpu(QString::fromLocal8Bit(argv[2]), argc == 4 ? QByteArray(argv[3]).toInt() : 3);
    if (qstrcmp(argv[1], "video") == 0 && argc == 3)
        return runVideo(QString::fromLocal8Bit(argv[2]));
    if (qstrcmp(argv[1], "opens") == 0 && argc == 3)
        return runOpens(QString::fromLocal8Bit(argv[2]));
    if (qstrcmp(argv[1], "recognition") == 0 && argc == 3)
        return runRecognition(QString::fromLocal8Bit(argv[2]));
    return runAll(QString::fromLocal8Bit(argv[1]));
}
