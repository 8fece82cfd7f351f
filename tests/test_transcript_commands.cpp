// The "&Text" menu commands on the real text area: save, clear, load back, and failures that keep the text.
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include "app/FailureDisplay.h"
#include "app/NoticeLine.h"
#include "app/TranscriptEdit.h"
#include "support/FileBytes.h"
#include "support/Harness.h"
#include "support/Typing.h"
#include "app/TranscriptSession.h"
#include "transcript/RecoveryStore.h"

// Runs the commands on a whole window and compares what they leave in the text area and in the
// files. Harness stands in for the user: a test sets the answers to choosers and questions before
// the command that needs them, and finds what was reported or asked in messages and questions
// afterwards. Long texts go in over several rounds of the event loop, so those tests watch
// isLoading() or wait for the transcript before they look at the result. Bytes are compared where
// the encoding or the line breaks matter.
class TranscriptCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void typedTextSavesClearsAndLoadsBack();
    void loadingNormalisesLineBreaks();
    void cancelledDialogsChangeNothing();
    void failuresKeepTheText();
    void loadAndClearCanBeUndone();
    void longTextGoesInBetweenEvents();
    void longDraftGoesInBetweenEvents();
    void subtitlesOverTheTranscriptAreAskedAboutAsSuch_data();
    void subtitlesOverTheTranscriptAreAskedAboutAsSuch();
};

void TranscriptCommandsTest::typedTextSavesClearsAndLoadsBack()
{
    QTemporaryDir dir;
    Harness h;
    h.window->show();
    // Typing needs the keyboard focus, which the text area gets only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(h.window.get(), 30000));
    h.transcript()->setFocus();
    type(h.transcript(), QStringLiteral("Frau Müller: Das war 1990."));
    QTest::keyClick(h.transcript(), Qt::Key_Return);
    type(h.transcript(), QStringLiteral("Kosten: 5 €"));

    const QString path = dir.filePath(QStringLiteral("abschrift.txt"));
    h.answer("transcriptSaveChooser", path);
    FailureDisplay::run([&] { h.window->saveTranscript(); });
    // The file is in Windows-1252 with CRLF: ü is the byte FC and € the byte 80. A hex escape in
    // C++ runs on over every hex digit that follows, so the literal works because "l" is not one.
    const QByteArray expected = QByteArray("Frau M\xFCller: Das war 1990.\r\nKosten: 5 \x80");
    QCOMPARE(contents(path), expected);

    h.window->clearTranscript();
    QVERIFY(h.transcript()->document()->isEmpty());

    h.answer("transcriptOpenChooser", path);
    // Loading and saving again must give the same bytes, which shows that nothing was lost on the
    // way in.
    FailureDisplay::run([&] { h.window->loadTranscript(); });
    FailureDisplay::run([&] { h.window->saveTranscript(); });
    QCOMPARE(contents(path), expected);
    QVERIFY(h.messages.isEmpty());

    // An empty area saves as an empty file.
    h.window->clearTranscript();
    FailureDisplay::run([&] { h.window->saveTranscript(); });
    QCOMPARE(contents(path), QByteArray());
}

void TranscriptCommandsTest::loadingNormalisesLineBreaks()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unix.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One of each kind of line break, then an empty line and a non-breaking space. CR LF counts as
    // one break, so the four breaks make five blocks.
    file.write("eins\nzwei\rdrei\r\n\n\xA0vier");
    file.close();

    Harness h;
    h.answer("transcriptOpenChooser", path);
    h.answer("transcriptSaveChooser", path);
    FailureDisplay::run([&] { h.window->loadTranscript(); });
    QCOMPARE(h.transcript()->document()->blockCount(), 5);
    FailureDisplay::run([&] { h.window->saveTranscript(); });
    // Every break is written as CRLF, whatever it was before, and the non-breaking space stays A0
    // instead of becoming a plain space.
    QCOMPARE(contents(path), QByteArray("eins\r\nzwei\r\ndrei\r\n\r\n\xA0vier"));
}

void TranscriptCommandsTest::cancelledDialogsChangeNothing()
{
    Harness h;
    h.transcript()->setPlainText(QStringLiteral("bleibt"));
    // An answer without a value stands for a chooser closed with Cancel.
    h.answer("transcriptOpenChooser", std::nullopt);
    h.answer("transcriptSaveChooser", std::nullopt);
    h.window->loadTranscript();
    h.window->saveTranscript();
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("bleibt"));
}

void TranscriptCommandsTest::failuresKeepTheText()
{
    QTemporaryDir dir;
    Harness h;
    h.transcript()->setPlainText(QStringLiteral("Zeile eins\nWrocław"));

    const QString missing = dir.filePath(QStringLiteral("fehlt.txt"));
    h.answer("transcriptOpenChooser", missing);
    FailureDisplay::run([&] { h.window->loadTranscript(); });
    QCOMPARE(h.messages.size(), 1);
    // Only the start is compared, as the reason that follows it is left open.
    QVERIFY2(h.messages.first().startsWith(QStringLiteral("Datei %1 kann nicht geöffnet werden. ").arg(missing)),
             qPrintable(h.messages.first()));

    // A character that Windows-1252 cannot hold: the user is offered UTF-8; Abbrechen writes nothing
    // and keeps the text.
    const QString target = dir.filePath(QStringLiteral("alt.txt"));
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("alter Stand");
    old.close();
    h.answer("transcriptSaveChooser", target);
    // False stands for Abbrechen at the offer of UTF-8.
    h.utf8Answer = false;
    FailureDisplay::run([&] { h.window->saveTranscript(); });
    // Still the one message from the load above: a save the user calls off is not reported as a
    // failure.
    QCOMPARE(h.messages.size(), 1);
    QCOMPARE(h.questions.size(), 2); // replacing another file, then the character
    QVERIFY2(h.questions.last().contains(QStringLiteral("„ł“")) && h.questions.last().contains(QStringLiteral("Zeile 2")),
             qPrintable(h.questions.last()));
    // The old content has to survive, so the file may not be touched before the question about the
    // character is answered.
    QCOMPARE(contents(target), QByteArray("alter Stand"));
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("Zeile eins\nWrocław"));
}

void TranscriptCommandsTest::loadAndClearCanBeUndone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("alt.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Alter Text\r\nzweite Zeile");
    file.close();

    Harness h;
    // The non-breaking space is there because toPlainText() turns it into a plain space. A load
    // that kept the old text that way for the undo would lose it.
    const QString typed = QStringLiteral("Getippt\nmit\u00a0Leerzeichen und Umlauten: \u00e4\u00f6\u00fc");
    h.transcript()->setPlainText(typed);
    h.answer("transcriptOpenChooser", path);
    h.window->loadTranscript();
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("Alter Text\nzweite Zeile"));
    QVERIFY(!h.transcript()->document()->isModified());

    // One undo step brings back exactly what was there, and counts as a change again.
    h.transcript()->undo();
    // toRawText() keeps the non-breaking space and gives paragraph breaks as U+2029, so the line
    // feed of the typed text is exchanged before comparing.
    QCOMPARE(h.transcript()->document()->toRawText(), QString(typed).replace(QLatin1Char('\n'), QChar(0x2029)));
    QVERIFY(h.transcript()->document()->isModified());

    h.window->clearTranscript();
    QVERIFY(h.transcript()->document()->isEmpty());
    // An emptied area counts as unchanged, like a text just loaded.
    QVERIFY(!h.transcript()->document()->isModified());
    h.transcript()->undo();
    // toPlainText() gives plain spaces here, so the expected text gets them too.
    QCOMPARE(h.transcript()->toPlainText(), QString(typed).replace(QChar(0xa0), QLatin1Char(' ')));
}

void TranscriptCommandsTest::longTextGoesInBetweenEvents()
{
    // Large enough to be read on a thread of its own, and to go in in pieces.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lang.txt"));
    QByteArrayList lines;
    for (int i = 0; i < 400000; ++i)
        lines << "Zeile " + QByteArray::number(i);
    const QByteArray bytes = lines.join("\r\n");
    QVERIFY(write(path, bytes));

    Harness h;
    h.window->show();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get(), 30000));
    h.transcript()->setFocus();
    h.transcript()->setPlainText(QStringLiteral("alt"));
    auto *session = h.find<TranscriptSession>("transcriptSession");
    auto *notices = h.find<NoticeLine>("noticeLine");
    auto *recovery = h.window->findChild<RecoveryStore *>();
    h.answer("transcriptOpenChooser", path);
    h.answer("transcriptSaveChooser", path);

    // Typed while the file is read and its text goes in: held, then typed at the cursor, after the text.
    FailureDisplay::run([&] { h.window->loadTranscript(); });
    // The command has returned with the load still under way; the rest happens in the event loop.
    QVERIFY(session->isLoading());
    QCOMPARE(notices->notice(QStringLiteral("loading")),
             QStringLiteral("„lang.txt“ wird geladen: 0 %. Was Sie währenddessen tippen, folgt danach."));
    type(h.transcript(), QStringLiteral(" neu"));
    // The keys typed are held back, and the old text stands until the new one goes in.
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("alt"));
    bool halfCounted = false;
    int events = 0;
    // Each round lets the load go on by some events. While it lasts, the half-loaded text may
    // count neither as a change by the user nor as something to be copied for recovery.
    while (session->isLoading()) {
        QCoreApplication::processEvents();
        ++events;
        if (session->isLoading()) // once it is all in, the held keys are typed
            halfCounted = halfCounted || h.transcript()->document()->isModified() || recovery->isDirty();
    }
    // More than two rounds show that the load gave control back in between and did not do it all
    // in one go.
    QVERIFY(events > 2);
    QVERIFY(!halfCounted);
    // The held keys come after the loaded text, not at the place where the cursor was in the old
    // one.
    QCOMPARE(h.transcript()->toPlainText(), QString::fromLatin1(lines.join('\n')) + QStringLiteral(" neu"));
    QVERIFY(h.transcript()->document()->isModified());
    QVERIFY(notices->notice(QStringLiteral("loading")).isEmpty());
    // The typing, then the whole load, each one undo step.
    h.transcript()->undo();
    QVERIFY(!h.transcript()->document()->isModified());
    h.transcript()->undo();
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("alt"));

    // Saving while the file is read saves all of it.
    FailureDisplay::run([&] { h.window->loadTranscript(); });
    QVERIFY(session->isLoading());
    // Saving brings the load to its end first, so it is over when the command returns and the file
    // holds every line.
    FailureDisplay::run([&] { h.window->saveTranscript(); });
    QVERIFY(!session->isLoading());
    QCOMPARE(contents(path), bytes);
    QVERIFY(h.messages.isEmpty());

    // Emptied as it was loaded: in pieces, the keys held, then one undo step brings it all back.
    h.window->clearTranscript();
    // isLoading() covers emptying as well, as a text of this length is also taken out in pieces.
    QVERIFY(session->isLoading());
    QCOMPARE(notices->notice(QStringLiteral("loading")),
             QStringLiteral("Das Textfeld wird geleert. Was Sie währenddessen tippen, folgt danach."));
    type(h.transcript(), QStringLiteral("neu"));
    h.waitForTranscript();
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("neu"));
    QVERIFY(notices->notice(QStringLiteral("loading")).isEmpty());
    // Takes back the typing, which leaves the emptied and unchanged area; the next undo brings
    // back the loaded text.
    h.transcript()->undo();
    QVERIFY(!h.transcript()->document()->isModified());
    h.transcript()->undo();
    QCOMPARE(h.transcript()->toPlainText(), QString::fromLatin1(lines.join('\n')));

    // A file refused after it was read in the background: said, and the text and what was typed stay.
    const QString refused = dir.filePath(QStringLiteral("utf16.txt"));
    QFile utf16(refused);
    QVERIFY(utf16.open(QIODevice::WriteOnly));
    // Seven characters of two bytes each, low byte first, with no byte order mark at the start of
    // the file. The length of 14 has to be given, because the text would otherwise end at its
    // first zero byte.
    for (int i = 0; i < 400000; ++i)
        utf16.write(QByteArray("Z\0e\0i\0l\0e\0\r\0\n\0", 14));
    utf16.close();
    h.transcript()->setPlainText(QStringLiteral("bleibt"));
    // The load will be refused, so the held keys go to the cursor in the old text; at the end they
    // give "bleibt da".
    h.transcript()->moveCursor(QTextCursor::End);
    h.answer("transcriptOpenChooser", refused);
    FailureDisplay::run([&] { h.window->loadTranscript(); });
    type(h.transcript(), QStringLiteral(" da"));
    h.waitForTranscript();
    QCOMPARE(h.messages.size(), 1);
    QVERIFY2(h.messages.first().contains(QStringLiteral("UTF-16")), qPrintable(h.messages.first()));
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("bleibt da"));
    QVERIFY(notices->notice(QStringLiteral("loading")).isEmpty());
}

void TranscriptCommandsTest::longDraftGoesInBetweenEvents()
{
    // Large enough to be read on a thread of its own.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lang.srt"));
    constexpr int cues = 120000;
    QByteArray bytes;
    for (int i = 0; i < cues; ++i) {
        const QByteArray start = QTime(0, 0).addSecs(i).toString(QStringLiteral("HH:mm:ss")).toLatin1();
        // The first cue reads "1", "00:00:00,000 --> 00:00:00,900" and "Satz 0.", followed by an
        // empty line: the numbers start at 1, the sentences at 0.
        bytes += QByteArray::number(i + 1) + "\r\n" + start + ",000 --> " + start + ",900\r\nSatz " + QByteArray::number(i)
                 + ".\r\n\r\n";
    }
    QVERIFY(write(path, bytes));

    Harness h;
    h.window->show();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get(), 30000));
    h.transcript()->setPlainText(QStringLiteral("alt"));
    auto *session = h.find<TranscriptSession>("transcriptSession");
    auto *notices = h.find<NoticeLine>("noticeLine");
    auto *recovery = h.window->findChild<RecoveryStore *>();
    h.answer("draftChooser", path, true); // the form with a mark before every segment
    h.action("importDraftAction")->trigger();
    // The import uses the same session as a load, so isLoading() and the notice work alike for
    // both.
    QVERIFY(session->isLoading());
    QCOMPARE(notices->notice(QStringLiteral("loading")),
             QStringLiteral("Der Entwurf „lang.srt“ wird importiert: 0 %. Was Sie währenddessen tippen, folgt danach."));
    bool halfCounted = false;
    // The first look comes before any event is handled, so the state the command itself leaves
    // behind is checked too.
    while (session->isLoading()) {
        halfCounted = halfCounted || h.transcript()->document()->isModified() || recovery->isDirty();
        QCoreApplication::processEvents();
    }
    QVERIFY(!halfCounted);
    // One paragraph for each cue, with no empty one at the end.
    QCOMPARE(h.transcript()->document()->blockCount(), cues);
    QCOMPARE(h.transcript()->document()->firstBlock().text(), QStringLiteral("#00:00:00-0# Satz 0."));
    // In no file yet: unsaved, with a copy of it due.
    QVERIFY(h.transcript()->document()->isModified());
    QVERIFY(recovery->isDirty());
    QVERIFY(session->path().isEmpty());
    QVERIFY(notices->notice(QStringLiteral("loading")).isEmpty());
    // No keys were typed here, so a single undo takes back the whole import with its marks.
    h.transcript()->undo();
    QCOMPARE(h.transcript()->toPlainText(), QStringLiteral("alt"));
    QVERIFY(h.messages.isEmpty());
}

// The question depends on the file chosen: the loaded transcript gets a warning of its own,
// another existing file the usual question. Nein is tried only on the transcript, where the marks
// are at stake.
void TranscriptCommandsTest::subtitlesOverTheTranscriptAreAskedAboutAsSuch_data()
{
    QTest::addColumn<QString>("target"); // of the files "abschrift.txt" (loaded) and "anderes.txt"
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("question");
    const QString overTranscript = QStringLiteral("„abschrift.txt“ ist das geladene Transkript. Die Untertitel ersetzen "
                                                  "die Datei; das Transkript mit seinen Zeitmarken steht dann nur noch im "
                                                  "Textfeld. Ersetzen?");
    QTest::addRow("the loaded transcript, Nein") << "abschrift.txt" << false << overTranscript;
    QTest::addRow("the loaded transcript, Ja") << "abschrift.txt" << true << overTranscript;
    QTest::addRow("another text") << "anderes.txt" << true << "„anderes.txt“ existiert bereits. Ersetzen?";
}

// Saving over the loaded transcript asks nothing; subtitles over it would replace its text by cues.
void TranscriptCommandsTest::subtitlesOverTheTranscriptAreAskedAboutAsSuch()
{
    QFETCH(QString, target);
    QFETCH(bool, answer);
    QFETCH(QString, question);
    QTemporaryDir dir;
    const QByteArray transcript("#00:00:01-0# I: Guten Tag.\r\n");
    // Both files have to exist, or the second would be written without a question. Each is closed
    // at the end of its round, so the text is on disk before the window reads it.
    for (const char *name : {"abschrift.txt", "anderes.txt"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(transcript) == transcript.size());
    }
    Harness h;
    // Set before the export, which asks while it runs.
    h.replaceAnswer = answer;
    h.answer("transcriptOpenChooser", dir.filePath(QStringLiteral("abschrift.txt")));
    FailureDisplay::run([&] { h.window->loadTranscript(); });
    h.waitForTranscript();
    h.answer("subtitleChooser", dir.filePath(target));
    FailureDisplay::run([&] { h.action("exportSubtitlesAction")->trigger(); });
    // Exactly one question: loading asked nothing, and the warning takes the place of the usual
    // question instead of adding to it.
    QCOMPARE(h.questions, QStringList{question});
    QVERIFY(h.messages.isEmpty());
    // After Ja the file starts with the first cue, whose time comes from the mark #00:00:01-0#.
    // After Nein it still starts with that mark, so the comparison gives false, as the answer was.
    QCOMPARE(contents(dir.filePath(target)).startsWith("1\r\n00:00:01,000 --> "), answer);
}

QTEST_MAIN(TranscriptCommandsTest)
#include "test_transcript_commands.moc"
