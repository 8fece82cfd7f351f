// A transcript worked on over several sittings: what a save replaces and asks, the save dialog's proposal,
// what the next start remembers, Gehe zu and the last place, resuming with a step back, a file that another
// program changed, and a draft corrected segment by segment with the text following playback.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include "app/FailureDisplay.h"
#include "app/FileChooser.h"
#include "app/FollowHighlight.h"
#include "app/GoToDialog.h"
#include "app/PanelStatusBar.h"
#include "app/ReportingSlider.h"
#include "app/Settings.h"
#include "app/TranscriptEdit.h"
#include "support/Harness.h"
#include "transcript/TimingLayer.h"

namespace {
// A missing or unreadable file gives "<fehlt>" rather than an empty array, so a comparison tells a
// file that was never written from one that was written empty.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<fehlt>");
}

// Replaces whatever the file held. QVERIFY returns from this helper when it fails, not from the
// test that called it, so the failure is recorded while the caller may carry on without its file.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The length 44 is passed because the bytes contain NULs, at the first of which a plain literal
// would be cut off. "data" stands in a literal of its own because a hex escape takes every hex
// digit that follows: joined up, the escape before it would swallow the "d" and the "a".
const QByteArray wave("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00\x88\x58\x01\x00"
                      "\x02\x00\x10\x00" "data" "\x00\x00\x00\x00",
                      44);
} // namespace

// Qt Test runs the private slots in the order they are declared, on one object, so files left in
// m_dir by one test are still there for the next. Each test therefore uses names of its own or
// puts its files into a known state first, and builds its own Harness.
class SittingsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds the rows by the name: the slot ending in _data runs first, and the test of the
    // same name then runs once for each row.
    void saveAsksBeforeReplacingAnotherFile_data();
    void saveAsksBeforeReplacingAnotherFile();
    void textOutsideWindows1252IsSavedAsUtf8WhenAgreed();
    void saveDialogProposesTheTranscriptOrTheRecordingsName();
    void aFileChangedOnDiskIsAskedAbout();
    void theNextStartKeepsWhatTheUserSet();
    void aDamagedConfigurationIsIgnored();
    void goToAndTheLastPlaceJumpAsTheSliderDoes();
    void resumingStepsBackWhenAsked();
    void aDraftIsCorrectedSegmentBySegment();
    void aTurnShapedDraftIsFollowedAndExportedBySegment();

private:
    // Shared by all tests and data rows, and removed with its contents when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

// Where no question is expected, the answer is false all the same: a question asked there by
// mistake would be refused, and would also show up in the list of questions.
void SittingsTest::saveAsksBeforeReplacingAnotherFile_data()
{
    QTest::addColumn<QString>("target"); // the file the user names in the dialog
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("question"); // empty: none is asked
    QTest::addColumn<bool>("written");
    QTest::addRow("the loaded transcript") << "abschrift.txt" << QByteArray("alt") << false << "" << true;
    // An empty "before" means that the file does not exist when the save starts, not that it
    // exists and is empty.
    QTest::addRow("a new name") << "neu.txt" << QByteArray() << false << "" << true;
    QTest::addRow("another text, Nein") << "andere.txt" << QByteArray("fremd") << false
                                         << "„andere.txt“ existiert bereits. Ersetzen?" << false;
    QTest::addRow("another text, Ja") << "andere.txt" << QByteArray("fremd") << true
                                       << "„andere.txt“ existiert bereits. Ersetzen?" << true;
    // The name says mp3 while the content is the WAV header above. The question expected is the
    // one that warns of losing a recording, not the plain one about an existing file.
    QTest::addRow("a recording") << "interview.mp3" << wave << false
                                 << "„interview.mp3“ ist eine Audiodatei, kein Text. Beim Ersetzen geht der Inhalt "
                                    "verloren. Ersetzen?"
                                 << false;
}

void SittingsTest::saveAsksBeforeReplacingAnotherFile()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, before);
    QFETCH(bool, answer);
    QFETCH(QString, question);
    QFETCH(bool, written);
    const QString transcript = m_dir.filePath(QStringLiteral("abschrift.txt"));
    // Written anew for each row, since the row that saves to the loaded transcript leaves "neu" in
    // it.
    write(transcript, "alt");
    const QString path = m_dir.filePath(target);
    // The loaded transcript is left out here, otherwise the step would delete the file that is
    // about to be opened. For other targets the old file goes first, because an earlier row with
    // the same name may have left its result behind.
    if (target != QStringLiteral("abschrift.txt")) {
        QFile::remove(path);
        if (!before.isEmpty())
            write(path, before);
    }
    Harness h;
    h.replaceAnswer = answer;
    h.answer("transcriptOpenChooser", transcript);
    FailureDisplay::run([&] { h.window->loadTranscript(); });
    // Selecting everything and inserting over it is an edit to the loaded document, so it counts
    // as modified before the save. The check at the end relies on that.
    h.transcript()->selectAll();
    h.transcript()->insertPlainText(QStringLiteral("neu"));
    h.answer("transcriptSaveChooser", path);
    FailureDisplay::run([&] { h.window->saveTranscript(); });
    QCOMPARE(h.questions, question.isEmpty() ? QStringList() : QStringList{question});
    // Both outcomes are checked by content: "andere.txt" must hold "neu" after Ja and still
    // "fremd" after Nein.
    QCOMPARE(contents(path), written ? QByteArray("neu") : before);
    // A refused save must leave the document marked as modified, or the user's changes would pass
    // for saved.
    QCOMPARE(h.transcript()->document()->isModified(), !written);
    QVERIFY(h.messages.isEmpty());
}

void SittingsTest::textOutsideWindows1252IsSavedAsUtf8WhenAgreed()
{
    const QString path = m_dir.filePath(QStringLiteral("namen.txt"));
    // With no file of that name, no question about replacing can arise, so the one question
    // counted below is the one about the encoding.
    QFile::remove(path);
    Harness h;
    h.transcript()->setPlainText(QStringLiteral("Łukasz, Ağrı und Jürgen"));
    h.answer("transcriptSaveChooser", path);
    FailureDisplay::run([&] { h.window->saveTranscript(); });
    QCOMPARE(h.questions.size(), 1);
    // The question has to name a character that does not fit. "Ł" is the first one in the text;
    // "ü" is in Windows-1252 and would not be a reason to ask.
    QVERIFY2(h.questions.first().contains(QStringLiteral("„Ł“")), qPrintable(h.questions.first()));
    QCOMPARE(contents(path), QStringLiteral("Łukasz, Ağrı und Jürgen").toUtf8());
    // From now on it stays UTF-8 without asking again, also for text that Windows-1252 could hold.
    h.transcript()->setPlainText(QStringLiteral("Jürgen"));
    FailureDisplay::run([&] { h.window->saveTranscript(); });
    QCOMPARE(h.questions.size(), 1);
    // The bytes show which encoding was used: "ü" takes two bytes in UTF-8 and one in
    // Windows-1252, so "Jürgen" is 7 bytes here and would be 6 otherwise.
    QCOMPARE(contents(path), QStringLiteral("Jürgen").toUtf8());
}

void SittingsTest::saveDialogProposesTheTranscriptOrTheRecordingsName()
{
    Harness h;
    auto *chooser = h.find<FileChooser>("transcriptSaveChooser");
    const QString recording = m_dir.filePath(QStringLiteral("gespräch.wav"));
    h.openMedium(recording);
    // No path is handed back, so nothing is saved, but the folder and name proposed to the user
    // can still be read from the chooser.
    h.answer("transcriptSaveChooser", std::nullopt);
    FailureDisplay::run([&] { h.window->saveTranscript(); });
    QCOMPARE(chooser->proposedFolder(), m_dir.path());
    // With no transcript loaded, the name comes from the recording, with the ending exchanged:
    // "gespräch.wav" gives "gespräch.txt".
    QCOMPARE(chooser->proposedFileName(), QStringLiteral("gespräch.txt"));

    const QString transcript = m_dir.filePath(QStringLiteral("teil2.txt"));
    write(transcript, "Text");
    h.answer("transcriptOpenChooser", transcript);
    FailureDisplay::run([&] { h.window->loadTranscript(); });
    FailureDisplay::run([&] { h.window->saveTranscript(); });
    QCOMPARE(chooser->proposedFolder(), m_dir.path());
    // The recording is still open here, so this also checks the precedence: the name of a loaded
    // transcript wins over one made from the recording.
    QCOMPARE(chooser->proposedFileName(), QStringLiteral("teil2.txt"));
}

void SittingsTest::aFileChangedOnDiskIsAskedAbout()
{
    const QString path = m_dir.filePath(QStringLiteral("geteilt.txt"));
    write(path, "Anfang");
    Harness h;
    h.answer("transcriptOpenChooser", path);
    h.answer("transcriptSaveChooser", path);
    FailureDisplay::run([&] { h.window->loadTranscript(); });
    {
        // The block closes the file at its end, so the addition is on disk before the save looks
        // at it.
        QFile other(path);
        QVERIFY(other.open(QIODevice::Append));
        other.write(" und ein Nachtrag");
    }
    h.transcript()->appendPlainText(QStringLiteral("getippt"));
    h.changedFileAnswer = TranscriptSession::ChangedFileAnswer::Cancel;
    FailureDisplay::run([&] { h.window->saveTranscript(); });
    QCOMPARE(h.questions, QStringList{QStringLiteral("geändert: ") + path});
    // After Cancel the other program's addition is still there and nothing typed has reached the
    // file.
    QCOMPARE(contents(path), QByteArray("Anfang und ein Nachtrag"));

    // "Neu laden" replaces what was typed, which undo brings back, as the question says.
    QVERIFY(TranscriptSession::changedFileQuestion(path).contains(QStringLiteral("Strg+Z (Rückgängig)")));
    h.changedFileAnswer = TranscriptSession::ChangedFileAnswer::Reload;
    FailureDisplay::run([&] { h.window->saveTranscript(); });
    // The reloaded text need not be in place when saveTranscript returns, so the comparison has to
    // wait for it.
    h.waitForTranscript();
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("Anfang und ein Nachtrag"));
    h.transcript()->undo();
    // One undo must bring back the whole text as it stood, the typed paragraph included, so the
    // reload has to be a single undoable step that keeps the earlier history.
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("Anfang\ngetippt"));
    h.transcript()->redo();
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("Anfang und ein Nachtrag"));
    // Unchanged since the reload: saved without a question.
    h.transcript()->appendPlainText(QStringLiteral("weiter"));
    FailureDisplay::run([&] { h.window->saveTranscript(); });
    // Two in total, one for the save answered with Cancel and one for the save answered with
    // Reload; the third save added none.
    QCOMPARE(h.questions.size(), 2);
    // The paragraph break, "\n" in the editor, is written as "\r\n".
    QCOMPARE(contents(path), QByteArray("Anfang und ein Nachtrag\r\nweiter"));
    QVERIFY(h.messages.isEmpty());
}

void SittingsTest::theNextStartKeepsWhatTheUserSet()
{
    // A folder of its own for the settings, handed to both harnesses so that the second starts
    // from what the first left.
    QTemporaryDir config;
    {
        // The inner block ends the first window before the second is built, as closing and
        // restarting the program would.
        Harness first(config.path());
        first.action("slowerAction")->trigger();
        first.action("followPlaybackAction")->setChecked(true);
        first.action("markEveryParagraphAction")->setChecked(true);
        first.action("resumeBack2Action")->setChecked(true);
        first.window->setSpeakers(SpeakerList(QStringList{"I:", "B1:", "B2:"}));
        // The speakers are put into the settings explicitly, in their stored form, besides being
        // set on the window.
        first.window->settings().setSpeakers(first.window->speakers().toStored());
        // A value other than the 6 seconds expected after the restart, so the check can tell a
        // fixed start value from a remembered one.
        first.slider("durationSlider")->setValue(9);
        first.openMedium(m_dir.filePath(QStringLiteral("a.wav")));
    }
    Harness second(config.path());
    // One step slower than the 100 percent of a start without usable settings.
    QCOMPARE(second.loop()->tempoPercent(), 90);
    QVERIFY(second.action("followPlaybackAction")->isChecked());
    QVERIFY(second.action("markEveryParagraphAction")->isChecked());
    // Not touched in the first window, so it shows that the other checks do not pass merely
    // because every option comes up checked.
    QVERIFY(!second.action("alignToPausesAction")->isChecked());
    QVERIFY(second.action("resumeBack2Action")->isChecked());
    QCOMPARE(second.loop()->resumeBackMs(), 2000);
    QCOMPARE(second.window->speakers().labels(), (QStringList{"I:", "B1:", "B2:"}));
    // What the window fixes at start stays.
    QCOMPARE(second.loop()->durationSeconds(), 6);
    QCOMPARE(second.loopCheck()->isChecked(), true);
    auto *recent = second.window->findChild<QMenu *>(QStringLiteral("recentFilesMenu"));
    QVERIFY(recent);
    // The menu is not opened on screen, so the signal that precedes its display is sent by hand
    // before the entries are read.
    emit recent->aboutToShow();
    QVERIFY(recent->actions().first()->text().contains(QStringLiteral("a.wav")));
    QFile file(config.filePath(QStringLiteral("hearback/hearback.conf")));
    // The mask keeps the read and write bits of group and others, and none of them may be set: the
    // settings name the user's files and speakers.
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
}

void SittingsTest::aDamagedConfigurationIsIgnored()
{
    QTemporaryDir config;
    QVERIFY(QDir(config.path()).mkpath(QStringLiteral("hearback")));
    // The length 9 is needed because the first byte is a NUL, which would otherwise end the array
    // before it began.
    write(config.filePath(QStringLiteral("hearback/hearback.conf")), QByteArray("\x00\xff[tempo\x01", 9));
    // Must be registered before the harness is built, since the warning comes while the settings
    // are read. It is also a check: Qt Test fails the test if the message does not arrive.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Einstellungen.*nicht verwendet")));
    Harness h(config.path());
    QCOMPARE(h.loop()->tempoPercent(), 100);
    QVERIFY(!h.action("followPlaybackAction")->isChecked());
    QVERIFY(h.messages.isEmpty());
}

void SittingsTest::goToAndTheLastPlaceJumpAsTheSliderDoes()
{
    QTemporaryDir config;
    const QString recording = m_dir.filePath(QStringLiteral("lang.wav"));
    {
        Harness first(config.path());
        // The length is in milliseconds; ten minutes leave room for the jumps to 67 and 71
        // seconds.
        first.openMedium(recording, 600'000);
        auto *goTo = first.find<GoToDialog>("goToDialog");
        // Answers in place of the user. "0:01:07" is 60 + 7 = 67 seconds, so the loop must start
        // at 67'000 ms.
        goTo->answer = [](const QString &) { return QStringLiteral("0:01:07"); };
        first.action("goToAction")->trigger();
        QCOMPARE(first.loop()->loopStart(), 67'000);
        QCOMPARE(first.panel(1), QStringLiteral("67 Loop"));
        QCOMPARE(first.caption("positionCaption")->text(), QStringLiteral("67 Sekunden"));
        // The whole list is compared, so one jump must give exactly one seek followed by play.
        QCOMPARE(first.engine->calls, (QStringList{"seek 67000", "play"}));
        // Not a time that can be read: it must give one message and leave the loop where it was.
        goTo->answer = [](const QString &) { return QStringLiteral("zwölf"); };
        first.action("goToAction")->trigger();
        QCOMPARE(first.messages.size(), 1);
        QCOMPARE(first.loop()->loopStart(), 67'000);
        first.button("stepForwardButton")->click(); // 71 s
    }
    Harness second(config.path());
    // The same path as before, so that the place left at 71 seconds belongs to this recording.
    second.openMedium(recording, 600'000);
    QCOMPARE(second.loop()->loopStart(), 0); // never by itself
    second.action("goToLastPlaceAction")->trigger();
    QCOMPARE(second.loop()->loopStart(), 71'000);
    QCOMPARE(second.panel(1), QStringLiteral("71 Loop"));
}

void SittingsTest::resumingStepsBackWhenAsked()
{
    Harness h;
    h.openMedium(QStringLiteral("/a/b.wav"), 60'000);
    h.action("resumeBack3Action")->setChecked(true);
    // Playing from 10'000 for 2'000 ms pauses at 12'000. Three seconds back from there is 9'000,
    // which lies before the point where playback began.
    h.engine->seek(10'000);
    h.engine->play();
    h.engine->advance(2'000);
    h.action("pauseOrResumeAction")->trigger();
    // Drops the calls made up to the pause, so the comparison sees just what resuming does.
    h.engine->calls.clear();
    h.action("pauseOrResumeAction")->trigger();
    QCOMPARE(h.engine->calls, (QStringList{"seek 9000", "play"}));
    h.action("resumeBack0Action")->setChecked(true);
    h.action("pauseOrResumeAction")->trigger();
    h.engine->calls.clear();
    h.action("pauseOrResumeAction")->trigger();
    // With a step of 0 there must be no seek at all, not even one to the current position.
    QCOMPARE(h.engine->calls, (QStringList{"play"}));
}

void SittingsTest::aDraftIsCorrectedSegmentBySegment()
{
    const QString draft = m_dir.filePath(QStringLiteral("entwurf.srt"));
    write(draft, "1\r\n00:00:01,000 --> 00:00:03,500\r\nGuten Tag.\r\n\r\n2\r\n00:00:04,000 --> 00:00:06,000\r\n"
                 "Wie geht es Ihnen?\r\n\r\n3\r\n00:00:07,200 --> 00:00:09,000\r\nGut, danke.\r\n");
    Harness h;
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get(), 30000));
    h.openMedium(QStringLiteral("/a/gespräch.wav"), 60'000);
    h.answer("draftChooser", draft, true); // the form with a mark before every segment
    h.action("importDraftAction")->trigger();
    // Each mark carries the start of its segment in tenths of a second: 00:00:07,200 becomes
    // #00:00:07-2#. The end times do not appear in the text.
    QCOMPARE(h.transcript()->toPlainText(),
             QStringLiteral("#00:00:01-0# Guten Tag.\n#00:00:04-0# Wie geht es Ihnen?\n#00:00:07-2# Gut, danke."));
    QVERIFY(h.transcript()->document()->isModified()); // in no file yet

    h.action("nextMarkAction")->trigger();
    QCOMPARE(h.loop()->loopStart(), 1'000);
    h.action("nextMarkAction")->trigger();
    QCOMPARE(h.loop()->loopStart(), 4'000);
    QCOMPARE(h.panel(1), QStringLiteral("4 Loop"));
    h.action("previousMarkAction")->trigger();
    QCOMPARE(h.loop()->loopStart(), 1'000);

    // Following on: the segment being heard gets a background; the caret stays where it was.
    h.transcript()->moveCursor(QTextCursor::Start);
    h.action("followPlaybackAction")->setChecked(true);
    // 4'500 ms lies inside the second segment, which runs from 4'000 to 6'000.
    h.engine->seek(4'500);
    h.engine->play();
    auto *highlight = h.transcript()->findChild<FollowHighlight *>();
    QVERIFY(highlight && highlight->shown());
    const QString text = h.transcript()->toPlainText();
    // from and to are offsets into the text, with to just past the end. The range may take in
    // white space around the segment, hence trimmed, but not the mark in front of it.
    QCOMPARE(text.mid(highlight->shown()->from, highlight->shown()->to - highlight->shown()->from).trimmed(),
             QStringLiteral("Wie geht es Ihnen?"));
    QCOMPARE(h.transcript()->textCursor().position(), 0);
    h.action("followPlaybackAction")->setChecked(false);
    QVERIFY(!highlight->shown());
    QVERIFY(h.messages.isEmpty());
}

void SittingsTest::aTurnShapedDraftIsFollowedAndExportedBySegment()
{
    // Imported as a transcript is written, the segments leave no marks of their own; the follow and the
    // subtitles go by the times under the text.
    const QString draft = m_dir.filePath(QStringLiteral("zeiten.srt"));
    write(draft, "1\r\n00:00:01,000 --> 00:00:03,500\r\nGuten Tag.\r\n\r\n2\r\n00:00:04,000 --> 00:00:06,000\r\n"
                 "Wie geht es Ihnen?\r\n\r\n3\r\n00:00:07,200 --> 00:00:09,000\r\nGut, danke.\r\n");
    Harness h;
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get(), 30000));
    h.openMedium(QStringLiteral("/a/gespräch.wav"), 60'000);
    h.answer("draftChooser", draft);
    h.action("importDraftAction")->trigger();
    // The times are attached to the text some while after the import returns. Following and
    // exporting depend on them, so the test waits until all three segments have theirs.
    QTRY_COMPARE_WITH_TIMEOUT(timedSegments(*h.transcript()->document()).size(), 3, 30000);
    // The three segments run together into one paragraph with a single mark at its end, taken from
    // the end of the last segment, 00:00:09,000.
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("Guten Tag. Wie geht es Ihnen? Gut, danke. #00:00:09-0#"));

    h.action("followPlaybackAction")->setChecked(true);
    h.engine->seek(4'500);
    h.engine->play();
    auto *highlight = h.transcript()->findChild<FollowHighlight *>();
    QVERIFY(highlight && highlight->shown());
    const QString text = h.transcript()->toPlainText();
    // Compared without trimming, unlike in the test with marks: here the range must be exactly the
    // segment, without the spaces that join it to its neighbours.
    QCOMPARE(text.mid(highlight->shown()->from, highlight->shown()->to - highlight->shown()->from),
             QStringLiteral("Wie geht es Ihnen?"));

    const QString subtitles = m_dir.filePath(QStringLiteral("zeiten-aus.srt"));
    h.answer("subtitleChooser", subtitles);
    h.action("exportSubtitlesAction")->trigger();
    QFile file(subtitles);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The export must equal the draft byte for byte. Times such as 00:00:03,500 stand nowhere in
    // the visible text, so they can come only from the timing kept under it.
    QCOMPARE(file.readAll(), QByteArray("1\r\n00:00:01,000 --> 00:00:03,500\r\nGuten Tag.\r\n\r\n"
                                        "2\r\n00:00:04,000 --> 00:00:06,000\r\nWie geht es Ihnen?\r\n\r\n"
                                        "3\r\n00:00:07,200 --> 00:00:09,000\r\nGut, danke.\r\n"));
    QVERIFY(h.messages.isEmpty());
}

// Supplies main with an application object, which the widgets need. The moc include below is
// required because the class with Q_OBJECT is defined in a source file rather than a header.
QTEST_MAIN(SittingsTest)
#include "test_sittings.moc"
