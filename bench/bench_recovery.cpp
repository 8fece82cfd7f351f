// The recovery copy of unsaved text: how far the copy on disk lags behind the text, and whether typing
// stays instant while the copy is written. A QPlainTextEdit (the text area's class) with the store
// watching its document, on the offscreen platform.
// Usage: bench_recovery [FOLDER]   copies go to a temporary folder inside FOLDER (default: the current
//                                  folder), which should lie on the disk that holds the user's home
#include "support/Unattended.h"
#include "support/Measure.h"
#include "transcript/RecoveryStore.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <cstdio>
#include <map>
#include <sys/vfs.h>

namespace {

QString wordsText(int wordCount)
{
    QString text;
    for (int i = 0; i < wordCount; ++i)
        text += QStringLiteral("Wort") + QString::number(i % 97) + (i % 80 == 79 ? QStringLiteral("\r\n") : QStringLiteral(" "));
    return text;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Posts key presses as the window system would, one every `paceMs`, and records when the text area
// paints after each; timers (the store's among them) run in between as they would while typing.
Summary typeAtEnd(QPlainTextEdit &editor, int presses, int paceMs)
{
    std::vector<double> latencies;
    qint64 postedNs = 0;
    struct PaintWatch : QObject {
        std::function<void()> painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted();
            return false;
        }
    } watch;
    QEventLoop waitForPaint;
    watch.painted = [&] {
        if (postedNs) {
            latencies.push_back(msSince(postedNs));
            postedNs = 0;
            waitForPaint.quit();
        }
    };
    editor.viewport()->installEventFilter(&watch);
    for (int i = 0; i < presses; ++i) {
        postedNs = nowNs();
        QCoreApplication::postEvent(&editor, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        QCoreApplication::postEvent(&editor, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        QTimer::singleShot(2000, &waitForPaint, &QEventLoop::quit);
        waitForPaint.exec();
        spin(paceMs);
    }
    editor.viewport()->removeEventFilter(&watch);
    return summarize(latencies);
}

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

void row(const QString &what, const Summary &s, const QString &unit, int decimals = 1)
{
    printRow({what, QString::number(s.count), number(s.median, decimals), number(s.p95, decimals),
              number(s.max, decimals), unit});
}

QString fileSystemOf(const QString &path)
{
    struct statfs info;
    if (::statfs(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("?");
    switch (info.f_type) {
    case 0xEF53: return QStringLiteral("ext4");
    case 0x01021994: return QStringLiteral("tmpfs");
    case 0x9123683E: return QStringLiteral("btrfs");
    case 0x58465342: return QStringLiteral("xfs");
    case 0x794c7630: return QStringLiteral("overlayfs");
    default: return QStringLiteral("0x%1").arg(qulonglong(info.f_type), 0, 16);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    endPastLimit("bench_recovery", 20);
    const QuestionAnswerer answerer;
    const QString base = app.arguments().value(1, QDir::currentPath());
    QTemporaryDir scratch(base + QStringLiteral("/recovery-bench-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    const QString folder = scratch.filePath(QStringLiteral("hearback"));
    std::fprintf(stderr, "copies in %s (%s)\n", qPrintable(folder), qPrintable(fileSystemOf(scratch.path())));

    const QString words = wordsText(30000);
    QPlainTextEdit editor;
    editor.resize(900, 600);
    editor.setPlainText(words);
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor))
        std::fprintf(stderr, "the text area was not exposed\n");
    editor.setFocus();
    editor.moveCursor(QTextCursor::End);
    QTextDocument *document = editor.document();

    printHeader({"Measurement", "Runs", "Median", "p95", "Max", "Unit"});

    // What a copy costs on the GUI thread (taking the text) and in all (writeNow does everything here).
    {
        RecoveryStore store(folder);
        store.watch(document);
        std::vector<double> take, whole;
        for (int i = 0; i < 50; ++i) {
            qint64 start = nowNs();
            const QString raw = document->toRawText();
            take.push_back(msSince(start));
            store.setUnsavedText(raw); // marks it unsaved; the write below takes the document's text
            start = nowNs();
            store.writeNow();
            whole.push_back(msSince(start));
        }
        row(QStringLiteral("Copy of 30,000 words: taking the text on the GUI thread"), summarize(take), "ms", 2);
        row(QStringLiteral("Copy of 30,000 words: whole write (encode, write, fsync, rename, fsync folder)"), summarize(whole), "ms", 2);
        store.markClean();
    }

    // Key press to paint at the end of the text: without a store, with the store's default delay, and
    // with a copy handed over after every key press, so that the writer is busy nearly all the time.
    const int presses = 300, paceMs = 30;
    row(QStringLiteral("Key press to paint at the end of 30,000 words, no recovery copy"), typeAtEnd(editor, presses, paceMs), "ms", 2);
    for (const int delay : {1000, 0}) {
        RecoveryStore store(folder);
        store.setDelay(delay);
        store.watch(document);
        int copies = 0;
        QObject::connect(&store, &RecoveryStore::copyWritten, [&copies] { ++copies; });
        const Summary keys = typeAtEnd(editor, presses, paceMs);
        spin(delay + 200);
        row(QStringLiteral("Key press to paint at the end of 30,000 words, copy after %1 ms (%2 copies written meanwhile)")
                .arg(delay).arg(copies),
            keys, "ms", 2);
        store.markClean();
    }

    // From a change to a copy that contains it: typing in bursts at 30–300 ms per key with pauses of up
    // to 3 s, as a transcriber listens and types. Timed when the store reports the copy on disk.
    {
        RecoveryStore store(folder);
        store.watch(document);
        std::map<quint64, qint64> changedNs; // change number -> when it happened
        quint64 changes = 0;
        QObject::connect(document, &QTextDocument::contentsChanged, [&] { changedNs[++changes] = nowNs(); });
        std::vector<double> lags;
        QObject::connect(&store, &RecoveryStore::copyWritten, [&](quint64 upTo) {
            const qint64 now = nowNs();
            while (!changedNs.empty() && changedNs.begin()->first <= upTo) {
                lags.push_back((now - changedNs.begin()->second) / 1e6);
                changedNs.erase(changedNs.begin());
            }
        });
        QRandomGenerator random(14);
        const qint64 endNs = nowNs() + qint64(30) * 1000000000;
        while (nowNs() < endNs) {
            const int burst = random.bounded(5, 60);
            for (int i = 0; i < burst; ++i) {
                QTest::keyClick(&editor, Qt::Key_B);
                spin(random.bounded(30, 300));
            }
            spin(random.bounded(0, 3000));
        }
        spin(2500);
        row(QStringLiteral("Copy lags the text: change to copy on disk, 30,000 words, 30 s of typing in bursts"),
            summarize(lags), "ms", 0);
        store.markClean();
    }
    return 0;
}
