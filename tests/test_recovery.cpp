#include "app/RecoveryPrompt.h"
#include "core/Failure.h"
#include "transcript/RecoveryStore.h"
#include "transcript/TranscriptFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "support/ScratchDisk.h"

namespace {

// A file that cannot be opened gives a marker instead of an empty array. Otherwise a missing copy
// would pass for the correct copy of an empty text, which the "empty" row of the killed program
// expects.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// stat() follows links, so for a link this is the mode of its target. If the call fails, the
// zeroed struct gives 0, which equals none of the modes the tests expect.
mode_t modeOf(const QString &path)
{
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // The mask drops the file type and keeps the permission bits together with set-user-ID,
    // set-group-ID and sticky.
    return info.st_mode & 07777;
}

QStringList entriesOf(const QString &folder)
{
    // Hidden and System are needed to see names with a leading dot and broken links. Without them
    // a forgotten temporary or lock file could escape the counts below.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Keeps the order and drops the other fields, so comparing with a whole list catches a leftover
// too many as well as one missing.
QStringList pathsOf(const QList<RecoveryStore::Leftover> &leftovers)
{
    QStringList paths;
    for (const RecoveryStore::Leftover &leftover : leftovers)
        paths.append(leftover.path);
    return paths;
}

// Texts a transcript holds: umlauts, CR LF, a no-break space, a tab, characters outside the BMP.
QString mixedText()
{
    return QStringLiteral("I: Grüß Gott, Frau Müller.\r\nB: Ja\u00a0– äh –\tnun… 😀 𝄞 „Straße“\n\nEnde");
}

// A second program with a store of its own.
class Child {
public:
    Child(const QString &mode, const QString &folder, const QString &text, const QString &scratch)
    {
        const QString textFile = scratch + QStringLiteral("/child-text");
        QFile file(textFile);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
        file.close();
        process.start(QStringLiteral(RECOVERY_CHILD), {mode, folder, textFile});
    }
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30000);
        }
    }
    QString readLine()
    {
        while (!process.canReadLine() && process.waitForReadyRead(30000)) {
        }
        return QString::fromLocal8Bit(process.readLine()).trimmed();
    }
    void send(const QByteArray &line) { process.write(line + '\n'); }

    QProcess process;
};

// Counts the warnings the code under test writes to stderr.
int warnings = 0;
// A message handler is a plain function without a context of its own, hence the counter at
// namespace level. While it is installed, messages are counted or dropped, not printed.
void countWarnings(QtMsgType type, const QMessageLogContext &, const QString &)
{
    if (type == QtWarningMsg)
        ++warnings;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot of the same name, which then runs once for each row.
class TestRecovery : public QObject {
    Q_OBJECT

private slots:
    void copyFollowsTheText_data();
    void copyFollowsTheText();
    void copyIsWrittenWhileTypingGoesOn();
    void cleanTextRemovesTheCopy();
    void endWithUnsavedTextLeavesTheCopy();
    void killedProgramLeavesACopyThatComesBack_data();
    void killedProgramLeavesACopyThatComesBack();
    void twoProgramsKeepTwoCopies();
    void copyIsPrivate_data();
    void copyIsPrivate();
    void unwritableFolderWarnsOnce_data();
    void unwritableFolderWarnsOnce();
    void textsOfTheQuestions();
    void trustsOnlyTheUsersOwnFolderAndCopies_data();
    void trustsOnlyTheUsersOwnFolderAndCopies();
    void leftoverIsRestoredAsFarAsItCanBe_data();
    void leftoverIsRestoredAsFarAsItCanBe();
    void twoProgramsDoNotOfferTheSameLeftover();

private:
    // Shared by the whole run and deleted with the test object. Tests therefore must not reuse a
    // subfolder name, and those with rows put the row into it: copies left by one would show up as
    // leftovers in another.
    QTemporaryDir m_scratch;
};

// The two ways text gets into the store: handed over as a string, or picked up from a document it
// watches.
void TestRecovery::copyFollowsTheText_data()
{
    QTest::addColumn<bool>("watchDocument");
    QTest::addRow("text") << false;
    QTest::addRow("document") << true;
}

// The copy holds the latest text, and setPlainText() of what restore() gives rebuilds the document
// exactly: line breaks, no-break spaces, line separators, surrogate pairs.
void TestRecovery::copyFollowsTheText()
{
    QFETCH(bool, watchDocument);
    const QString folder = m_scratch.filePath(QStringLiteral("follows-%1").arg(watchDocument));
    RecoveryStore store(folder);
    store.setDelay(10);
    QSignalSpy written(&store, &RecoveryStore::copyWritten);
    QTextDocument document;
    if (watchDocument)
        store.watch(&document);

    const QStringList versions = {QStringLiteral("Erste Fassung"), mixedText() + QStringLiteral("\u2028Zeile")};
    for (const QString &version : versions) {
        if (watchDocument) {
            QTextCursor cursor(&document);
            cursor.select(QTextCursor::Document);
            cursor.insertText(version);
        } else {
            store.setUnsavedText(version);
        }
        QVERIFY(store.isDirty());
        QVERIFY(written.wait(30000));

        const RecoveryStore::Leftover copy{store.copyPath(), 0, {}};
        const QString restored = RecoveryStore::restore(copy);
        if (watchDocument) {
            QTextDocument rebuilt;
            rebuilt.setPlainText(restored);
            QCOMPARE(rebuilt.toRawText(), document.toRawText());
        } else {
            QCOMPARE(restored, version);
            QCOMPARE(readBytes(store.copyPath()), version.toUtf8());
        }
    }
    QCOMPARE(entriesOf(folder).size(), 2); // the copy and the lock, no temporary file
}

// Steady typing that never pauses for the delay still gets a copy within it.
void TestRecovery::copyIsWrittenWhileTypingGoesOn()
{
    RecoveryStore store(m_scratch.filePath(QStringLiteral("steady")));
    store.setDelay(300); // longer than the QTRY poll interval between the changes below
    QSignalSpy written(&store, &RecoveryStore::copyWritten);
    QString text;
    QTRY_VERIFY_WITH_TIMEOUT((store.setUnsavedText(text += QLatin1Char('a')), written.count() > 0), 30000);
    QVERIFY(written.first().first().toULongLong() > 1);
}

void TestRecovery::cleanTextRemovesTheCopy()
{
    const QString folder = m_scratch.filePath(QStringLiteral("clean"));
    RecoveryStore store(folder);
    store.setDelay(10);
    QSignalSpy written(&store, &RecoveryStore::copyWritten);
    QSignalSpy removed(&store, &RecoveryStore::copyRemoved);

    store.setUnsavedText(QStringLiteral("ungespeichert"));
    QVERIFY(written.wait(30000));
    QVERIFY(QFile::exists(store.copyPath()));
    store.markClean();
    QVERIFY(!store.isDirty());
    QVERIFY(removed.wait(30000));
    QVERIFY(!QFile::exists(store.copyPath()));

    // A change that is still waiting when the text becomes clean never reaches the disk.
    store.setDelay(50);
    store.setUnsavedText(QStringLiteral("gleich gespeichert"));
    store.markClean();
    QVERIFY(removed.wait(30000));
    QTest::qWait(200); // longer than the delay: a write still pending would have happened
    QCOMPARE(written.count(), 1);
    QVERIFY(!QFile::exists(store.copyPath()));
    QVERIFY(RecoveryStore::leftovers(folder).isEmpty());
}

// Ending without a clean text (a signal, the session's end) writes what is pending at once and leaves
// the copy to the next start; the lock goes with the program.
void TestRecovery::endWithUnsavedTextLeavesTheCopy()
{
    const QString folder = m_scratch.filePath(QStringLiteral("end"));
    QString path;
    {
        // The inner scope stands for the program's life: its closing brace destroys the store as
        // an orderly end would.
        RecoveryStore store(folder);
        store.setUnsavedText(QStringLiteral("erster Stand"));
        QVERIFY(store.writeNow()); // synchronous: on disk on return, no event loop needed
        QCOMPARE(readBytes(store.copyPath()), QByteArray("erster Stand"));
        QVERIFY(RecoveryStore::leftovers(folder).isEmpty()); // ours, while we run
        // Neither writeNow() nor the event loop follows, so only the destructor can bring this
        // text to disk.
        store.setUnsavedText(QStringLiteral("letzter Stand"));
        path = store.copyPath();
    }
    const QList<RecoveryStore::Leftover> leftovers = RecoveryStore::leftovers(folder);
    QCOMPARE(pathsOf(leftovers), QStringList{path});
    QCOMPARE(RecoveryStore::restore(leftovers.first()), QStringLiteral("letzter Stand"));
    // Compares the complete listing, so a lock or temporary file left behind would fail it too.
    QCOMPARE(entriesOf(folder), QStringList{QFileInfo(path).fileName()});
}

void TestRecovery::killedProgramLeavesACopyThatComesBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("mixed") << mixedText();
    QTest::addRow("empty") << QString();
    QString long_;
    // Every 80th word ends its line with CR LF: i = 79 gives "Wört79" and a line break, i = 80
    // gives "Wört80" and a space. The numbers start again at 0 with i = 97.
    for (int i = 0; i < 30000; ++i)
        long_ += QStringLiteral("Wört%1%2").arg(i % 97).arg(i % 80 == 79 ? QStringLiteral("\r\n") : QStringLiteral(" "));
    QTest::addRow("30,000 words") << long_;
}

void TestRecovery::killedProgramLeavesACopyThatComesBack()
{
    QFETCH(QString, text);
    const QString folder = m_scratch.filePath(QStringLiteral("killed-") + QTest::currentDataTag());
    RecoveryStore store(folder);

    Child child(QStringLiteral("kill"), folder, text, m_scratch.path());
    const QString childCopy = child.readLine();
    QVERIFY(child.process.waitForFinished(30000));
    QCOMPARE(child.process.exitStatus(), QProcess::CrashExit);

    const QList<RecoveryStore::Leftover> leftovers = RecoveryStore::leftovers(folder);
    QCOMPARE(pathsOf(leftovers), QStringList{childCopy});
    const RecoveryStore::Leftover &leftover = leftovers.first();
    QCOMPARE(leftover.characters, text.toUcs4().size());
    QVERIFY(qAbs(leftover.changedAt.secsTo(QDateTime::currentDateTime())) < 60);
    QCOMPARE(readBytes(leftover.path), text.toUtf8());

    // Taken over: ours now, on disk before the leftover goes, and nothing of the dead program stays.
    QCOMPARE(store.takeOver(leftover), text);
    QVERIFY(store.isDirty());
    QCOMPARE(readBytes(store.copyPath()), text.toUtf8());
    QVERIFY(RecoveryStore::leftovers(folder).isEmpty());
    QCOMPARE(entriesOf(folder).size(), 2);
    QVERIFY(entriesOf(folder).contains(QFileInfo(store.copyPath()).fileName()));
}

// Each running program has its own copy and sees the other's as running, not as left over.
void TestRecovery::twoProgramsKeepTwoCopies()
{
    const QString folder = m_scratch.filePath(QStringLiteral("two"));
    RecoveryStore store(folder);
    store.setUnsavedText(QStringLiteral("unser Text"));
    QVERIFY(store.writeNow());

    Child child(QStringLiteral("hold"), folder, QStringLiteral("Text des anderen"), m_scratch.path());
    const QString childCopy = child.readLine();
    QVERIFY(!childCopy.isEmpty());
    QVERIFY(childCopy != store.copyPath());
    QCOMPARE(readBytes(childCopy), QByteArray("Text des anderen"));
    QCOMPARE(readBytes(store.copyPath()), QByteArray("unser Text"));

    QVERIFY(RecoveryStore::leftovers(folder).isEmpty());
    child.send("leftovers");
    QCOMPARE(child.readLine(), QString());
    QVERIFY(!RecoveryStore::discard({childCopy, 0, {}})); // a running program's copy is not taken
    QVERIFY(QFile::exists(childCopy));

    child.send("clean");
    QVERIFY(child.process.waitForFinished(30000));
    QCOMPARE(child.process.exitCode(), 0);
    QVERIFY(!QFile::exists(childCopy));
    QVERIFY(QFile::exists(store.copyPath()));
    QVERIFY(RecoveryStore::leftovers(folder).isEmpty());
}

void TestRecovery::copyIsPrivate_data()
{
    QTest::addColumn<int>("existingMode"); // -1: the folder and its parent do not exist yet
    QTest::addColumn<int>("umask");
    QTest::addRow("new, umask 022") << -1 << 022;
    QTest::addRow("new, umask 000") << -1 << 0;
    QTest::addRow("existing 0755") << 0755 << 022;
    QTest::addRow("existing 0777, umask 000") << 0777 << 0;
    // This mask takes away even the owner's write permission: a folder asked for with 0700 comes
    // out as 0500, a file with 0600 as 0400. The expected modes can only be reached by setting
    // them explicitly.
    QTest::addRow("umask 0277") << -1 << 0277;
}

void TestRecovery::copyIsPrivate()
{
    QFETCH(int, existingMode);
    QFETCH(int, umask);
    const QString parent = m_scratch.filePath(QStringLiteral("private-") + QTest::currentDataTag());
    const QString folder = parent + QStringLiteral("/hearback");
    if (existingMode >= 0) {
        QVERIFY(QDir().mkpath(folder));
        // The mode mkpath() gives depends on the umask of the test run, so it is set by force.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(existingMode)) == 0);
    }
    // The umask belongs to the whole process. It is changed only around the store's work and put
    // back before the first check, since a failing QVERIFY returns and would leave it to the tests
    // that follow.
    const mode_t previous = ::umask(mode_t(umask));
    RecoveryStore store(folder);
    store.setUnsavedText(QStringLiteral("persönlich"));
    const bool written = store.writeNow();
    ::umask(previous);
    QVERIFY(written);
    // Holds for a folder found with 0755 or 0777 too: the store narrows it.
    QCOMPARE(modeOf(folder), mode_t(0700));
    if (existingMode < 0)
        QCOMPARE(modeOf(parent), mode_t(0700));
    QCOMPARE(modeOf(store.copyPath()), mode_t(0600));
    // Covers the lock file as well. Its exact mode is left open, as long as group and others have
    // no rights.
    for (const QString &name : entriesOf(folder))
        QVERIFY2((modeOf(folder + QLatin1Char('/') + name) & 077) == 0, qPrintable(name));
}

void TestRecovery::unwritableFolderWarnsOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("below a file") << QStringLiteral("file");
    QTest::addRow("read-only file system") << QStringLiteral("read-only");
    QTest::addRow("full disk") << QStringLiteral("full");
}

// Typing goes on as if nothing happened: one line on stderr for the whole run of failures.
void TestRecovery::unwritableFolderWarnsOnce()
{
    QFETCH(QString, kind);
    const QString base = m_scratch.filePath(QStringLiteral("unwritable-") + QTest::currentDataTag());
    QString folder = base + QStringLiteral("/hearback");
    std::unique_ptr<ScratchDisk> disk;
    if (kind == QLatin1String("file")) {
        QFile file(base);
        QVERIFY(file.open(QIODevice::WriteOnly));
        folder = base + QStringLiteral("/state/hearback");
    } else {
        disk = std::make_unique<ScratchDisk>(base, kind == QLatin1String("full") ? "size=8k" : "size=64k");
        if (!disk->isMounted())
            QSKIP(disk->whyNotMounted());
        if (kind == QLatin1String("read-only"))
            QVERIFY(disk->remountReadOnly());
    }

    warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countWarnings);
    auto restoreHandler = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    RecoveryStore store(folder);
    store.setDelay(0);
    QSignalSpy failed(&store, &RecoveryStore::failed);
    QString text(20000, QLatin1Char('x')); // more than the full disk holds
    for (int i = 0; i < 20; ++i) {
        store.setUnsavedText(text += QLatin1Char('y'));
        QTest::qWait(5);
    }
    QVERIFY(!store.writeNow());
    QTRY_COMPARE_WITH_TIMEOUT(warnings, 1, 30000);
    QTest::qWait(100);
    QCOMPARE(warnings, 1);
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.first().first().toString().contains(folder));
    QVERIFY(store.isDirty());
    if (kind == QLatin1String("full")) // nothing half-written stays behind
        QCOMPARE(entriesOf(folder).size(), 1);
}

void TestRecovery::textsOfTheQuestions()
{
    const RecoveryStore::Leftover leftover{QStringLiteral("/home/anna/.local/state/hearback/hearback-42-x.txt"), 12345,
                                           QDateTime(QDate(2026, 12, 15), QTime(14, 3, 59))};
    QCOMPARE(RecoveryPrompt::offerText(leftover),
             QStringLiteral("Hearback wurde beendet, ohne dass der Text gespeichert wurde. Den geretteten Text "
                            "(12.345 Zeichen, Stand: 15.12.2026 14:03) wiederherstellen?"));
    RecoveryStore::Leftover inexact = leftover;
    inexact.preview = QStringLiteral("Gr\uFFFD\uFFFDe");
    inexact.exactUtf8 = false;
    QCOMPARE(RecoveryPrompt::offerText(inexact),
             QStringLiteral("Hearback wurde beendet, ohne dass der Text gespeichert wurde. Den geretteten Text "
                            "(12.345 Zeichen, Stand: 15.12.2026 14:03) wiederherstellen?\n\n„Gr\uFFFD\uFFFDe“\n\n"
                            "Der gerettete Text ist nicht durchgehend UTF-8: Was sich nicht lesen lässt, erscheint als "
                            "„\uFFFD“. Die Kopie bleibt, wie sie ist, erhalten unter: "
                            "/home/anna/.local/state/hearback/hearback-42-x.txt"));
    QCOMPARE(RecoveryPrompt::discardQuestion(), QStringLiteral("Den geretteten Text endgültig löschen?"));
    QCOMPARE(RecoveryPrompt::keptText(leftover),
             QStringLiteral("Der gerettete Text bleibt erhalten unter: /home/anna/.local/state/hearback/hearback-42-x.txt"));

    // The date is German whatever the system's language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto restoreLocale = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
    UnfinishedSave save;
    save.target = QStringLiteral("/home/anna/Interviews/Müller.txt");
    save.copyPath = QStringLiteral("/home/anna/.local/state/hearback/ueberschreiben-42-x.alt");
    save.startedAt = QDateTime(QDate(2026, 12, 15), QTime(14, 3, 59));
    save.whole = true;
    save.file = UnfinishedSave::File::LeftIncomplete;
    save.restorePath = save.target;
    QCOMPARE(RecoveryPrompt::unfinishedSaveQuestion(save),
             QStringLiteral("Hearback wurde am 15.12.2026 14:03 beendet, während es „/home/anna/Interviews/Müller.txt“ "
                            "speicherte. Die Datei ist unvollständig: teils neuer, teils alter Text. Die alte Fassung "
                            "der Datei wiederherstellen?"));
    QVERIFY(RecoveryPrompt::unfinishedSaveDefaultsToYes(save));
    save.file = UnfinishedSave::File::ChangedSince;
    save.restorePath = QStringLiteral("/home/anna/Interviews/Müller (alte Fassung).txt");
    QCOMPARE(RecoveryPrompt::unfinishedSaveQuestion(save),
             QStringLiteral("Hearback wurde am 15.12.2026 14:03 beendet, während es „/home/anna/Interviews/Müller.txt“ "
                            "speicherte. Die Datei wurde danach geändert oder ersetzt, vielleicht von einem anderen "
                            "Programm oder Benutzer; ihr jetziger Inhalt ist neuer als die alte Fassung. Die alte "
                            "Fassung daneben als „Müller (alte Fassung).txt“ speichern? „Müller.txt“ bleibt dabei, wie "
                            "es ist."));
    QVERIFY(!RecoveryPrompt::unfinishedSaveDefaultsToYes(save));
    for (const UnfinishedSave::File file : {UnfinishedSave::File::NewComplete, UnfinishedSave::File::Missing}) {
        save.file = file;
        QVERIFY(!RecoveryPrompt::unfinishedSaveDefaultsToYes(save));
    }
}

// Another account on the machine, for the files it leaves where this user's state folder is.
constexpr uid_t otherUser = 4321;

// "usable" tells whether our store can write in the folder. A planted copy or link does not spoil
// our own folder; it is only left out of the offer.
void TestRecovery::trustsOnlyTheUsersOwnFolderAndCopies_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("why"); // the end of the failure's message

    QTest::addRow("own folder, own copy") << "own" << true << "";
    QTest::addRow("another user's link named like the folder")
        << "foreign link" << false << "Der Ordner ist ein symbolischer Verweis";
    QTest::addRow("another user's open folder") << "foreign folder" << false
                                                << "Der Ordner gehört einem anderen Benutzer";
    QTest::addRow("own folder, another user's copy") << "foreign copy" << true << "";
    QTest::addRow("own folder, a link named like a copy") << "copy link" << true << "";
}

// In a state folder that others may write (a shared sticky XDG_STATE_HOME), nothing of theirs is
// followed, narrowed or offered.
void TestRecovery::trustsOnlyTheUsersOwnFolderAndCopies()
{
    QFETCH(QString, situation);
    QFETCH(bool, usable);
    QFETCH(QString, why);
    if (::geteuid() != 0)
        QSKIP("making another user's files needs root");

    const QString shared = m_scratch.filePath(QStringLiteral("shared-") + QTest::currentDataTag());
    QVERIFY(QDir().mkpath(shared));
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString folder = shared + QStringLiteral("/hearback");
    const QString victim = m_scratch.filePath(QStringLiteral("victim-") + QTest::currentDataTag());
    const QByteArray copyName = "hearback-999999-planted.txt";
    const QByteArray copy = QFile::encodeName(folder) + '/' + copyName;
    const auto plantCopy = [&] {
        QFile file(QFile::decodeName(copy));
        return file.open(QIODevice::WriteOnly) && file.write("untergeschoben") > 0;
    };

    if (situation == "foreign link") {
        QVERIFY(QDir().mkpath(victim));
        QCOMPARE(::chmod(QFile::encodeName(victim).constData(), 0755), 0);
        QCOMPARE(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(folder).constData()), 0);
        QCOMPARE(::lchown(QFile::encodeName(folder).constData(), otherUser, otherUser), 0);
    } else {
        QVERIFY(QDir().mkpath(folder));
        if (situation == "copy link") {
            QVERIFY(QFile(victim).open(QIODevice::WriteOnly));
            QCOMPARE(::symlink(QFile::encodeName(victim).constData(), copy.constData()), 0);
        } else {
            QVERIFY(plantCopy());
        }
        if (situation == "foreign folder" || situation == "foreign copy")
            QCOMPARE(::chown(copy.constData(), otherUser, otherUser), 0);
        if (situation == "foreign folder") {
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), otherUser, otherUser), 0);
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        }
    }

    RecoveryStore store(folder);
    QSignalSpy failed(&store, &RecoveryStore::failed);
    store.setUnsavedText(QStringLiteral("vertraulich"));
    QCOMPARE(store.writeNow(), usable);
    const QStringList offered = pathsOf(RecoveryStore::leftovers(folder));
    QCOMPARE(offered, situation == "own" ? QStringList{QFile::decodeName(copy)} : QStringList{});
    if (usable) {
        QCOMPARE(readBytes(store.copyPath()), QByteArray("vertraulich"));
        QCOMPARE(failed.count(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
    QVERIFY2(failed.first().first().toString().endsWith(why), qPrintable(failed.first().first().toString()));
    QVERIFY(store.copyPath().isEmpty());
    // Nothing of the other user's was narrowed, and no copy went where they could read it.
    if (situation == "foreign link") {
        QCOMPARE(modeOf(victim), mode_t(0755));
        QCOMPARE(entriesOf(victim), QStringList{});
    } else {
        QCOMPARE(modeOf(folder), mode_t(0777));
        QCOMPARE(entriesOf(folder), QStringList{QString::fromLatin1(copyName)});
    }
}

void TestRecovery::leftoverIsRestoredAsFarAsItCanBe_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: larger than the text area takes
    QTest::addColumn<QString>("restored"); // empty: refused
    QTest::addColumn<bool>("leftoverKept");

    QTest::addRow("UTF-8") << QByteArray("W\xC3\xB6rter") << QStringLiteral("Wörter") << false;
    // The lone byte F6 is not valid UTF-8 and becomes U+FFFD. As the restored text has lost
    // something, the original bytes have to stay on disk.
    QTest::addRow("not UTF-8") << QByteArray("W\xF6rter") << QStringLiteral("W\uFFFDrter") << true;
    QTest::addRow("larger than the text area") << QByteArray() << QString() << true;
}

void TestRecovery::leftoverIsRestoredAsFarAsItCanBe()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, restored);
    QFETCH(bool, leftoverKept);
    const QString folder = m_scratch.filePath(QStringLiteral("restored-") + QTest::currentDataTag());
    // Comes before the file is written, because creating the store also creates the folder the
    // file goes into.
    RecoveryStore store(folder);
    const QString path = folder + QStringLiteral("/hearback-999999-left.txt");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (bytes.isEmpty())
            QVERIFY(file.resize(transcriptCapacity + 1)); // sparse: no time spent writing it
        else
            file.write(bytes);
    }

    const QList<RecoveryStore::Leftover> leftovers = RecoveryStore::leftovers(folder);
    QCOMPARE(pathsOf(leftovers), QStringList{path});
    // The size is judged while listing, so the program knows before any attempt to read.
    QCOMPARE(leftovers.first().tooLarge, restored.isEmpty());
    if (restored.isEmpty()) {
        try {
            store.takeOver(leftovers.first());
            QFAIL("a leftover too large was read");
        } catch (const Failure &failure) {
            // The message has to name the path: the file stays, and this is how the user finds it.
            QVERIFY2(failure.message().contains(path), qPrintable(failure.message()));
        }
        QVERIFY(!store.isDirty());
    } else {
        QCOMPARE(store.takeOver(leftovers.first()), restored);
    }
    QCOMPARE(QFile::exists(path), leftoverKept);
}

// Two programs started together: the one that claimed a leftover offers it, the other does not,
// until the first is done with it.
void TestRecovery::twoProgramsDoNotOfferTheSameLeftover()
{
    const QString folder = m_scratch.filePath(QStringLiteral("claimed"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/hearback-999999-left.txt");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("einmal");
    }
    {
        const QList<RecoveryStore::Leftover> first = RecoveryStore::leftovers(folder);
        QCOMPARE(pathsOf(first), QStringList{path});

        Child child(QStringLiteral("hold"), folder, QStringLiteral("anderer Text"), m_scratch.path());
        QVERIFY(!child.readLine().isEmpty());
        child.send("leftovers");
        QCOMPARE(child.readLine(), QString());
        child.send("clean");
        QVERIFY(child.process.waitForFinished(30000));
    }
    QCOMPARE(pathsOf(RecoveryStore::leftovers(folder)), QStringList{path});
}

// A core application is enough: the tests need an event loop but no display.
QTEST_GUILESS_MAIN(TestRecovery)
#include "test_recovery.moc"
