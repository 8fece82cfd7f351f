// Unsaved text is never replaced unasked, and a recovery copy that cannot be written is said in the window
// until copies work again.
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include "app/FailureDisplay.h"
#include "app/NoticeLine.h"
#include "app/Settings.h"
#include "app/TranscriptEdit.h"
#include "app/UnsavedTextQuestion.h"
#include "support/Harness.h"
#include "transcript/RecoveryStore.h"

// Runs the application window through Harness and puts unsaved text, the recovery copy, the
// settings file or a playing recording at risk, then checks what the user is asked or told. Each
// test builds its own Harness, and whatever the window meets while starting, such as files,
// environment variables and expected warnings, has to be in place before that. Failures are read
// from the notice line, either as shown text or by a key such as "recovery", while h.messages must
// stay empty where a box would be wrong. The two _data slots feed rows to the tests of the same
// name.
class NothingLostTest : public QObject {
    Q_OBJECT
private slots:
    void aGivenTranscriptWaitsForUnsavedText_data();
    void aGivenTranscriptWaitsForUnsavedText();
    void aFailingRecoveryCopyIsSaidUntilOneIsWritten();
    void aFailingRecoveryCopyStaysSaidWhenTheTextNeedsNone_data();
    void aFailingRecoveryCopyStaysSaidWhenTheTextNeedsNone();
    void settingsThatAreNotKeptAreSaid();
    void aRecordingLostWhilePlayingIsSaid();
};

void NothingLostTest::aGivenTranscriptWaitsForUnsavedText_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("text");
    // The answer travels as an int and is cast back in the test. "gerettet" is the text in the
    // area, "von der Platte" the one in the file, so the expected text tells which of them
    // survived.
    QTest::addRow("Abbrechen keeps the rescued text") << int(UnsavedTextQuestion::Answer::Cancel) << "gerettet";
    QTest::addRow("Verwerfen loads the given one") << int(UnsavedTextQuestion::Answer::Discard) << "von der Platte";
}

void NothingLostTest::aGivenTranscriptWaitsForUnsavedText()
{
    QFETCH(int, answer);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("abschrift.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("von der Platte");
    file.close();

    Harness h;
    // As after "Ja" to a rescued text: unsaved text in the area.
    h.transcript()->insertPlainText(QStringLiteral("gerettet"));
    int asked = 0;
    // Stands in for the user and counts the calls: 0 would mean the text was replaced unasked, 2
    // that one opening asked twice.
    h.find<UnsavedTextQuestion>("unsavedTextQuestion")->answer = [&] {
        ++asked;
        return UnsavedTextQuestion::Answer(answer);
    };
    h.window->openFiles(std::nullopt, path); // the command line, or a drop
    QCOMPARE(asked, 1);
    // Compared without waiting, so openFiles must have finished the replacement by the time it
    // returns.
    QCOMPARE(h.transcript()->toPlainText(), text);
}

void NothingLostTest::aFailingRecoveryCopyIsSaidUntilOneIsWritten()
{
    Harness h;
    auto *store = h.find<RecoveryStore>("recoveryStore");
    auto *notices = h.find<NoticeLine>("noticeLine");
    QVERIFY(notices->isHidden());
    // Longer than the line: the reason at its end must still show.
    const QString message = QStringLiteral("Sicherungskopie des ungespeicherten Textes kann nicht in \"/home/%1/"
                                           ".local/state/hearback\" geschrieben werden. Der Datenträger ist voll")
                                .arg(QString(60, u'x'));
    // Emitted by hand, so no full disk is needed; the checks follow at once and rely on direct
    // delivery.
    emit store->failed(message);
    QVERIFY(!notices->isHidden());
    QVERIFY2(notices->text().endsWith(QStringLiteral("Der Datenträger ist voll")), qPrintable(notices->text()));
    QVERIFY(notices->text().startsWith(QStringLiteral("Sicherungskopie")));
    // What the line drops from the middle of the long path must remain readable in the tooltip.
    QCOMPARE(notices->toolTip(), message);
    QVERIFY(!notices->hasFocus() && h.messages.isEmpty()); // no box, no focus
    emit store->copyWritten(1);
    QVERIFY(notices->isHidden());
}

void NothingLostTest::aFailingRecoveryCopyStaysSaidWhenTheTextNeedsNone_data()
{
    QTest::addColumn<QString>("action");
    QTest::addRow("Laden") << "load";
    QTest::addRow("typing undone") << "undo";
    QTest::addRow("Textfeld leeren") << "clear";
}

// A text that counts as saved needs no copy, but the disk is no better for it: the next typing would
// again go without one.
void NothingLostTest::aFailingRecoveryCopyStaysSaidWhenTheTextNeedsNone()
{
    QFETCH(QString, action);
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("state/hearback"))); // a file where the folder would go
    // The parent folder comes first, since opening a file does not create it. A plain file in the
    // folder's place blocks even root, which removed write permission would not.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("state"))) && blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString transcript = dir.filePath(QStringLiteral("abschrift.txt"));
    QFile file(transcript);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("von der Platte") > 0);
    file.close();
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
    // Declared before the Harness and so destroyed after it: the variable holds for the window's
    // whole life and is unset even when a failed check returns early.
    const auto restore = qScopeGuard([] { qunsetenv("XDG_STATE_HOME"); });

    Harness h;
    auto *store = h.find<RecoveryStore>("recoveryStore");
    auto *notices = h.find<NoticeLine>("noticeLine");
    // The notice is due before anything is typed.
    QTRY_VERIFY_WITH_TIMEOUT(notices->notice(QStringLiteral("recovery")).startsWith(QStringLiteral("Sicherungskopie")), 30000);
    h.transcript()->insertPlainText(QStringLiteral("getippt"));
    QVERIFY(!store->writeNow());
    QSignalSpy removed(store, &RecoveryStore::copyRemoved);
    if (action == u"load") {
        // Makes the typed text count as saved without writing it, so loading has nothing unsaved
        // to replace.
        h.transcript()->document()->setModified(false);
        h.answer("transcriptOpenChooser", transcript);
        FailureDisplay::run([&] { h.window->loadTranscript(); });
        h.waitForTranscript();
        QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("von der Platte"));
    } else if (action == u"undo") {
        // Undoing the only insertion brings the document back to its unmodified state, so the flag
        // needs no setting here.
        h.transcript()->undo();
    } else {
        h.transcript()->document()->setModified(false);
        FailureDisplay::run([&] { h.window->clearTranscript(); });
        h.waitForTranscript();
    }
    // wait() counts only signals that arrive after it starts, so the removal has to come from the
    // event loop, not from within the action above.
    QVERIFY(removed.wait(30000));
    QVERIFY(!h.transcript()->document()->isModified());
    QVERIFY(!notices->isHidden());
    // Removing a copy proves nothing about writing one, so unlike copyWritten it must leave the
    // notice standing.
    QVERIFY(notices->notice(QStringLiteral("recovery")).startsWith(QStringLiteral("Sicherungskopie")));
    QVERIFY(h.messages.isEmpty());
}

void NothingLostTest::settingsThatAreNotKeptAreSaid()
{
    QTemporaryDir configHome;
    QVERIFY(QDir().mkpath(configHome.filePath(QStringLiteral("hearback"))));
    const QString settingsPath = configHome.filePath(QStringLiteral("hearback/hearback.conf"));
    // The link's target is never created, so a write that followed the link would show up as a new
    // anderswo.conf.
    QVERIFY(QFile::link(configHome.filePath(QStringLiteral("anderswo.conf")), settingsPath));
    // Registered before the window starts, because the refusal is already reported then; QtTest
    // also fails the test if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Hearback: Einstellungen")));
    Harness h(configHome.path());
    auto *notices = h.find<NoticeLine>("noticeLine");
    QVERIFY(!notices->isHidden());
    QVERIFY2(notices->notice(QStringLiteral("settings")).contains(settingsPath), qPrintable(notices->toolTip()));
    QVERIFY(notices->notice(QStringLiteral("settings")).contains(QStringLiteral("symbolischer Verweis")));
    h.action("followPlaybackAction")->toggle(); // a change: written a moment later, refused again
    auto *settings = h.find<Settings>("settings");
    // Forces the pending write now instead of waiting for it.
    settings->sync();
    QVERIFY(notices->notice(QStringLiteral("settings")).contains(QStringLiteral("nicht in")));
    // The refused write must neither replace the link with a regular file nor go through it.
    QVERIFY(QFileInfo(settingsPath).isSymLink());
    QVERIFY(!QFileInfo::exists(configHome.filePath(QStringLiteral("anderswo.conf"))));
}

void NothingLostTest::aRecordingLostWhilePlayingIsSaid()
{
    Harness h;
    auto *notices = h.find<NoticeLine>("noticeLine");
    h.openMedium(QStringLiteral("/a/eins.wav"), 60'000);
    h.engine->play();
    h.openMedium(QStringLiteral("/a/weg.wav"), 60'000); // the window closes the first one: nothing to say
    QVERIFY(notices->isHidden());
    h.engine->play();
    // Called on the engine directly, so the window has not asked for this close, unlike the change
    // of medium above.
    h.engine->close(); // the engine gave up on the file behind the window's back
    QVERIFY(!notices->isHidden());
    QVERIFY2(notices->text().contains(QStringLiteral("„weg.wav“")), qPrintable(notices->text()));
    // Opening a recording again settles the loss, so the notice goes.
    h.openMedium(QStringLiteral("/a/weg.wav"), 60'000);
    QVERIFY(notices->isHidden());
}

QTEST_MAIN(NothingLostTest)
#include "test_nothing_lost.moc"
