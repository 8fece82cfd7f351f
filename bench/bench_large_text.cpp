// Large texts in the window: a personal word list of a million words (start to window, and to the first
// marks), and a 60 MB transcript with spell checking on, in ordinary lines and on a single line, loaded
// three times into one window (how long "Laden" takes, and the longest event-loop gap in the 30 s after
// it), then a 45 MB draft imported over it, emptied, and a rescued 60 MB text put back; the check for
// another program's change before a save and when the window comes to the front, on a 3-hour and on the
// 60 MB transcript.
// Usage: bench_large_text                          (prints Markdown tables)
//        bench_large_text startup-child            (internal: prints when its window was first painted
//                                                   and when its first words were marked)
#include "app/FailureDisplay.h"
#include "app/FileChooser.h"
#include "app/MainWindow.h"
#include "app/RecoveryPrompt.h"
#include "app/SpellMenu.h"
#include "app/TranscriptEdit.h"
#include "app/TranscriptSession.h"
#include "core/LargeBlocks.h"
#include "core/TimeTexts.h"
#include "playback/MpvEngine.h"
#include "support/Unattended.h"
#include "support/LoopWatch.h"
#include "support/Measure.h"
#include "transcript/RecoveryStore.h"
#include "transcript/SpellChecker.h"
#include "transcript/TranscriptFile.h"
#include "transcript/TranscriptStamp.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <functional>

namespace {

constexpr int listWords = 1'000'000;
constexpr qsizetype transcriptCharacters = 60'000'000;
constexpr int runs = 3;

// One made-up word a line, as many as the list holds.
void writeWordList(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile list(path);
    list.open(QIODevice::WriteOnly);
    QByteArray bytes;
    for (int i = 0; i < listWords; ++i)
        bytes += "Eigenname" + QByteArray::number(i, 36) + '\n';
    list.write(bytes);
}

// Paragraphs of a transcript with one misspelt word each, or all of it on one line.
QString transcriptText(bool oneLine)
{
    const QString paragraph = QStringLiteral("I: Das ist ein ganz gewöhnlicher Satz mit einem Hsaus darin, wie er "
                                             "beim Abtippen eines Gesprächs entsteht.");
    const QString separator = oneLine ? QStringLiteral(" ") : QStringLiteral("\r\n");
    QString text;
    text.reserve(transcriptCharacters + paragraph.size());
    while (text.size() < transcriptCharacters)
        text += paragraph + separator;
    return text;
}

std::unique_ptr<MainWindow> makeWindow()
{
    auto form = std::make_unique<MainWindow>(
        std::make_unique<MpvEngine>(nullptr, MpvEngine::Options{{"ao", "null"}, {"vo", "null"}}));
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        std::fprintf(stderr, "the window was not exposed\n");
    return form;
}

SpellChecker &checkerOf(const MainWindow &form)
{
    return form.findChild<SpellMenu *>()->checker();
}

void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int startupChild(int argc, char *argv[])
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    MainWindow form(std::make_unique<MpvEngine>());
    LoopWatch watch;
    struct FirstPaint : QObject {
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                std::printf("%lld\n", nowNs());
                qApp->removeEventFilter(this);
            }
            return false;
        }
    } firstPaint;
    form.centralWidget()->installEventFilter(&firstPaint);
    SpellChecker &checker = checkerOf(form);
    // After the window's own handlers, which mark what it shows.
    QObject::connect(&checker, &SpellChecker::loaded, &app, [&watch] {
        std::printf("%lld\n%.1f\n", nowNs(), watch.takeLongest());
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    form.show();
    return app.exec();
}

void startupRows(const QString &dataHome)
{
    writeWordList(dataHome + QStringLiteral("/hearback/woerterbuch.txt"));
    std::vector<double> shown, marked, gaps;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    for (int i = 0; i < 5; ++i) {
        QProcess child;
        child.setProcessEnvironment(environment);
        const qint64 start = nowNs();
        child.start(QCoreApplication::applicationFilePath(), {"startup-child"});
        child.waitForFinished(60000);
        const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
        if (lines.size() < 3)
            continue;
        shown.push_back((lines[0].toLongLong() - start) / 1e6);
        marked.push_back((lines[1].toLongLong() - start) / 1e6);
        gaps.push_back(lines[2].toDouble());
    }
    printRow({QStringLiteral("Start to window shown, list of 1,000,000 words"), triple(summarize(shown), 0), "ms"});
    printRow({QStringLiteral("Start to dictionary and list read, words on screen checked"), triple(summarize(marked), 0), "ms"});
    printRow({QStringLiteral("  longest event-loop gap meanwhile"), triple(summarize(gaps), 1), "ms"});

    std::vector<double> reading;
    const QString listPath = dataHome + QStringLiteral("/hearback/woerterbuch.txt");
    for (int i = 0; i < runs; ++i) {
        qint64 start = nowNs();
        SpellChecker withoutList(SpellChecker::germanDictionary(), QString());
        const double dictionaryMs = msSince(start);
        start = nowNs();
        SpellChecker withList(SpellChecker::germanDictionary(), listPath);
        reading.push_back(msSince(start) - dictionaryMs);
    }
    printRow({QStringLiteral("Reading the list of 1,000,000 words (beyond the dictionary)"), triple(summarize(reading), 0), "ms"});
}

// A draft of speech recognition near the largest that is read: 450,000 cues, half a second apart.
QByteArray largeDraft()
{
    const auto time = [](int ms) { return formatSubtitleTime(ms, u',').toLatin1(); };
    QByteArray bytes;
    for (int i = 0; i < 450'000; ++i) {
        bytes += QByteArray::number(i + 1) + "\r\n" + time(i * 500) + " --> " + time(i * 500 + 400)
                 + "\r\nDas ist ein ganz gew\xC3\xB6hnlicher Satz mit einem Hsaus darin.\r\n\r\n";
    }
    return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// A command that fills or empties the text area: the time until it is done, and the longest gap meanwhile.
void timedUntilIn(const TranscriptSession &session, const QString &label, const std::function<void()> &command)
{
    LoopWatch watch;
    spin(100);
    watch.takeLongest();
    const qint64 start = nowNs();
    FailureDisplay::run(command);
    while (session.isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    printRow({label, triple(summarize({msSince(start)}), 0), "ms"});
    printRow({QStringLiteral("    longest event-loop gap meanwhile"), triple(summarize({watch.takeLongest()}), 1), "ms"});
}

// The 60 MB as the unsaved text of a program that ended without saving, put back with "Ja" at the question:
// the takeover (the copy read, this program's own written and synced) stands still by design, so that the
// text is never without a copy; then the text goes in between the events.
void rescueRows(MainWindow &form, const TranscriptSession &session)
{
    {
        RecoveryStore ended;
        ended.setUnsavedText(transcriptText(false));
        ended.writeNow();
    }
    form.findChild<RecoveryPrompt *>(QStringLiteral("recoveryPrompt"))->answer = [](const QString &) { return true; };
    LoopWatch watch;
    spin(100);
    watch.takeLongest();
    const qint64 start = nowNs();
    FailureDisplay::run([&] { form.offerRecoveredText(); });
    const double takeover = msSince(start);
    QCoreApplication::processEvents();
    watch.takeLongest(); // the takeover itself
    while (session.isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    printRow({QStringLiteral("  a rescued 60 MB text put back (once): the takeover"), triple(summarize({takeover}), 0), "ms"});
    printRow({QStringLiteral("    until all in"), triple(summarize({msSince(start)}), 0), "ms"});
    printRow({QStringLiteral("    longest event-loop gap after the takeover"), triple(summarize({watch.takeLongest()}), 1), "ms"});
}

void transcriptRows(const QString &folder, bool oneLine)
{
    const QString path = folder + (oneLine ? QStringLiteral("/eine-zeile.txt") : QStringLiteral("/zeilen.txt"));
    writeTranscript(path, transcriptText(oneLine));
    const QString what = oneLine ? QStringLiteral("60 MB transcript on one line (refused)")
                                 : QStringLiteral("60 MB transcript in lines");
    std::vector<double> load, allIn, during, after;
    // One window, as the program has: the first load goes into the empty text, the later ones replace
    // the 60 MB loaded before.
    const std::unique_ptr<MainWindow> form = makeWindow();
    const TranscriptSession *session = form->findChild<TranscriptSession *>(QStringLiteral("transcriptSession"));
    for (int i = 0; i < runs; ++i) {
        SpellChecker &checker = checkerOf(*form);
        while (checker.isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        LoopWatch watch;
        spin(100);
        watch.takeLongest();
        form->findChild<FileChooser *>(QStringLiteral("transcriptOpenChooser"))->answer = [path] {
            return std::optional<QString>(path);
        };
        const qint64 start = nowNs();
        FailureDisplay::run([&] { form->loadTranscript(); });
        form->findChild<TranscriptEdit *>(QStringLiteral("transcript"))->viewport()->repaint();
        load.push_back(msSince(start));
        QCoreApplication::processEvents();
        watch.takeLongest(); // "Laden" and the first piece
        while (session->isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        allIn.push_back(msSince(start));
        during.push_back(watch.takeLongest());
        spin(30000);
        after.push_back(watch.takeLongest());
    }
    printRow({QStringLiteral("Load %1 with checking on (\"Laden\" + first paint)").arg(what), triple(summarize(load), 0), "ms"});
    printRow({QStringLiteral("  until all of it is in"), triple(summarize(allIn), 0), "ms"});
    printRow({QStringLiteral("  longest event-loop gap meanwhile"), triple(summarize(during), 1), "ms"});
    printRow({QStringLiteral("  longest event-loop gap in the 30 s after it"), triple(summarize(after), 1), "ms"});
    if (oneLine)
        return;
    // Once each, since each leaves another text: a draft imported over the loaded text, then that emptied.
    const QString draft = folder + QStringLiteral("/entwurf.srt");
    writeFile(draft, largeDraft());
    // The form with a mark before every segment: the import dialog's option.
    auto *chooser = form->findChild<FileChooser *>(QStringLiteral("draftChooser"));
    chooser->answer = [chooser, draft] {
        chooser->setOptionOn(true);
        return std::optional<QString>(draft);
    };
    timedUntilIn(*session, QStringLiteral("  \"Entwurf importieren\" of a %1 MB draft over it (once): until all in")
                               .arg(QFileInfo(draft).size() / 1'000'000),
                 [&] { form->findChild<QAction *>(QStringLiteral("importDraftAction"))->trigger(); });
    timedUntilIn(*session, QStringLiteral("  \"Textfeld leeren\" of the draft (once): until empty"),
                 [&] { form->clearTranscript(); });
    rescueRows(*form, *session);
}

// Three hours of talk: some 27,000 words in 2,500 turns, each after a time mark.
QString threeHourTranscript()
{
    QString text;
    for (int turn = 0; turn < 2500; ++turn) {
        text += formatTimeMark(turn * 4000) + QStringLiteral(" %1: ").arg(turn % 2 ? QLatin1Char('B') : QLatin1Char('I'));
        for (int word = 0; word < 11; ++word)
            text += QStringLiteral("Gesprächswort ");
        text += QStringLiteral("\r\n");
    }
    return text;
}

// The stamp is checked as a save and the window's activation check it; each call on a copy, since a
// check that reads renews its stamp.
void changeCheckRow(const QString &label, const QString &path, bool stampedLongAfterTheWrite)
{
    const TranscriptStamp stamp = stampTranscriptFile(path);
    std::vector<double> checks;
    for (int i = 0; i < 20; ++i) {
        TranscriptStamp copy = stamp;
        if (!stampedLongAfterTheWrite)
            copy.takenNs = copy.statusChangedNs; // as right after the program's own save
        const qint64 start = nowNs();
        changedOnDisk(copy, path);
        checks.push_back(msSince(start));
    }
    printRow({label, triple(summarize(checks), 2), "ms"});
}

// Run last, so that both files were written minutes before they are stamped, as a loaded file was.
void changeCheckRows(const QString &threeHours, const QString &large)
{
    changeCheckRow(QStringLiteral("Change check (before a save, window to the front), 3-hour transcript (%1 KB)")
                       .arg(QFileInfo(threeHours).size() / 1024), threeHours, true);
    changeCheckRow(QStringLiteral("Change check (before a save, window to the front), 60 MB transcript"), large, true);
    changeCheckRow(QStringLiteral("  the same within 2 s of its own save (content read)"), large, false);
}

} // namespace

int main(int argc, char *argv[])
{
    takeLargeBlocksFromSystem(); // as the program does
    if (argc >= 2 && qstrcmp(argv[1], "startup-child") == 0)
        return startupChild(argc, argv);
    QApplication app(argc, argv);
    endPastLimit("bench_large_text", 30);
    const QuestionAnswerer answerer;
    std::setlocale(LC_NUMERIC, "C");
    FailureDisplay::setPresenter([](const QString &, const QString &text) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    });
    QTemporaryDir scratch;
    const QString dataHome = scratch.filePath(QStringLiteral("data"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    // The window's copies of unsaved text, and the one it is offered, in the scratch folder too.
    qputenv("XDG_STATE_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("state"))));
    printHeader({QStringLiteral("Large texts (median / p95 / max)"), QStringLiteral("Figure"), QStringLiteral("Unit")});
    const QString threeHours = scratch.filePath(QStringLiteral("drei-stunden.txt"));
    writeTranscript(threeHours, threeHourTranscript());
    startupRows(dataHome);
    transcriptRows(scratch.path(), false);
    transcriptRows(scratch.path(), true);
    changeCheckRows(threeHours, scratch.filePath(QStringLiteral("zeilen.txt")));
    return 0;
}
