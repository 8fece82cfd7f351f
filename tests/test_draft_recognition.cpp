// A draft recognised into the text: the transcript's shape (turns with labels, closed by the mark of their
// last word's end, paragraphs at long pauses without speakers), written at the draft's end without moving
// the caret or what the user typed, one undo step while nothing else is edited; and the command in the
// window against a fake worker: streaming while typing, cancel, a crash, the append/replace question,
// a second start, closing during recognition.
#include <QtTest>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QToolButton>

#include <csignal>

#include "app/DraftRecognition.h"
#include "app/NoticeLine.h"
#include "app/RecognitionDialog.h"
#include "app/Settings.h"
#include "app/TranscriptEdit.h"
#include "app/UnsavedTextQuestion.h"
#include "support/FakeWorker.h"
#include "transcript/TimingLayer.h"
#include "support/Harness.h"

using Placement = RecognisedDraft::Placement;

// A recognised segment in short form for the tables: the start in seconds and the text, from which
// segment() makes up the words' times. A speaker of -1 means that none was told apart.
struct Seg {
    double start;
    QString text;
    int speaker = -1;
};
// Makes the list known to Qt's type system, without which it could not be a column of a test
// table.
Q_DECLARE_METATYPE(QList<Seg>)

class DraftRecognitionTest : public QObject {
    Q_OBJECT
private slots:
    void shape_data();
    void shape();
    void caretAndSelectionStay();
    void typingAtTheDraftsEndStaysBeforeWhatFollows();
    void oneUndoStepUntilTheUserEdits();
    void replaceIsOneUndoStep();
    void streamsIntoTheWindowWhileTyping();
    void segmentsArrivingTogetherGoInTogether();
    void cancelKeepsWhatArrived();
    void crashKeepsWhatArrivedAndSaysWhere();
    void questionAboutTheTextThere();
    void refusedWithoutRecordingOrWhileRunning();
    void closingAsksAndEndsTheWorker();
    void dialogOffersAndRemembers();
};

namespace {

// Milliseconds. The QTRY macros return as soon as their condition holds, so a high limit costs
// time only when a test fails.
constexpr int generous = 30000;

// Words a second apart from the start, each 0.8 s long: the speech ends 0.2 s before the next whole second.
RecognisedSegment segment(const Seg &s)
{
    RecognisedSegment result;
    result.start = s.start;
    result.text = s.text;
    double at = s.start;
    // Skipping empty parts gives a text of blanks no words at all, which the row with the empty
    // text relies on.
    for (const QString &word : s.text.split(u' ', Qt::SkipEmptyParts)) {
        result.words.append({word, at, at + 0.8, 0.9});
        at += 1;
    }
    // By now this is one second after the last word's start. "Guten Tag" from 1 s has words at 1
    // to 1.8 and 2 to 2.8 and ends at 3; the expected mark 2-8 shows that the last word's end
    // counts, not the segment's.
    result.end = at;
    if (s.speaker >= 0)
        result.speaker = s.speaker;
    return result;
}

// Takes a draft through its whole life in the order it needs: begin, one add for each segment,
// finish. The closing mark of the last turn is missing until finish.
void write(QPlainTextEdit &edit, const QList<Seg> &segments, Placement placement = Placement::Append)
{
    RecognisedDraft draft(&edit, SpeakerList());
    draft.begin(placement);
    for (const Seg &s : segments)
        draft.add(segment(s));
    draft.finish();
}

// Builds the shell script the fake worker runs: one segment line for each text, starting 5 s
// apart, with between after each of them, the last included, and after once at the end.
QString fakeScript(const QStringList &texts, const QString &between, const QString &after)
{
    QString script;
    double at = 0;
    for (const QString &text : texts) {
        script += echoLine(segmentLine(at, text)) + between;
        at += 5;
    }
    return script + after;
}

// A window with a recording open, ready to recognise with a shell script as its worker. A test
// sets script and then calls askAndStart.
struct RecognitionWindow : Harness {
    RecognitionWindow()
    {
        // The script is read when the worker is asked for, not here, so a test can set it after
        // the window is built.
        recognition().worker = [this] { return fakeWorker(script); };
        // Takes the dialog's place and accepts the choices offered, so no modal window blocks the
        // test.
        RecognitionDialog::answer = [](const RecognitionChoices &choices) { return choices; };
        openMedium(QStringLiteral("/aufnahmen/interview.wav"));
    }
    // The answer is static and would outlive this window, changing what later tests see.
    ~RecognitionWindow() { RecognitionDialog::answer = nullptr; }
    DraftRecognition &recognition() const { return window->draftRecognition(); }
    QString text() const { return transcript()->toPlainText(); }
    // Only the notice filed under the recognition's own topic, so other messages on the line do
    // not disturb a test.
    QString notice() const { return find<NoticeLine>("noticeLine")->notice(DraftRecognition::topic); }

    // Shell code run by the fake worker; it has to be set before recognition starts.
    QString script;
};

} // namespace

// In the expected texts a turn ends with the mark of its last word's end, and an empty line
// separates turns.
void DraftRecognitionTest::shape_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QList<Seg>>("segments");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one segment") << "" << QList<Seg>{{1, "Guten Tag"}} << "Guten Tag #00:00:02-8#";
    // The first segment's last word ends at 1.8 s. A start at 3.5 leaves 1.7 s and the text runs
    // on; in the next row 2.2 s of silence begin a new paragraph.
    QTest::newRow("short pause joins") << "" << QList<Seg>{{0, "Ja gut"}, {3.5, "und dann"}}
                                       << "Ja gut und dann #00:00:05-3#";
    QTest::newRow("long pause parts") << "" << QList<Seg>{{0, "Ja gut"}, {4, "und dann"}}
                                      << "Ja gut #00:00:01-8#\n\nund dann #00:00:05-8#";
    QTest::newRow("speakers take turns")
        << "" << QList<Seg>{{0, "Wie war das", 0}, {3.2, "Schwer", 1}, {4.5, "sehr schwer", 1}, {7, "Warum", 0}}
        << "I: Wie war das #00:00:02-8#\n\nB: Schwer sehr schwer #00:00:06-3#\n\nI: Warum #00:00:07-8#";
    // Speaker 2 has no entry in the list and is named by the index plus one, S3. B is not handed
    // on although speaker 1 is silent.
    QTest::newRow("a third speaker beyond the list") << "" << QList<Seg>{{0, "Hallo", 0}, {1, "Moin", 2}}
                                                     << "I: Hallo #00:00:00-8#\n\nS3: Moin #00:00:01-8#";
    QTest::newRow("appended after text") << "Vorher getippt." << QList<Seg>{{1, "Guten Tag"}}
                                         << "Vorher getippt.\n\nGuten Tag #00:00:02-8#";
    // With one empty line there already nothing is added; the next row has a single line break and
    // gets just the one it lacks.
    QTest::newRow("after an empty line") << "Vorher.\n\n" << QList<Seg>{{1, "Tag"}} << "Vorher.\n\nTag #00:00:01-8#";
    QTest::newRow("after one line break") << "Vorher.\n" << QList<Seg>{{1, "Tag"}} << "Vorher.\n\nTag #00:00:01-8#";
    // The blank segment must not move the closing mark, which stays at the end of "Ja".
    QTest::newRow("empty text passed over") << "" << QList<Seg>{{0, "Ja"}, {1, " "}} << "Ja #00:00:00-8#";
}

// Written one segment at a time, and all at once as segments that arrive together are: the same text,
// and each segment's place is where its text stands.
void DraftRecognitionTest::shape()
{
    QFETCH(QString, before);
    QFETCH(QList<Seg>, segments);
    QFETCH(QString, expected);
    QPlainTextEdit edit;
    edit.setPlainText(before);
    // First way: each segment is an insertion of its own.
    write(edit, segments);
    QCOMPARE(edit.toPlainText(), expected);

    QPlainTextEdit together;
    together.setPlainText(before);
    RecognisedDraft draft(&together, SpeakerList());
    draft.begin(Placement::Append);
    QList<RecognisedSegment> recognised;
    for (const Seg &s : segments)
        recognised.append(segment(s));
    // One entry comes back for each segment, in the same order, and it is empty where the segment
    // had no text to write.
    const QList<std::optional<RecognisedDraft::Placed>> placed = draft.add(recognised);
    QCOMPARE(placed.size(), recognised.size());
    for (qsizetype i = 0; i < placed.size(); ++i) {
        QCOMPARE(placed[i].has_value(), !recognised[i].text.trimmed().isEmpty());
        // The place covers the words alone, without speaker label or closing mark. Places of
        // earlier segments must still hold once the whole batch is in.
        if (placed[i])
            QCOMPARE(together.toPlainText().mid(placed[i]->position, placed[i]->length), recognised[i].text.trimmed());
    }
    draft.finish();
    QCOMPARE(together.toPlainText(), expected);
}

// Tries a plain caret, a selection made forwards, a caret right behind the first sentence and a
// selection made backwards from there. "Erster Satz" has 11 characters, so 11 is the place
// directly in front of what is added next in the first sentence's paragraph.
void DraftRecognitionTest::caretAndSelectionStay()
{
    QPlainTextEdit edit;
    RecognisedDraft draft(&edit, SpeakerList());
    draft.begin(Placement::Append);
    draft.add(segment({0, "Erster Satz"}));
    for (const auto &[anchor, position] : {std::pair{3, 3}, {0, 5}, {11, 11}, {11, 6}}) {
        QTextCursor caret(edit.document());
        // Setting the position first places anchor and caret together; moving with KeepAnchor then
        // leaves the anchor behind, which gives the selection its direction.
        caret.setPosition(anchor);
        caret.setPosition(position, QTextCursor::KeepAnchor);
        edit.setTextCursor(caret);
        // This text starts 0.2 s after "Satz" ends, so it goes into the same paragraph, close
        // behind the tested caret.
        draft.add(segment({2, "weiter"}));
        QCOMPARE(edit.textCursor().anchor(), anchor);
        QCOMPARE(edit.textCursor().position(), position);
    }
}

// The caret stands exactly where the draft goes on. A cursor normally moves along with text
// inserted at its place, which would carry the user behind the new words.
void DraftRecognitionTest::typingAtTheDraftsEndStaysBeforeWhatFollows()
{
    QPlainTextEdit edit;
    RecognisedDraft draft(&edit, SpeakerList());
    draft.begin(Placement::Append);
    draft.add(segment({0, "Eins"}));
    edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&edit, QStringLiteral(" (getippt)"));
    // The typed words belong to the text by now, so "zwei" goes behind them, with the joining
    // space on its own side.
    draft.add(segment({1.5, "zwei"}));
    // Typed at the caret without moving it: the exclamation mark lands before " zwei" only if the
    // caret stayed behind the bracket.
    QTest::keyClicks(&edit, QStringLiteral("!"));
    draft.finish();
    QCOMPARE(edit.toPlainText(), QStringLiteral("Eins (getippt)! zwei #00:00:02-3#"));
    QCOMPARE(edit.textCursor().position(), int(QStringLiteral("Eins (getippt)!").size()));
}

// The typing between the segments splits the draft into two undo steps, with the user's own step
// in the middle; undo then goes back through the three in reverse order.
void DraftRecognitionTest::oneUndoStepUntilTheUserEdits()
{
    QPlainTextEdit edit;
    // setPlainText clears the undo history, so "Alt" is the state that the last undo comes back
    // to.
    edit.setPlainText(QStringLiteral("Alt"));
    RecognisedDraft draft(&edit, SpeakerList());
    draft.begin(Placement::Append);
    draft.add(segment({0, "Eins"}));
    draft.add(segment({1, "zwei"}));
    edit.moveCursor(QTextCursor::Start);
    QTest::keyClicks(&edit, QStringLiteral(">"));
    draft.add(segment({2, "drei"}));
    draft.finish();
    QCOMPARE(edit.toPlainText(), QStringLiteral(">Alt\n\nEins zwei drei #00:00:02-8#"));
    // Takes back "drei" and the closing mark together, as finish belongs to the same step as the
    // segment before it.
    edit.undo();
    QCOMPARE(edit.toPlainText(), QStringLiteral(">Alt\n\nEins zwei"));
    edit.undo();
    QCOMPARE(edit.toPlainText(), QStringLiteral("Alt\n\nEins zwei"));
    // "Eins" and "zwei" go in one step, along with the empty line that set them off from "Alt".
    edit.undo();
    QCOMPARE(edit.toPlainText(), QStringLiteral("Alt"));
}

void DraftRecognitionTest::replaceIsOneUndoStep()
{
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("Alter Text\n\nnoch mehr"));
    // Removing the old text and inserting both segments and the mark must form one step, or the
    // undo below would stop at an empty or half-filled editor.
    write(edit, {{0, "Neu"}, {1, "erkannt"}}, Placement::Replace);
    QCOMPARE(edit.toPlainText(), QStringLiteral("Neu erkannt #00:00:01-8#"));
    edit.undo();
    QCOMPARE(edit.toPlainText(), QStringLiteral("Alter Text\n\nnoch mehr"));
    write(edit, {}, Placement::Replace); // nothing recognised: the text stays
    QCOMPARE(edit.toPlainText(), QStringLiteral("Alter Text\n\nnoch mehr"));
}

void DraftRecognitionTest::streamsIntoTheWindowWhileTyping()
{
    RecognitionWindow h;
    // The next segment waits for a file the test makes, so that typing comes between two of them.
    QTemporaryDir folder;
    const QString go = folder.filePath(QStringLiteral("weiter"));
    // The worker reports progress and one segment, then polls for the file every 0.05 s. This
    // fixes the order of events without depending on how fast the machine is.
    h.script = echoLine(R"({"type":"progress","done":0,"total":20})") + echoLine(segmentLine(0, "Guten Tag"))
             + echoLine(R"({"type":"progress","done":2,"total":20})")
             + QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done\n").arg(go)
             + echoLine(segmentLine(5, "wie geht es")) + echoLine(R"({"type":"done","duration":20,"language":"de"})");
    // Each signal carries the segment, then the position and the length of its text.
    QSignalSpy written(&h.recognition(), &DraftRecognition::segmentWritten);
    TranscriptEdit *edit = h.transcript();
    h.window->show();
    // The check for focus at the end can only hold in an active window.
    QVERIFY(QTest::qWaitForWindowActive(h.window.get(), 30000));
    edit->setFocus();
    h.recognition().askAndStart();
    QVERIFY(h.recognition().isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(h.text().startsWith(QStringLiteral("Guten Tag")), generous);
    // The figures come from the progress line: 2 of 20 seconds are 10 %.
    QTRY_VERIFY_WITH_TIMEOUT(h.notice().contains(QStringLiteral("0:00:02 von 0:00:20 (10 %)")), generous);
    QVERIFY(!h.find<QToolButton>("cancelRecognitionButton")->isHidden());
    edit->moveCursor(QTextCursor::Start);
    QTest::keyClicks(edit, QStringLiteral("Korrektur: "));
    // The temporary QFile creates the file and closes it at the end of the statement. Its
    // existence is all the script waits for.
    QFile(go).open(QIODevice::WriteOnly);
    QTRY_VERIFY_WITH_TIMEOUT(!h.recognition().isRunning(), generous);
    QCOMPARE(h.text(), QStringLiteral("Korrektur: Guten Tag #00:00:01-8#\n\nwie geht es #00:00:07-8#"));
    // "Korrektur: " has 11 characters, and the segment written afterwards must leave the caret
    // behind them.
    QCOMPARE(edit->textCursor().position(), 11);
    QCOMPARE(written.count(), 2);
    const auto second = written.last().first().value<RecognisedSegment>();
    QCOMPARE(second.words.size(), 3);
    // Only the last signal is checked, because its position was taken after the typing; the first
    // one's is 11 characters too low by now.
    QCOMPARE(h.text().mid(written.last().at(1).toInt(), written.last().at(2).toInt()), QStringLiteral("wie geht es"));
    // The words' times went under the text, and moved with what was typed before them.
    QList<int> wordStarts;
    for (const TimedSpan &word : timedWords(*edit->document(), 0, edit->document()->characterCount()))
        wordStarts.append(word.startMs);
    // Milliseconds, a second apart inside each segment: two words from 0 and three from 5000. The
    // typed word has no time and does not appear.
    QCOMPARE(wordStarts, (QList<int>{0, 1000, 5000, 6000, 7000}));
    QCOMPARE(timeAt(*edit->document(), h.text().indexOf(QStringLiteral("geht"))), std::optional<int>(6000));
    QVERIFY(edit->hasFocus());
    QVERIFY(edit->document()->isModified());
    QVERIFY(h.notice().contains(QStringLiteral("Entwurf erkannt: 2 Abschnitte")));
    QVERIFY(h.find<QToolButton>("cancelRecognitionButton")->isHidden());
    QVERIFY(h.messages.isEmpty());
}

// A window of the recogniser gives several segments at once: they go in as one insertion, each with its
// words' times, after a caret that stays where it was, and the end of the run waits for none of them.
void DraftRecognitionTest::segmentsArrivingTogetherGoInTogether()
{
    RecognitionWindow h;
    // A single printf repeats its format for each argument and puts out three segments and the
    // done line together, so they can reach the reader in one go.
    h.script = QStringLiteral("printf '%s\\n' '%1' '%2' '%3' '%4'\n")
                   .arg(segmentLine(0, "Guten Tag"), segmentLine(3, "wie geht es"), segmentLine(9, "danke gut"),
                        QStringLiteral(R"({"type":"done","duration":12,"language":"de"})"));
    QSignalSpy written(&h.recognition(), &DraftRecognition::segmentWritten);
    TranscriptEdit *edit = h.transcript();
    h.recognition().askAndStart();
    QTRY_VERIFY_WITH_TIMEOUT(!h.recognition().isRunning(), generous);
    // "Tag" ends at 1.8 s and the next segment starts at 3, a pause short enough to run on; the
    // 3.2 s before "danke" begin a new paragraph.
    QCOMPARE(h.text(), QStringLiteral("Guten Tag wie geht es #00:00:05-8#\n\ndanke gut #00:00:10-8#"));
    // One insertion, but still one signal for each segment.
    QCOMPARE(written.count(), 3);
    for (const QList<QVariant> &one : written) {
        const auto segment = one.first().value<RecognisedSegment>();
        QCOMPARE(h.text().mid(one.at(1).toInt(), one.at(2).toInt()), segment.text);
    }
    QList<int> wordStarts;
    for (const TimedSpan &word : timedWords(*edit->document(), 0, edit->document()->characterCount()))
        wordStarts.append(word.startMs);
    QCOMPARE(wordStarts, (QList<int>{0, 1000, 3000, 4000, 5000, 9000, 10000}));
    // The editor was empty, so the draft went in right at the caret, which must not be pushed to
    // its end.
    QCOMPARE(edit->textCursor().position(), 0);
    // One undo has to empty the editor, closing mark included.
    edit->undo();
    QVERIFY2(h.text().isEmpty(), qPrintable(h.text()));
    QVERIFY(h.messages.isEmpty());
}

void DraftRecognitionTest::cancelKeepsWhatArrived()
{
    RecognitionWindow h;
    // After its only segment the worker sleeps for ten minutes, far longer than any wait here, so
    // the run can end only by the click on the button.
    h.script = echoLine(R"({"type":"status","text":"PID"})").replace("PID", "'$$'")
             + fakeScript({"Guten Tag"}, QString(), QStringLiteral("sleep 600\n"));
    QSignalSpy running(&h.recognition(), &DraftRecognition::runningChanged);
    h.recognition().askAndStart();
    QTRY_VERIFY_WITH_TIMEOUT(h.text().startsWith(QStringLiteral("Guten Tag")), generous);
    QTest::mouseClick(h.find<QToolButton>("cancelRecognitionButton"), Qt::LeftButton);
    // Checked without waiting: the run must be over as soon as the click returns. The closing mark
    // below shows that cancelling also finishes the turn.
    QVERIFY(!h.recognition().isRunning());
    QCOMPARE(h.text(), QStringLiteral("Guten Tag #00:00:01-8#"));
    QVERIFY(h.notice().contains(QStringLiteral("abgebrochen")));
    // One signal for the start and one for the end.
    QCOMPARE(running.count(), 2);
    QVERIFY(!h.action("cancelRecognitionAction")->isEnabled());
}

void DraftRecognitionTest::crashKeepsWhatArrivedAndSaysWhere()
{
    RecognitionWindow h;
    // The shell kills itself with SIGKILL after both segments, so no done line comes and the
    // process ends by a signal instead of an exit code.
    h.script = fakeScript({"Guten Tag", "wie geht es"}, QString(), QStringLiteral("kill -9 $$\n"));
    h.recognition().askAndStart();
    QTRY_VERIFY_WITH_TIMEOUT(!h.recognition().isRunning(), generous);
    QCOMPARE(h.text(), QStringLiteral("Guten Tag #00:00:01-8#\n\nwie geht es #00:00:07-8#"));
    // The notice gives whole seconds: the text ends with the mark 7-8 and the message says
    // 0:00:07.
    QVERIFY2(h.notice().contains(QStringLiteral("abgestürzt")) && h.notice().contains(QStringLiteral("bis 0:00:07")),
             qPrintable(h.notice()));
}

// With text already in the editor the user is asked where the draft goes. An empty answer stands
// for declining, which must leave the text alone.
void DraftRecognitionTest::questionAboutTheTextThere()
{
    for (const std::optional<Placement> answer : {std::optional(Placement::Append), std::optional(Placement::Replace),
                                                  std::optional<Placement>()}) {
        RecognitionWindow h;
        h.script = fakeScript({"Neu"}, QString(), QString());
        h.transcript()->setPlainText(QStringLiteral("Schon da"));
        int asked = 0;
        h.recognition().answerPlacement = [&] { ++asked; return answer; };
        h.recognition().askAndStart();
        // Checked right after the call, so the question has to come before askAndStart returns,
        // and only once.
        QCOMPARE(asked, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!h.recognition().isRunning(), generous);
        const QString expected = !answer ? QStringLiteral("Schon da")
                               : *answer == Placement::Append ? QStringLiteral("Schon da\n\nNeu #00:00:00-8#")
                                                              : QStringLiteral("Neu #00:00:00-8#");
        QCOMPARE(h.text(), expected);
    }
}

void DraftRecognitionTest::refusedWithoutRecordingOrWhileRunning()
{
    RecognitionWindow h;
    // The long sleep keeps the first run going while a second start is tried.
    h.script = fakeScript({"Eins"}, QStringLiteral("sleep 600\n"), QString());
    h.recognition().askAndStart();
    QTRY_VERIFY_WITH_TIMEOUT(h.text().startsWith(QStringLiteral("Eins")), generous);
    h.action("recogniseDraftAction")->trigger();
    QCOMPARE(h.messages.size(), 1);
    QVERIFY(h.messages.first().contains(QStringLiteral("läuft schon")));
    // The refused second start must not disturb the run in progress.
    QVERIFY(h.recognition().isRunning());
    // Ends the run, since the next refusals would otherwise be for the same reason as the first.
    h.recognition().cancel();

    h.recognition().recordingPath = [] { return QString(); };
    h.action("recogniseDraftAction")->trigger();
    QCOMPARE(h.messages.size(), 2);
    QVERIFY(h.messages.last().contains(QStringLiteral("Keine Aufnahme geöffnet")));

    // With a recording available again, the start gets as far as looking for the worker.
    h.recognition().recordingPath = [] { return QStringLiteral("/aufnahmen/interview.wav"); };
    // Brings back the real search in place of the fake worker. The variable set next points it to
    // a folder that does not exist, so the result does not depend on what the machine has
    // installed.
    h.recognition().worker = findWorker;
    qputenv("HEARBACK_RECOGNIZER_ENV", "/nonexistent/umgebung");
    h.action("recogniseDraftAction")->trigger();
    // The environment belongs to the whole process, so the variable is removed before later tests
    // run.
    qunsetenv("HEARBACK_RECOGNIZER_ENV");
    QCOMPARE(h.messages.size(), 3);
    QVERIFY2(h.messages.last().contains(QStringLiteral("setup-recognizer")), qPrintable(h.messages.last()));
    // The draft from the cancelled run is still there after all the refusals.
    QVERIFY(h.text().startsWith(QStringLiteral("Eins")));
}

void DraftRecognitionTest::closingAsksAndEndsTheWorker()
{
    RecognitionWindow h;
    QTemporaryDir folder;
    const QString pidFile = folder.filePath(QStringLiteral("pid"));
    // The shell writes its own process number before the first segment, so the file is complete
    // once "Eins" shows in the text.
    h.script = QStringLiteral("echo $$ > '%1'\n").arg(pidFile) + fakeScript({"Eins"}, QStringLiteral("sleep 600\n"), QString());
    h.recognition().askAndStart();
    QTRY_VERIFY_WITH_TIMEOUT(h.text().startsWith(QStringLiteral("Eins")), generous);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const pid_t pid = file.readAll().trimmed().toInt();
    QVERIFY(pid > 0);
    bool agree = false;
    int asked = 0;
    // agree is captured by reference: the first close is declined and the second accepted by the
    // same function.
    h.recognition().answerClosing = [&] { ++asked; return agree; };
    // The text is modified, so closing would also ask about saving; this answer keeps that
    // question from holding up the test.
    h.find<UnsavedTextQuestion>("unsavedTextQuestion")->answer = [] { return UnsavedTextQuestion::Answer::Discard; };
    // close returns false when the window stays open, and the run must then go on untouched.
    QVERIFY(!h.window->close());
    QCOMPARE(asked, 1);
    QVERIFY(h.recognition().isRunning());
    agree = true;
    QVERIFY(h.window->close());
    QCOMPARE(asked, 2);
    QVERIFY(!h.recognition().isRunning());
    // Signal 0 sends nothing and only tells whether the process exists. An ended child counts as
    // existing until its parent has collected it, so this waits for that as well.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0, generous);
    QCOMPARE(h.text(), QStringLiteral("Eins #00:00:00-8#"));
}

void DraftRecognitionTest::dialogOffersAndRemembers()
{
    // The defaults of the type are what a first-time user is offered; the dialog and empty
    // settings must both give them back unchanged.
    const RecognitionChoices first;
    QCOMPARE(first.accuracy, QStringLiteral("genau"));
    QVERIFY(first.speakers);
    QCOMPARE(first.language, QStringLiteral("de"));
    RecognitionDialog dialog(first);
    auto *accuracy = dialog.findChild<QComboBox *>("accuracyChoice");
    QCOMPARE(accuracy->count(), 4);
    QVERIFY(accuracy->itemText(0).startsWith(QStringLiteral("schnell: Whisper tiny, 151 MB, ")));
    QVERIFY(accuracy->itemText(2).startsWith(QStringLiteral("genau: Whisper small, 967 MB, ")));
    // Index 2 is the entry for "genau", matching the default accuracy checked above.
    QCOMPARE(accuracy->currentIndex(), 2);
    auto *language = dialog.findChild<QComboBox *>("languageChoice");
    QCOMPARE(language->itemText(0), QStringLiteral("Deutsch"));
    QCOMPARE(language->itemText(language->count() - 1), QStringLiteral("automatisch"));
    QCOMPARE(dialog.findChild<QComboBox *>("speakerCountChoice")->currentText(), QStringLiteral("automatisch"));
    QCOMPARE(dialog.choices(), first);

    RecognitionChoices chosen;
    chosen.accuracy = QStringLiteral("schnell");
    chosen.language = QStringLiteral("auto");
    chosen.speakers = false;
    // Set although speakers is off: the number must survive the dialog even when it has no use at
    // the moment.
    chosen.speakerCount = 3;
    QCOMPARE(RecognitionDialog(chosen).choices(), chosen);
    // A folder of the user's own, together with the default model's key, must pass through the
    // dialog unchanged too. This is also the set of choices saved below.
    chosen.modelFolder = QStringLiteral("/modelle/whisper");
    chosen.accuracy = defaultWhisperModel().key;
    QCOMPARE(RecognitionDialog(chosen).choices(), chosen);

    QTemporaryDir config;
    {
        // The inner scope ends this object before the file is read by a second one, so the values
        // compared afterwards come from the disk.
        Settings settings(config.filePath(QStringLiteral("hearback.conf")));
        // The file does not exist yet, so every value has to fall back to its default.
        QCOMPARE(settings.recognitionChoices(), first);
        settings.setRecognitionChoices(chosen);
    }
    QCOMPARE(Settings(config.filePath(QStringLiteral("hearback.conf"))).recognitionChoices(), chosen);
}

QTEST_MAIN(DraftRecognitionTest)
#include "test_draft_recognition.moc"
