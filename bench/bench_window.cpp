// The window as the user has it: start-up, open, memory, CPU while the loop runs, how long the event loop
// stands still during loop restarts and opens, transcript load and save, and key presses.
// Usage: bench_window RECORDINGS_FOLDER          (runs every measurement, prints Markdown tables)
//        bench_window typing                      (only typing into a long transcript, with and without
//                                                  spell checking; needs no recordings)
//        bench_window startup-child               (internal: prints when its window was first painted)
//        bench_window memory-child FILE           (internal: prints its memory with FILE open)
#include "app/FailureDisplay.h"
#include "app/FileChooser.h"
#include "app/MainWindow.h"
#include "app/ReportingSlider.h"
#include "app/SpellMenu.h"
#include "app/TranscriptEdit.h"
#include "playback/MpvEngine.h"
#include "playback/Player.h"
#include "playback/RepetitionLoop.h"
#include "support/Measure.h"
#include "transcript/SpellHighlighter.h"
#include "transcript/TranscriptFile.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <sys/resource.h>

namespace {

// The engine as the program builds it; audio goes to mpv's null output, which keeps real time.
std::unique_ptr<MainWindow> makeWindow()
{
    auto form = std::make_unique<MainWindow>(std::make_unique<MpvEngine>(
        nullptr, MpvEngine::Options{{"ao", "null"}, {"vo", "null"}}));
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

void openMedium(MainWindow &form, const QString &path)
{
    answer(form, "recordingChooser", path);
    form.openRecording();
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

// Records the gaps between the turns of the event loop: a 1 ms timer that should fire every millisecond.
class LoopWatch : public QObject {
public:
    LoopWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = nowNs();
            if (m_last)
                m_longest = std::max(m_longest, (now - m_last) / 1e6);
            m_last = now;
        });
        m_timer.start();
    }
    // The longest gap since the last call.
    double takeLongest()
    {
        const double result = m_longest;
        m_longest = 0;
        return result;
    }

private:
    QTimer m_timer;
    qint64 m_last = 0;
    double m_longest = 0;
};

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
    player(*form).play();
    // A jump to the end reads the whole file once, which gives the position index every frame; then the
    // middle is played for 10 s.
    player(*form).seek(player(*form).length() - 2000);
    player(*form).seek(player(*form).length() / 2);
    player(*form).play();
    spin(10000);
    std::printf("%lld %lld\n", statusKb("VmRSS:"), statusKb("VmHWM:"));
    return 0;
}

// --- the loop -----------------------------------------------------------------------------------------------

struct LoopFigures {
    Summary handlerMs;   // how long each loop restart held the GUI thread
    Summary loopGapMs;   // longest event-loop gap in the second around each restart
    Summary keyMs;       // key press to paint, while looping
    int restarts = 0;
};

LoopFigures loopWhileTyping(MainWindow &form, int seconds)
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
        FailureDisplay::run([&] { loop.restart(); });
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
    for (int s = 0; s < seconds; ++s) {
        spin(1000);
        gaps.push_back(watch.takeLongest());
    }
    keys.stop();
    QObject::disconnect(timed);
    QObject::connect(repeatTimer, &QTimer::timeout, &loop, [&loop] { FailureDisplay::run([&loop] { loop.restart(); }); });
    result.restarts = int(handler.size());
    result.handlerMs = summarize(handler);
    result.loopGapMs = summarize(gaps);
    result.keyMs = summarize(typist.latencies);
    return result;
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

// Key press to painted text, synchronously: the press goes through the window's key preview.
Summary keyAtEnd(MainWindow &form, const QString &text, int presses)
{
    transcript(form).setPlainText(text);
    transcript(form).setFocus();
    transcript(form).moveCursor(QTextCursor::End);
    transcript(form).viewport()->repaint();
    std::vector<double> times;
    for (int i = 0; i < presses; ++i) {
        const qint64 start = nowNs();
        QTest::keyClick(&transcript(form), Qt::Key_A);
        transcript(form).viewport()->repaint();
        times.push_back(msSince(start));
    }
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
    transcript(form).setPlainText(text);
    if (auto *existing = transcript(form).findChild<SpellMenu *>())
        existing->highlighter().settle();
    transcript(form).setFocus();
    transcript(form).moveCursor(QTextCursor::End);
    transcript(form).viewport()->repaint();
    std::vector<double> times;
    for (int i = 0; i < presses; ++i) {
        const qint64 start = nowNs();
        QTest::keyClick(&transcript(form), sentence[i % (sizeof sentence - 1)]);
        transcript(form).viewport()->repaint();
        times.push_back(msSince(start));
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

int runTyping()
{
    printHeader({"Measurement", "Runs", "Median", "p95", "Max", "Unit"});
    const auto row = [](const QString &what, const Summary &s, const QString &unit, int decimals = 1) {
        printRow({what, QString::number(s.count), number(s.median, decimals), number(s.p95, decimals),
                  number(s.max, decimals), unit});
    };
    auto form = makeWindow();
    typingRows(*form, row);
    return 0;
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
        std::vector<double> opens;
        for (int i = 0; i < 10; ++i) {
            const qint64 start = nowNs();
            openMedium(*form, threeHours);
            opens.push_back(msSince(start));
            QCoreApplication::processEvents();
        }
        row(QStringLiteral("Open 3 h VBR MP3 (\"Öffnen\" handler: open, stand ready at 0) = GUI stall of an open"),
            summarize(opens), "ms");
    }

    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"memory-child", threeHours});
        child.waitForFinished(60000);
        const QList<QByteArray> kb = child.readAllStandardOutput().trimmed().split(' ');
        if (kb.size() == 2) {
            const Summary rss{1, kb[0].toDouble() / 1024, kb[0].toDouble() / 1024, kb[0].toDouble() / 1024, 0};
            const Summary peak{1, kb[1].toDouble() / 1024, kb[1].toDouble() / 1024, kb[1].toDouble() / 1024, 0};
            row(QStringLiteral("Memory (RSS) with the 3 h MP3 open, after a jump to its end and 10 s of playing"), rss, "MB");
            row(QStringLiteral("Memory peak (VmHWM) in that process"), peak, "MB");
        }
    }

    openMedium(*form, hour);
    {
        const LoopFigures loop = loopWhileTyping(*form, 30);
        row(QStringLiteral("Loop restart (RepetitionLoop::restart: seek + play) on the GUI thread, Dauer 1 s"), loop.handlerMs, "ms", 2);
        row(QStringLiteral("Longest event-loop gap per second while looping and typing"), loop.loopGapMs, "ms", 2);
        row(QStringLiteral("Key press to paint while looping (posted events, every 50 ms)"), loop.keyMs, "ms", 2);
    }

    {
        // The default loop, nobody typing: what the ticks and the playback cost.
        part<ReportingSlider>(*form, "durationSlider")->setValue(6);
        player(*form).play();
        const double cpuStart = cpuSeconds();
        const qint64 start = nowNs();
        spin(60000);
        const double percent = 100 * (cpuSeconds() - cpuStart) / (msSince(start) / 1000);
        row(QStringLiteral("CPU while the loop runs for 60 s (Dauer 6 s; whole process incl. decoding)"),
            Summary{1, percent, percent, percent, 0}, "% of one core", 2);

        // Slower and faster: the time stretch that keeps the pitch costs its share.
        RepetitionLoop &loop = *part<RepetitionLoop>(*form, "repetitionLoop");
        for (const int tempo : {50, 200}) {
            loop.setTempoPercent(tempo);
            player(*form).play();
            const double tempoCpuStart = cpuSeconds();
            const qint64 tempoStart = nowNs();
            spin(30000);
            const double tempoPercent = 100 * (cpuSeconds() - tempoCpuStart) / (msSince(tempoStart) / 1000);
            row(QStringLiteral("CPU while the loop runs for 30 s at tempo %1 % (Dauer 6 s)").arg(tempo),
                Summary{1, tempoPercent, tempoPercent, tempoPercent, 0}, "% of one core", 2);
        }
        loop.setTempoPercent(100);
    }

    {
        const FreshMemory memory = fillFreshMemory();
        row(QStringLiteral("Fill 100 MB of memory never used before (memset)"), memory.fresh, "ms");
        row(QStringLiteral("Fill 100 MB never used before, marked for huge pages"), memory.hugePages, "ms");
        row(QStringLiteral("Fill the same 100 MB once more"), memory.reused, "ms");
    }

    QTemporaryDir scratch;
    {
        const QString text = transcriptText(50 * 1000 * 1000);
        const QString path = scratch.filePath(QStringLiteral("gross.txt"));
        writeTranscript(path, text);
        std::vector<double> read, show, load, save;
        for (int i = 0; i < 3; ++i) {
            qint64 start = nowNs();
            const QString loaded = readTranscript(path).text;
            read.push_back(msSince(start));
            start = nowNs();
            transcript(*form).setPlainText(loaded);
            transcript(*form).viewport()->repaint();
            show.push_back(msSince(start));
            transcript(*form).clear();
            QCoreApplication::processEvents();

            start = nowNs();
            answer(*form, "transcriptOpenChooser", path);
            form->loadTranscript();
            transcript(*form).viewport()->repaint();
            load.push_back(msSince(start));

            const QString target = scratch.filePath(QStringLiteral("kopie.txt"));
            answer(*form, "transcriptSaveChooser", target);
            start = nowNs();
            form->saveTranscript();
            save.push_back(msSince(start));
            transcript(*form).clear();
            QCoreApplication::processEvents();
        }
        const double megabytes = QFileInfo(path).size() / 1e6;
        row(QStringLiteral("Load %1 MB transcript (\"Laden\": read + decode + setPlainText + paint)").arg(megabytes, 0, 'f', 1),
            summarize(load), "ms", 0);
        row(QStringLiteral("  of which readTranscript (read + decode)"), summarize(read), "ms", 0);
        row(QStringLiteral("  of which setPlainText + first paint"), summarize(show), "ms", 0);
        row(QStringLiteral("Save %1 MB transcript (\"Speichern\": encode paragraph by paragraph + write)").arg(megabytes, 0, 'f', 1),
            summarize(save), "ms", 0);
    }
    typingRows(*form, row);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 2 && qstrcmp(argv[1], "startup-child") == 0)
        return startupChild(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "memory-child") == 0)
        return memoryChild(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_window RECORDINGS_FOLDER | typing\n");
        return 2;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (qstrcmp(argv[1], "typing") == 0)
        return runTyping();
    return runAll(QString::fromLocal8Bit(argv[1]));
}
