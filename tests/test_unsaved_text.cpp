// Typed text is never lost: closing asks when the text is unsaved, and only then; a copy left by a program
// that ended without saving is offered at the next start; a signal to end keeps the copy and ends cleanly.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>

#include "app/RecoveryPrompt.h"
#include "app/SpellMenu.h"
#include "app/TerminationSignals.h"
#include "app/TranscriptEdit.h"
#include "app/TranscriptSession.h"
#include "app/UnsavedTextQuestion.h"
#include "support/Harness.h"
#include "transcript/OldContentCopy.h"
#include "transcript/RecoveryStore.h"
#include "transcript/SpellChecker.h"
#include "transcript/SpellHighlighter.h"
#include "transcript/UnfinishedSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Answer = UnsavedTextQuestion::Answer;
// Puts the enum into the answer column of close_data(): QTest holds each cell as a QVariant, and
// QFETCH takes it out again by its type. The macro has to stand at global scope.
Q_DECLARE_METATYPE(Answer)

class UnsavedTextTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void close_data();
    void close();
    void undoneEditsCountAsSaved();
    void loadedTextKeepsNoCopy();
    void leftoverTextIsOffered_data();
    void leftoverTextIsOffered();
    void aLongRescuedTextKeepsItsCopyWhileItGoesIn();
    void unfinishedSaveIsOfferedOnlyWhereItHelps_data();
    void unfinishedSaveIsOfferedOnlyWhereItHelps();
    void terminationSignalKeepsTheText();
    void programEndsCleanlyOnTerminationSignal_data();
    void programEndsCleanlyOnTerminationSignal();

private:
    // Built by init() and dropped by cleanup() for each test and each data row, so no text, answer
    // or message passes from one row to the next. Three tests build a second Harness of their own,
    // after preparing the state folder it is to find.
    std::unique_ptr<Harness> m_h;
    // One folder for all tests and rows: files written by one row are still there in the next.
    // Tests therefore overwrite what they use or put the row's name into the file name.
    QTemporaryDir m_dir;
    // Counted up by the answers that close() and undoneEditsCountAsSaved() install; init() sets it
    // back to 0.
    int m_questions = 0;
};

// QTest runs this before each data row. A failed check here skips the row, so the tests may take a
// visible window for granted; close() compares isVisible() afterwards.
void UnsavedTextTest::init()
{
    m_h = std::make_unique<Harness>();
    m_h->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_h->window.get(), 30000));
    m_questions = 0;
}

void UnsavedTextTest::cleanup()
{
    // Without this, the assignment in init() would build the new Harness while the old one was
    // still alive, and destroy the old one only after that.
    m_h.reset();
}

void UnsavedTextTest::close_data()
{
    // Read by close() as keywords, looked for in a fixed order: typed, saved, cleared. "typed
    // saved" types the text and then saves it; an empty string does nothing.
    QTest::addColumn<QString>("before"); // what happened to the text
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("saveTo"); // "" cancels the save dialog, "missing/" fails the save
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("closes");

    // Rows that expect no question still answer Cancel: should one be asked after all, the window
    // stays open and the count is 1, so the row fails.
    QTest::addRow("empty at start") << "" << Answer::Cancel << "" << 0 << true;
    QTest::addRow("typed, saved") << "typed saved" << Answer::Cancel << "" << 0 << true;
    QTest::addRow("typed, then cleared") << "typed cleared" << Answer::Cancel << "" << 0 << true;
    QTest::addRow("typed, discard") << "typed" << Answer::Discard << "" << 1 << true;
    QTest::addRow("typed, cancel") << "typed" << Answer::Cancel << "" << 1 << false;
    QTest::addRow("typed, save") << "typed" << Answer::Save << "neu.txt" << 1 << true;
    QTest::addRow("typed, save cancelled") << "typed" << Answer::Save << "" << 1 << false;
    // Nothing creates the folder "fehlt" in m_dir, so the file cannot be written. The failed save
    // has to keep the window open, just as a cancelled one does.
    QTest::addRow("typed, save fails") << "typed" << Answer::Save << "fehlt/neu.txt" << 1 << false;
}

void UnsavedTextTest::close()
{
    QFETCH(QString, before);
    QFETCH(Answer, answer);
    QFETCH(QString, saveTo);
    QFETCH(int, questions);
    QFETCH(bool, closes);
    Harness &h = *m_h;
    // Answers in place of the user and counts, so that the row can check both how the question was
    // answered and whether it was asked at all.
    h.find<UnsavedTextQuestion>("unsavedTextQuestion")->answer = [this, answer] {
        ++m_questions;
        return answer;
    };
    if (before.contains(QLatin1String("typed"))) {
        h.transcript()->setFocus();
        QTest::keyClicks(h.transcript(), QStringLiteral("Guten Tag"));
    }
    if (before.contains(QLatin1String("saved"))) {
        h.answer("transcriptSaveChooser", m_dir.filePath(QStringLiteral("vorher.txt")));
        h.window->saveTranscript();
    }
    if (before.contains(QLatin1String("cleared")))
        h.window->clearTranscript();
    // Taken after the preparation and before closing: empty for "typed cleared", "Guten Tag" for
    // the other typed rows. Closing must leave the text alone, whether it succeeds or not.
    const QString textBefore = h.transcript()->toPlainText();
    // From here on the save dialog belongs to the closing. An empty optional is a cancelled
    // dialog, otherwise the path lies in m_dir; the earlier answer with "vorher.txt" served only
    // the save before it.
    h.answer("transcriptSaveChooser",
             saveTo.isEmpty() ? std::optional<QString>() : std::optional<QString>(m_dir.filePath(saveTo)));

    // QWidget::close() returns false when the window refuses the close event, which is how a
    // Cancel, a cancelled save dialog and a failed save show here.
    QCOMPARE(h.window->close(), closes);
    QCOMPARE(m_questions, questions);
    QCOMPARE(h.window->isVisible(), !closes);
    QCOMPARE(h.transcript()->toPlainText(), textBefore);
    // Only the failed save may tell the user something, and exactly once; a cancelled save dialog
    // is no error and stays silent.
    if (saveTo == QLatin1String("fehlt/neu.txt")) {
        QCOMPARE(h.messages.size(), 1);
        QVERIFY2(h.messages.first().contains(QLatin1String("kann nicht erstellt werden")), qPrintable(h.messages.first()));
    } else {
        QVERIFY(h.messages.isEmpty());
    }
    if (saveTo == QLatin1String("neu.txt")) {
        QFile saved(m_dir.filePath(saveTo));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Compared as bytes: the file holds the typed text alone, with no byte order mark and no
        // line end added.
        QCOMPARE(saved.readAll(), QByteArray("Guten Tag"));
    }
}

void UnsavedTextTest::undoneEditsCountAsSaved()
{
    Harness &h = *m_h;
    // Cancel would keep the window open, so a needless question fails both checks at the end:
    // close() would return false and the count would be 1.
    h.find<UnsavedTextQuestion>("unsavedTextQuestion")->answer = [this] {
        ++m_questions;
        return Answer::Cancel;
    };
    h.transcript()->setFocus();
    QTest::keyClicks(h.transcript(), QStringLiteral("x"));
    // Undo takes the document back to the state that counts as saved. That differs from the "typed
    // cleared" row of close_data(), where clearTranscript() empties the text.
    QTest::keyClick(h.transcript(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(h.transcript()->toPlainText().isEmpty());
    QVERIFY(h.window->close());
    QCOMPARE(m_questions, 0);
}

// Underlining a typo changes how the text looks, not the text: a loaded transcript still counts as saved,
// and an end by signal leaves no copy of it behind.
void UnsavedTextTest::loadedTextKeepsNoCopy()
{
    Harness &h = *m_h;
    auto *spelling = h.transcript()->findChild<SpellMenu *>();
    QVERIFY(spelling);
    // Whether there is a dictionary is known only once loading has ended; asked earlier,
    // isAvailable() could skip the test on a machine that has one.
    QTRY_VERIFY_WITH_TIMEOUT(!spelling->checker().isLoading(), 30000); // read in the background
    if (!spelling->checker().isAvailable())
        QSKIP("no German dictionary (hunspell-de-de), so nothing is underlined");
    const QString path = m_dir.filePath(QStringLiteral("abschrift.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // "Hsaus" is misspelt on purpose: without a word to underline, the highlighter would have no
    // formats to set and the test would show nothing.
    file.write("I: Ein Hsaus am See.\r\nB: Ja.");
    file.close();
    h.answer("transcriptOpenChooser", path);
    h.window->loadTranscript();
    // The underlining has to be in place before the modified flag is looked at, so the highlighter
    // is settled and waiting events are run first.
    spelling->highlighter().settle();
    QCoreApplication::processEvents();

    QVERIFY(!h.transcript()->document()->isModified());
    // The same call that terminationSignalKeepsTheText() ties to the signal, made directly here.
    // With nothing unsaved it must not write a copy.
    h.window->keepUnsavedText();
    QVERIFY(!QFile::exists(h.find<RecoveryStore>("recoveryStore")->copyPath()));
}

void UnsavedTextTest::leftoverTextIsOffered_data()
{
    // Taken in order, one for each question. Ja needs a single answer; Nein leads to a second
    // question, where true deletes the copy and false keeps it.
    QTest::addColumn<QList<bool>>("answers"); // to the offer, then to the question before deleting
    QTest::addColumn<QString>("outcome");
    QTest::addRow("Ja restores it as unsaved text") << QList<bool>{true} << "restored";
    QTest::addRow("Nein, then delete it") << QList<bool>{false, true} << "deleted";
    QTest::addRow("Nein, then keep it") << QList<bool>{false, false} << "kept";
}

void UnsavedTextTest::leftoverTextIsOffered()
{
    QFETCH(QList<bool>, answers);
    QFETCH(QString, outcome);
    QTemporaryDir state;
    // Set before either store is built, so that the window of the Harness below looks for
    // leftovers in the folder where the earlier store puts its copy.
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    const QString text = QStringLiteral("I: Grüß Gott.\nB: Guten Tag.");
    QString leftoverPath;
    {
        // A program that ended with unsaved text.
        RecoveryStore earlier;
        // The store goes out of scope with its text never saved, and its copy stays on disk; the
        // check after the block makes sure of that before the offer is tested.
        earlier.setUnsavedText(text);
        QVERIFY(earlier.writeNow());
        leftoverPath = earlier.copyPath();
    }
    QVERIFY(QFile::exists(leftoverPath));

    Harness h;
    QStringList questions, notes;
    auto *prompt = h.find<RecoveryPrompt>("recoveryPrompt");
    prompt->answer = [&](const QString &question) {
        questions << question;
        // The question is appended first, so the first one reads index 0. value() gives false
        // beyond the end of the list, and a surplus question then fails the comparison of the
        // sizes.
        return answers.value(questions.size() - 1);
    };
    prompt->noted = [&](const QString &note) { notes << note; };
    h.window->offerRecoveredText();
    qunsetenv("XDG_STATE_HOME");

    QCOMPARE(questions.size(), answers.size());
    // Only the beginning is compared, since the time after "Stand: " changes from run to run. The
    // length counts characters: 13 + 1 line break + 13 = 27, whereas UTF-8 would take 29 bytes
    // because of ü and ß.
    QVERIFY2(questions.first().startsWith(QStringLiteral("Hearback wurde beendet, ohne dass der Text gespeichert wurde. "
                                                         "Den geretteten Text (27 Zeichen, Stand: ")),
             qPrintable(questions.first()));
    // Restored text changes owner: the leftover file goes and this window's own store holds a
    // copy, so the text is on disk even if the program ends again before it is saved.
    if (outcome == "restored") {
        QCOMPARE(h.transcript()->toPlainText(), text);
        QVERIFY(h.transcript()->document()->isModified()); // closing asks about it
        QVERIFY(!QFile::exists(leftoverPath)); // now this program's copy
        QVERIFY(QFile::exists(h.find<RecoveryStore>("recoveryStore")->copyPath()));
    } else {
        QVERIFY(h.transcript()->toPlainText().isEmpty());
        QCOMPARE(QFile::exists(leftoverPath), outcome == "kept");
        // Keeping the copy is the only outcome that needs a note, as the user has to learn where
        // it lies.
        QCOMPARE(notes, outcome == "kept" ? QStringList{RecoveryPrompt::keptText({leftoverPath, 27, {}})} : QStringList{});
    }
}

void UnsavedTextTest::unfinishedSaveIsOfferedOnlyWhereItHelps_data()
{
    // Names the state the test builds on disk before the window starts. The answer matters only in
    // rows where a question is expected; the others pass false.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("outcome"); // restored, beside, kept, deleted, set aside

    QTest::addRow("cut short while written") << "partial copy" << false << false << "deleted";
    QTest::addRow("damaged, file changed since") << "damaged copy" << false << false << "set aside";
    QTest::addRow("file left incomplete, Ja") << "left incomplete" << true << true << "restored";
    QTest::addRow("file left incomplete, Nein") << "left incomplete" << true << false << "kept";
    QTest::addRow("file written later, Ja") << "changed since" << true << true << "beside";
    QTest::addRow("save wrote nothing") << "unchanged" << false << false << "deleted";
}

// At the next start, the old content of an interrupted save in place is offered only where it can
// help: whole, and over the file only where the file is what the save left (Ja the default then);
// the old bytes come back exactly as they were.
void UnsavedTextTest::unfinishedSaveIsOfferedOnlyWhereItHelps()
{
    QFETCH(QString, situation);
    QFETCH(bool, asked);
    QFETCH(bool, answer);
    QFETCH(QString, outcome);
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    // A guard rather than a call at the end, because each failing QVERIFY or QCOMPARE returns from
    // the function at once and the variable would stay set for the tests after it.
    const auto unset = qScopeGuard([] { qunsetenv("XDG_STATE_HOME"); });
    // The row's name keeps the targets apart, since m_dir lasts over all rows and the "beside" row
    // leaves a second file there.
    const QString target = m_dir.filePath(QStringLiteral("abschrift-%1.txt").arg(QTest::currentDataTag()));
    // 30 bytes in UTF-8 times 2000 make 60000 bytes of old content; the new content is 5 times
    // 3000, or 15000. The two differ in length and line ends, so a mix of them cannot pass for
    // either.
    const QByteArray old = QByteArray("I: Grüß Gott.\nB: Guten Tag.\n").repeated(2000); // LF, as written elsewhere
    const QByteArray newBytes = QByteArray("neu\r\n").repeated(3000);
    const auto writeBytes = [](const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode) {
        QFile file(path);
        return file.open(mode) && file.write(bytes) == bytes.size();
    };
    QVERIFY(writeBytes(target, old, QIODevice::WriteOnly));
    const QString copyFolder = stateFolder();
    if (situation == "partial copy") {
        // As an earlier program left it: the path, NUL, the first third of the content.
        QVERIFY(makeStateFolders(copyFolder));
        // 20000 of the 60000 bytes: the copy was cut short before the save touched the target,
        // which is still whole. There is nothing to rescue, and the copy is to be deleted without
        // a word.
        QVERIFY(writeBytes(copyFolder + "/ueberschreiben-4242-x.alt", QFile::encodeName(target) + '\0' + old.left(old.size() / 3),
                           QIODevice::WriteOnly));
    } else {
        // A save in place that ended once its copy was whole.
        const QByteArray path = QFile::encodeName(target);
        // Opened for reading and writing, as the same descriptor serves the copy and the partial
        // write below. It closes with the block.
        FileDescriptor file(::open(path.constData(), O_RDWR | O_CLOEXEC));
        struct stat info;
        QCOMPARE(::fstat(file.get(), &info), 0);
        // Only the object ends with the block; the file it wrote stays in the state folder, where
        // the later steps and the window find it.
        OldContentCopy copy(file.get(), info, path, newBytes, {});
        QVERIFY2(copy.exists(), qPrintable(copy.why()));
        // The first 8192 of the 15000 new bytes go over the old ones, so the target holds 8192 new
        // bytes followed by 51808 old ones: what a save leaves when it is cut off midway.
        if (situation == "left incomplete")
            QCOMPARE(::pwrite(file.get(), newBytes.constData(), 8192, 0), ssize_t(8192));
    }
    // Eight more bytes at the end: the target now matches neither the old content nor anything the
    // interrupted save could have left.
    if (situation == "changed since" || situation == "damaged copy")
        QVERIFY(writeBytes(target, "Nachtrag", QIODevice::Append));
    if (situation == "damaged copy") {
        const QString copy = QDir(copyFolder).entryInfoList({"ueberschreiben-*"}, QDir::Files).first().filePath();
        QFile file(copy);
        // ReadWrite does not truncate, so one byte is overwritten and the copy keeps its length;
        // looking at the size alone would not show the damage.
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(200) && file.write("X") == 1);
    }
    QFile now(target);
    QVERIFY(now.open(QIODevice::ReadOnly));
    // What the target holds once the situation is built. Each outcome but "restored" must leave
    // exactly these bytes.
    const QByteArray fileBefore = now.readAll();
    now.close();

    Harness h;
    QStringList questions, notes;
    auto *prompt = h.find<RecoveryPrompt>("recoveryPrompt");
    // Has to be listed before the offer, which may restore, delete or rename the copies. The
    // expected question, note and path further down are all made from this list.
    const QList<UnfinishedSave> offered = unfinishedSaves();
    prompt->answer = [&](const QString &question) {
        questions << question;
        return answer;
    };
    prompt->noted = [&](const QString &note) { notes << note; };
    h.window->offerRecoveredText();

    QCOMPARE(questions.size(), asked ? 1 : 0);
    const auto contents = [](const QString &path) {
        QFile file(path);
        // A marker instead of empty bytes, so that a missing file cannot be mistaken for an empty
        // one in a failed comparison.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<fehlt>");
    };
    const QStringList left = QDir(copyFolder).entryList({"ueberschreiben-*"}, QDir::Files);
    if (asked) {
        QCOMPARE(offered.size(), 1);
        QCOMPARE(questions.first(), RecoveryPrompt::unfinishedSaveQuestion(offered.first()));
        // Ja is the default only where the file is what the save left. For a file changed since,
        // Ja writes to another path, and the default is Nein.
        QCOMPARE(RecoveryPrompt::unfinishedSaveDefaultsToYes(offered.first()), situation == "left incomplete");
    }
    if (outcome == "restored") {
        QCOMPARE(contents(target), old);
    } else if (outcome == "beside") {
        QVERIFY2(questions.first().contains("danach geändert"), qPrintable(questions.first()));
        QCOMPARE(contents(target), fileBefore);
        // The later changes in the target survive, and the old content goes to a path of its own.
        QCOMPARE(contents(offered.first().restorePath), old);
    } else {
        QCOMPARE(contents(target), fileBefore);
    }
    if (outcome == "kept") {
        QCOMPARE(notes, QStringList{RecoveryPrompt::unfinishedSaveKeptText(offered.first())});
        QCOMPARE(left.size(), 1);
    } else if (outcome == "set aside") {
        QCOMPARE(left.size(), 1);
        // A damaged copy is not deleted but renamed, and the one note ends with its new full path
        // so that the user can find it.
        QVERIFY(left.first().endsWith(".alt.unvollstaendig"));
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().endsWith(QDir(copyFolder).filePath(left.first())), qPrintable(notes.first()));
    } else {
        // Covers "restored" and "beside" as well as "deleted": once the content is back in a file,
        // the copy has done its work and goes without a note.
        QCOMPARE(notes, QStringList{});
        QCOMPARE(left, QStringList{});
    }
}

// Put in between the events as a large file is; meanwhile the copy holds all of it, and a transcript given
// on the command line waits behind the question about it.
void UnsavedTextTest::aLongRescuedTextKeepsItsCopyWhileItGoesIn()
{
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QStringList lines;
    // Enough lines that the text is still going in after three rounds of events; a short one would
    // be complete before the checks could look at it.
    for (int i = 0; i < 300000; ++i)
        lines << QStringLiteral("Zeile %1 gerettet").arg(i);
    const QString text = lines.join(u'\n');
    {
        RecoveryStore earlier;
        earlier.setUnsavedText(text);
        QVERIFY(earlier.writeNow());
    }
    const QString given = m_dir.filePath(QStringLiteral("abschrift.txt"));
    QFile file(given);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("von der Platte");
    file.close();

    Harness h;
    h.find<RecoveryPrompt>("recoveryPrompt")->answer = [](const QString &) { return true; };
    int asked = 0;
    h.find<UnsavedTextQuestion>("unsavedTextQuestion")->answer = [&] {
        ++asked;
        return Answer::Cancel;
    };
    h.window->offerRecoveredText();
    qunsetenv("XDG_STATE_HOME");
    auto *session = h.find<TranscriptSession>("transcriptSession");
    auto *store = h.find<RecoveryStore>("recoveryStore");
    // Reads the file anew at each call, since what is on disk at that moment is what a sudden end
    // of the program would leave.
    const auto copy = [store] {
        QFile file(store->copyPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
    };
    QVERIFY(session->isLoading());
    QVERIFY(h.transcript()->toPlainText().size() < text.size());
    // The document holds only part of the text here. Were the copy written from the document, it
    // would shrink to that part, and an end now would lose the rest.
    for (int events = 0; events < 3 && session->isLoading(); ++events) {
        QCoreApplication::processEvents();
        QCOMPARE(copy(), text);
    }
    // If loading had ended early, the loop would have stopped without checking much; this makes
    // sure that all its rounds ran during loading.
    QVERIFY(session->isLoading());

    // Opening another transcript would replace the rescued text, so the question comes up, and
    // Cancel keeps the text. By the time the call returns, the rest has gone in and "von der
    // Platte" has not been opened.
    h.window->openFiles(std::nullopt, given);
    QCOMPARE(asked, 1);
    QVERIFY(!session->isLoading());
    QCOMPARE(h.transcript()->toPlainText(), text);
    QVERIFY(h.transcript()->document()->isModified());
    // After loading, a fresh write must give the same text again, now that the document is
    // complete.
    QVERIFY(store->writeNow());
    QCOMPARE(copy(), text);
}

void UnsavedTextTest::terminationSignalKeepsTheText()
{
    Harness &h = *m_h;
    // Has to exist before the signal is raised: by default SIGTERM would end the test program
    // itself.
    TerminationSignals termination;
    connect(&termination, &TerminationSignals::received, h.window.get(), [&h] { h.window->keepUnsavedText(); });
    QSignalSpy received(&termination, &TerminationSignals::received);
    h.transcript()->setFocus();
    QTest::keyClicks(h.transcript(), QStringLiteral("Nicht gespeichert"));
    ::raise(SIGTERM);
    // The signal arrives through the event loop, not inside raise(): wait() counts only what is
    // emitted while it waits. The slot that writes the copy has run by the time it returns.
    QVERIFY(received.wait(30000));
    QCOMPARE(received.first().at(0).toInt(), SIGTERM);
    QFile copy(h.find<RecoveryStore>("recoveryStore")->copyPath());
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("Nicht gespeichert"));
}

void UnsavedTextTest::programEndsCleanlyOnTerminationSignal_data()
{
    QTest::addColumn<bool>("leftover");
    QTest::addColumn<bool>("pipeAsWordList");
    QTest::addRow("typing") << false << false;
    // The question about a copy left behind is open when the signal comes: it ends the program too.
    QTest::addRow("asked about a leftover") << true << false;
    // Nothing the program waits for at its end may wait for a writer of the pipe.
    QTest::addRow("a named pipe as the personal word list") << false << true;
}

void UnsavedTextTest::programEndsCleanlyOnTerminationSignal()
{
    QFETCH(bool, leftover);
    QFETCH(bool, pipeAsWordList);
    QTemporaryDir state;
    QTemporaryDir data;
    if (pipeAsWordList) {
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("hearback"))));
        // Opening a named pipe for reading blocks until someone opens it for writing, which nobody
        // does here. A thread that reads the word list may thus hang for good, and the program
        // still has to end.
        QCOMPARE(::mkfifo(QFile::encodeName(data.filePath(QStringLiteral("hearback/woerterbuch.txt"))).constData(), 0600), 0);
    }
    QString leftoverPath;
    if (leftover) {
        // The folder is given outright, as XDG_STATE_HOME is set only for the child process. It is
        // the "hearback" folder below the path that the child gets.
        RecoveryStore earlier(state.filePath(QStringLiteral("hearback")));
        earlier.setUnsavedText(QStringLiteral("gerettet"));
        QVERIFY(earlier.writeNow());
        leftoverPath = earlier.copyPath();
    }
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // State and data folders are temporary ones in every row, so neither a real leftover nor the
    // user's own word list plays a part; offscreen lets the program run without a display.
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(HEARBACK_PROGRAM), {});
    QVERIFY(program.waitForStarted(30000));
    // Signal only once the program catches it; /proc tells which signals a process catches.
    const auto catchesTerm = [&program] {
        QFile status(QStringLiteral("/proc/%1/status").arg(program.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            // The mask is hexadecimal, with bit n - 1 for signal n. SIGTERM is 15, so bit 14 is
            // asked for: a mask of 4000 gives 1 after the shift. mid(7) drops the label.
            if (line.startsWith("SigCgt:"))
                return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
        }
        return false;
    };
    // A signal sent before the handler is in place would kill the program and fail the test for
    // the wrong reason. An unreadable status file counts as "not yet" and is tried again.
    QTRY_VERIFY_WITH_TIMEOUT(catchesTerm(), 30000);
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(30000));
    // QProcess reports CrashExit for a process killed by a signal, so NormalExit with code 0 shows
    // that the program caught it and left by its regular way out.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    if (leftover)
        QVERIFY(QFile::exists(leftoverPath)); // still offered at the next start
}

QTEST_MAIN(UnsavedTextTest)
#include "test_unsaved_text.moc"
