// A draft comes in as a transcript is written: one paragraph per turn, its label first and a mark of the
// turn's end last, the segments' times under the text; F2 inside a segment splits it; Alt+↓ steps by
// segments.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include "app/NoticeLine.h"
#include "app/TimingKeeper.h"
#include "app/TranscriptEdit.h"
#include "support/FileBytes.h"
#include "support/Harness.h"
#include "support/TimedFixture.h"
#include "transcript/DraftImport.h"
#include "transcript/KeptTimings.h"
#include "transcript/TimedTurns.h"
#include "transcript/TimingLayer.h"

namespace {

// Two voices; the second cue runs across the change: the answer "Ja, gerne." and the interviewer's next
// question were heard as one.
const QByteArray kJson = R"({"segments": [
 {"start": 0.5, "end": 1.7, "speaker": "SPEAKER_00", "text": " Wie war das?",
  "words": [{"word": "Wie", "start": 0.5, "end": 0.7, "probability": 0.9}, {"word": "war", "start": 0.8, "end": 1.0},
            {"word": "das?", "start": 1.1, "end": 1.7}]},
 {"start": 2.0, "end": 5.0, "speaker": "SPEAKER_01", "text": " Ja, gerne. Erzählen Sie mehr.",
  "words": [{"word": "Ja,", "start": 2.0, "end": 2.3}, {"word": "gerne.", "start": 2.4, "end": 3.0},
            {"word": "Erzählen", "start": 3.6, "end": 4.1}, {"word": "Sie", "start": 4.2, "end": 4.4},
            {"word": "mehr.", "start": 4.5, "end": 5.0}]},
 {"start": 5.5, "end": 8.0, "speaker": "SPEAKER_01", "text": " Gut."}
]})";

const QByteArray kSrt = "1\n00:00:01,000 --> 00:00:03,500\nGuten Tag.\n\n"
                        "2\n00:00:04,000 --> 00:00:06,000\nWie geht es Ihnen?\n\n"
                        "3\n00:00:09,000 --> 00:00:10,000\nGut, danke.\n";


// The state folder of one test: the timings kept in it are that test's alone.
class ScopedStateFolder {
public:
    explicit ScopedStateFolder(const QString &folder) : m_before(qgetenv("XDG_STATE_HOME"))
    {
        qputenv("XDG_STATE_HOME", QFile::encodeName(folder));
    }
    ~ScopedStateFolder() { qputenv("XDG_STATE_HOME", m_before); }

private:
    QByteArray m_before;
};

// A test's own folder and state folder, the JSON draft written into it, and where its transcript goes.
struct DraftFolder {
    QTemporaryDir dir;
    ScopedStateFolder state{dir.filePath(QStringLiteral("state"))};
    QString draft = dir.filePath(QStringLiteral("entwurf.json"));
    QString transcript = dir.filePath(QStringLiteral("interview.txt"));
    bool written = write(draft, kJson);
};

// The draft imported and saved as the transcript: its timings kept in the state folder.
bool importAndSave(Harness &h, const QString &draft, const QString &transcript)
{
    h.answer("draftChooser", draft);
    h.action("importDraftAction")->trigger();
    h.waitForTranscript();
    h.answer("transcriptSaveChooser", transcript);
    return h.window->saveTranscript();
}

} // namespace

class DraftShapesTest : public QObject {
    Q_OBJECT
private slots:
    void shapes_data();
    void shapes();
    void wordTimesComeAlong();
    void correctedInTheWindow();
    void timingsComeBackNextSitting_data();
    void timingsComeBackNextSitting();
    void theEarlierFormIsAnOptionOfTheDialog();
    void theLastOfTwoQuickSavesWins();
    void whatIsDoneBeforeTheTimingsAreFoundKeepsThem_data();
    void whatIsDoneBeforeTheTimingsAreFoundKeepsThem();
    void timingsThatCannotBeKeptAreSaid();
};

void DraftShapesTest::shapes_data()
{
    QTest::addColumn<QByteArray>("draft");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<DraftShape>("shape");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("timings");

    QTest::addRow("speakers: a paragraph per turn")
        << kJson << "a.json" << DraftShape::Turns
        << "S1: Wie war das? #00:00:01-7#\n\nS2: Ja, gerne. Erzählen Sie mehr. Gut. #00:00:08-0#"
        << "Wie war das? 500-1700 | Ja, gerne. Erzählen Sie mehr. 2000-5000 | Gut. 5500-8000";
    QTest::addRow("no speakers: paragraphs at pauses of 2 s")
        << kSrt << "a.srt" << DraftShape::Turns
        << "Guten Tag. Wie geht es Ihnen? #00:00:06-0#\n\nGut, danke. #00:00:10-0#"
        << "Guten Tag. 1000-3500 | Wie geht es Ihnen? 4000-6000 | Gut, danke. 9000-10000";
    // A text draft's lines end where the next begins, whatever their brackets say.
    QTest::addRow("no speakers: the draft's own paragraphs, as a pause of 2 s")
        << QByteArray("\n[00:00:01.000 --> 00:00:02.000] Eins.\n[00:00:02.500 --> 00:00:03.000] Zwei.\n\n"
                      "[00:00:03.200 --> 00:00:04.000] Drei.\n\n\n[00:00:04.500 --> 00:00:05.000] Vier.\n")
        << "a.txt" << DraftShape::Turns
        << "Eins. Zwei. #00:00:03-2#\n\nDrei. #00:00:04-5#\n\nVier. #00:00:04-5#"
        << "Eins. 1000-2500 | Zwei. 2500-3200 | Drei. 3200-4500 | Vier. 4500-4500";
    QTest::addRow("a blank line before untimed text goes on with the segment")
        << QByteArray("[00:00:01.000 --> 00:00:02.000] Eins.\r\n\r\nund mehr.\r\n[00:00:02.500 --> 00:00:03.000] Zwei.\r\n")
        << "a.txt" << DraftShape::Turns << "Eins. und mehr. Zwei. #00:00:02-5#"
        << "Eins. und mehr. 1000-2500 | Zwei. 2500-2500";
    QTest::addRow("speakers: the draft's paragraphs within a turn are no break")
        << QByteArray("[00:00:01.000 --> 00:00:02.000] I: Eins.\n\n[00:00:02.500 --> 00:00:03.000] I: Zwei.\n"
                      "[00:00:03.500 --> 00:00:04.000] B: Drei.\n\n[00:00:04.500 --> 00:00:05.000] B: Vier.\n")
        << "a.txt" << DraftShape::Turns << "I: Eins. Zwei. #00:00:03-5#\n\nB: Drei. Vier. #00:00:04-5#"
        << "Eins. 1000-2500 | Zwei. 2500-3500 | Drei. 3500-4500 | Vier. 4500-4500";
    QTest::addRow("no ends: each ends where the next begins")
        << QByteArray("[00:00:01.000] Eins.\n[00:00:02.000] Zwei.\n[00:00:06.000] Drei.\n") << "a.txt"
        << DraftShape::Turns << "Eins. Zwei. Drei. #00:00:06-0#"
        << "Eins. 1000-2000 | Zwei. 2000-6000 | Drei. 6000-6000";
    QTest::addRow("the earlier form: a mark before every segment")
        << kSrt << "a.srt" << DraftShape::MarkEverySegment
        << "#00:00:01-0# Guten Tag.\n#00:00:04-0# Wie geht es Ihnen?\n#00:00:09-0# Gut, danke."
        << "Guten Tag. 1000-3500 | Wie geht es Ihnen? 4000-6000 | Gut, danke. 9000-10000";
}

void DraftShapesTest::shapes()
{
    QFETCH(QByteArray, draft);
    QFETCH(QString, fileName);
    QFETCH(DraftShape, shape);
    QFETCH(QString, text);
    QFETCH(QString, timings);
    QTextDocument document;
    loadDraft(document, importDraftAs(draft, fileName, shape));
    QCOMPARE(document.toPlainText(), text);
    QCOMPARE(describeTimings(document), timings);
}

void DraftShapesTest::wordTimesComeAlong()
{
    QTextDocument document;
    loadDraft(document, importDraftAs(kJson, QStringLiteral("a.json"), DraftShape::Turns));
    const QString text = document.toPlainText();
    QCOMPARE(timeAt(document, int(text.indexOf(QStringLiteral("gerne")))).value_or(-1), 2400);
    QCOMPARE(timeAt(document, int(text.indexOf(QStringLiteral("mehr")) + 2)).value_or(-1), 4500);
    QCOMPARE(timeAt(document, int(text.indexOf(QStringLiteral("Gut")))).value_or(-1), 5500); // no words: the segment
    // Where a paragraph closed at the caret ends (F2, Enter with a mark at every paragraph).
    QCOMPARE(timedEndBefore(document, int(text.indexOf(QStringLiteral(" Sie mehr")))).value_or(-1), 4100);
    QCOMPARE(timedEndBefore(document, int(text.indexOf(QStringLiteral("Ja,")))).value_or(-1), -1);
}

void DraftShapesTest::correctedInTheWindow()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("entwurf.json"));
    QVERIFY(write(path, kJson));
    Harness h;
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get(), 30000));
    h.openMedium(QStringLiteral("/a/gespräch.wav"), 60'000);
    h.answer("draftChooser", path);
    h.action("importDraftAction")->trigger();
    h.waitForTranscript();
    TranscriptEdit *edit = h.transcript();
    QCOMPARE(edit->toPlainText(), QStringLiteral("S1: Wie war das? #00:00:01-7#\n\nS2: Ja, gerne. Erzählen Sie mehr. Gut. #00:00:08-0#"));

    // Alt+↓ by the segments, not by the closing marks.
    for (const int start : {500, 2000, 5500}) {
        h.action("nextMarkAction")->trigger();
        QCOMPARE(h.loop()->loopStart(), start);
    }
    h.action("previousMarkAction")->trigger();
    QCOMPARE(h.loop()->loopStart(), 2000);

    // "Loop an Segment anpassen": each stretch covers its segment, from its start less the overlap (2 s).
    h.action("fitLoopToSegmentAction")->setChecked(true);
    h.loop()->jumpTo(0);
    for (const auto &[start, period] : {std::pair{0, 2000}, {0, 5000}, {3500, 4500}}) { // 0.5–1.7, 2–5, 5.5–8 s
        h.action("nextMarkAction")->trigger();
        QCOMPARE(h.loop()->loopStart(), start);
        QCOMPARE(h.loop()->periodMs(), period);
    }
    h.action("previousMarkAction")->trigger();
    QCOMPARE(h.loop()->loopStart(), 0);
    QCOMPARE(h.loop()->periodMs(), 5000);
    h.loop()->stepForward(); // Strg+Leer: by Dauer − Überlappung, the duration's period again
    QCOMPARE(h.loop()->loopStart(), 4000);
    QCOMPARE(h.loop()->periodMs(), 6000);
    h.action("fitLoopToSegmentAction")->setChecked(false);
    h.loop()->jumpTo(2000);

    // Strg+click on a word with a time: the loop starts where it was said.
    QTextCursor onWord(edit->document());
    onWord.setPosition(int(edit->toPlainText().indexOf(QStringLiteral("Sie mehr"))) + 1);
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::ControlModifier, edit->cursorRect(onWord).center());
    QCOMPARE(h.loop()->loopStart(), 4200);

    // F2 after "Ja, gerne.": the mark where "gerne." ends, the question the interviewer's.
    QTextCursor caret = edit->textCursor();
    caret.setPosition(int(edit->toPlainText().indexOf(QStringLiteral("Erzählen"))));
    edit->setTextCursor(caret);
    h.action("changeSpeakerAction")->trigger();
    QCOMPARE(edit->toPlainText(), QStringLiteral("S1: Wie war das? #00:00:01-7#\n\nS2: Ja, gerne. #00:00:03-0#\n\n"
                                                 "S1: Erzählen Sie mehr. Gut. #00:00:08-0#"));
    QCOMPARE(describeTimings(*edit->document()),
             QStringLiteral("Wie war das? 500-1700 | Ja, gerne. 2000-3000 | Erzählen Sie mehr. 3600-5000 | Gut. 5500-8000"));
    edit->undo();
    QCOMPARE(describeTimings(*edit->document()),
             QStringLiteral("Wie war das? 500-1700 | Ja, gerne. Erzählen Sie mehr. 2000-5000 | Gut. 5500-8000"));

    // F2 in the segment the loop is fitted to: its second part was heard with it, Alt+↓ goes on past it.
    h.action("fitLoopToSegmentAction")->setChecked(true);
    h.loop()->jumpTo(0);
    h.action("nextMarkAction")->trigger();
    h.action("nextMarkAction")->trigger();
    QCOMPARE(h.loop()->periodMs(), 5000); // 2–5 s
    caret.setPosition(int(edit->toPlainText().indexOf(QStringLiteral("Erzählen"))));
    edit->setTextCursor(caret);
    h.action("changeSpeakerAction")->trigger();
    h.action("nextMarkAction")->trigger();
    QCOMPARE(h.loop()->loopStart(), 3500); // "Gut." from 5.5 s, less the overlap
    h.action("previousMarkAction")->trigger();
    QCOMPARE(h.loop()->loopStart(), 1600); // back, the part is a segment as any other
}

void DraftShapesTest::timingsComeBackNextSitting_data()
{
    QTest::addColumn<QString>("movedTo");             // empty: where it was saved
    QTest::addColumn<QByteArray>("changedElsewhere"); // empty: as saved
    QTest::addColumn<QString>("timings");
    QTest::addColumn<QString>("notice");
    const QString all = QStringLiteral("Wie war das? 500-1700 | Ja, gerne. Erzählen Sie mehr. 2000-5000 | Gut. 5500-8000");
    const QByteArray oneChanged("S1: Wie war das? #00:00:01-7#\r\n\r\nS2: Ja, gerne. Erzählen Sie mehr. Schlecht. "
                                "#00:00:08-0#");
    QTest::addRow("as saved") << QString() << QByteArray() << all << QString();
    QTest::addRow("moved to another folder") << "umgezogen/interview.txt" << QByteArray() << all << QString();
    QTest::addRow("renamed") << "interview-fertig.txt" << QByteArray() << all << QString();
    QTest::addRow("a line put before it elsewhere")
        << QString()
        << QByteArray("Interview 3\r\n\r\nS1: Wie war das? #00:00:01-7#\r\n\r\nS2: Ja, gerne. Erzählen Sie mehr. Gut. "
                      "#00:00:08-0#")
        << all << QString();
    QTest::addRow("one segment changed elsewhere")
        << QString() << oneChanged << QStringLiteral("Wie war das? 500-1700 | Ja, gerne. Erzählen Sie mehr. 2000-5000")
        << QStringLiteral("„interview.txt“ wurde außerhalb von Hearback geändert: 2 von 3 Segmenten haben ihre Zeiten "
                          "wieder, den übrigen fehlen sie.");
    QTest::addRow("another text") << QString() << QByteArray("Ganz etwas anderes.") << QString()
                                  << QStringLiteral("„interview.txt“ wurde außerhalb von Hearback geändert: die Zeiten "
                                                    "seiner Segmente passen nicht mehr und fehlen.");
    // Neither its path nor its text leads to them: found among those of transcripts gone from their place,
    // by the segments' text, and said once.
    QTest::addRow("moved and changed")
        << "umgezogen/interview.txt" << oneChanged
        << QStringLiteral("Wie war das? 500-1700 | Ja, gerne. Erzählen Sie mehr. 2000-5000")
        << QStringLiteral("„interview.txt“ wurde außerhalb von Hearback geändert: 2 von 3 Segmenten haben ihre Zeiten "
                          "wieder, den übrigen fehlen sie.");
    QTest::addRow("renamed and changed")
        << "interview-fertig.txt" << oneChanged
        << QStringLiteral("Wie war das? 500-1700 | Ja, gerne. Erzählen Sie mehr. 2000-5000")
        << QStringLiteral("„interview-fertig.txt“ wurde außerhalb von Hearback geändert: 2 von 3 Segmenten haben ihre "
                          "Zeiten wieder, den übrigen fehlen sie.");
    // Less than half of the segments' text left: no more theirs than any other transcript's, and as silent
    // as one that never had timings.
    QTest::addRow("moved and mostly rewritten")
        << "umgezogen/interview.txt"
        << QByteArray("S1: Wie war das? #00:00:01-7#\r\n\r\nS2: Das weiß ich nicht mehr. #00:00:08-0#") << QString()
        << QString();
    QTest::addRow("moved, and another text") << "umgezogen/interview.txt" << QByteArray("Ganz etwas anderes.")
                                             << QString() << QString();
}

void DraftShapesTest::timingsComeBackNextSitting()
{
    QFETCH(QString, movedTo);
    QFETCH(QByteArray, changedElsewhere);
    QFETCH(QString, timings);
    QFETCH(QString, notice);
    const DraftFolder folder;
    QVERIFY(folder.written);
    const QString &draft = folder.draft, &transcript = folder.transcript;
    QString configHome;
    {
        Harness h;
        configHome = h.configHome;
        QVERIFY(importAndSave(h, draft, transcript));
        h.ownConfigHome->setAutoRemove(false);
    }
    QTemporaryDir keepConfig; // removes the first sitting's settings at the end
    const QString opened = movedTo.isEmpty() ? transcript : folder.dir.filePath(movedTo);
    if (!movedTo.isEmpty()) {
        QVERIFY(QDir(folder.dir.path()).mkpath(QFileInfo(opened).absolutePath()));
        QVERIFY(QFile::rename(transcript, opened)); // as mv does
    }
    if (!changedElsewhere.isEmpty()) {
        QFile changed(opened);
        QVERIFY(changed.open(QIODevice::WriteOnly | QIODevice::Truncate) && changed.write(changedElsewhere) > 0);
    }
    Harness next(configHome); // the next day
    next.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(next.window.get(), 30000));
    next.window->loadTranscriptFile(opened);
    next.waitForTranscript();
    QCOMPARE(describeTimings(*next.transcript()->document()), timings);
    QVERIFY(!next.transcript()->document()->isModified());
    auto *notices = next.find<NoticeLine>("noticeLine");
    QCOMPARE(notices->notice(QStringLiteral("timings")), notice);

    // What came back is kept under the path it was opened from, and the next open says nothing again.
    auto *keeper = next.find<TimingKeeper>("timingKeeper");
    keeper->waitForWrites();
    QCOMPARE(keeper->store().byPath(opened).has_value(), !timings.isEmpty());
    if (!movedTo.isEmpty())
        QCOMPARE(keeper->store().byPath(transcript).has_value(), timings.isEmpty()); // gone once found elsewhere
    next.window->loadTranscriptFile(opened);
    next.waitForTranscript();
    QCOMPARE(describeTimings(*next.transcript()->document()), timings);
    QCOMPARE(notices->notice(QStringLiteral("timings")), QString());
    QDir(configHome).removeRecursively();
}

void DraftShapesTest::theEarlierFormIsAnOptionOfTheDialog()
{
    QTemporaryDir dir;
    const QString draft = dir.filePath(QStringLiteral("entwurf.srt"));
    QFile file(draft);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kSrt) == kSrt.size());
    file.close();
    const QString turns = QStringLiteral("Guten Tag. Wie geht es Ihnen? #00:00:06-0#\n\nGut, danke. #00:00:10-0#");
    const QString marked = QStringLiteral("#00:00:01-0# Guten Tag.\n#00:00:04-0# Wie geht es Ihnen?\n#00:00:09-0# Gut, danke.");
    QTemporaryDir configHome; // kept through the sittings
    // One sitting each: what the dialog is left at (nothing: as it opened), and what comes in.
    const QList<std::pair<std::optional<bool>, QString>> sittings{
        {std::nullopt, turns}, // off at first start
        {true, marked},        // "Zeitmarke vor jedem Segment (für Untertitel)" ticked
        {std::nullopt, marked}, // remembered
        {false, turns},
        {std::nullopt, turns},
    };
    for (const auto &[option, expected] : sittings) {
        Harness h(configHome.path());
        if (option)
            h.answer("draftChooser", draft, *option);
        else
            h.answer("draftChooser", draft);
        h.action("importDraftAction")->trigger();
        h.waitForTranscript();
        QCOMPARE(h.transcript()->toPlainText(), expected);
    }
}

void DraftShapesTest::theLastOfTwoQuickSavesWins()
{
    const DraftFolder folder;
    QVERIFY(folder.written);
    const QString &draft = folder.draft, &transcript = folder.transcript;
    Harness h;
    QVERIFY(importAndSave(h, draft, transcript));
    // At once a second save with other timings: the last segment taken out.
    QTextCursor last(h.transcript()->document());
    last.setPosition(int(h.transcript()->toPlainText().indexOf(QStringLiteral(" Gut."))));
    last.setPosition(last.position() + 5, QTextCursor::KeepAnchor);
    last.removeSelectedText();
    QVERIFY(h.window->saveTranscript());
    const QString newer = QStringLiteral("Wie war das? 500-1700 | Ja, gerne. Erzählen Sie mehr. 2000-5000");
    QCOMPARE(describeTimings(*h.transcript()->document()), newer);

    // Opened again before the writes may be done, and after.
    h.window->loadTranscriptFile(transcript);
    h.waitForTranscript();
    QCOMPARE(describeTimings(*h.transcript()->document()), newer);
    auto *keeper = h.find<TimingKeeper>("timingKeeper");
    keeper->waitForWrites();
    const QStringList kept = QDir(keeper->store().folder()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(kept.size(), 1); // the older one gone, no half-written one left
    h.window->loadTranscriptFile(transcript);
    h.waitForTranscript();
    QCOMPARE(describeTimings(*h.transcript()->document()), newer);
}

void DraftShapesTest::whatIsDoneBeforeTheTimingsAreFoundKeepsThem_data()
{
    QTest::addColumn<bool>("typed");   // a key typed at the start, as keys held during a load are
    QTest::addColumn<bool>("edited");  // text put in by a command, without a key for the text area
    QTest::addColumn<bool>("saved");
    QTest::addRow("typed") << true << false << false;
    QTest::addRow("saved") << false << false << true;
    QTest::addRow("typed and saved") << true << false << true;
    QTest::addRow("edited and saved") << false << true << true;
}

// The timings are looked for on a thread once the text is in; whatever comes before they are back must
// neither lose them nor take them into its own undo step.
void DraftShapesTest::whatIsDoneBeforeTheTimingsAreFoundKeepsThem()
{
    QFETCH(bool, typed);
    QFETCH(bool, edited);
    QFETCH(bool, saved);
    const DraftFolder folder;
    QVERIFY(folder.written);
    const QString &draft = folder.draft, &transcript = folder.transcript;
    Harness h;
    QVERIFY(importAndSave(h, draft, transcript));
    const QString all = describeTimings(*h.transcript()->document());
    const QString text = h.transcript()->toPlainText();
    QTextDocument &document = *h.transcript()->document();

    h.window->loadTranscriptFile(transcript); // no event runs until the checks below
    if (typed)
        QTest::keyClick(h.transcript(), Qt::Key_X);
    if (edited)
        QTextCursor(&document).insertText(QStringLiteral("Interview 3\n\n"));
    if (saved)
        QVERIFY(h.window->saveTranscript());
    h.waitForTranscript();
    QCOMPARE(describeTimings(document), all);
    auto *keeper = h.find<TimingKeeper>("timingKeeper");
    keeper->waitForWrites();
    const std::optional<KeptTimings> kept = keeper->store().byPath(transcript);
    QVERIFY(kept);
    QCOMPARE(kept->segments.size(), 3);
    if (typed) {
        QCOMPARE(document.toPlainText().size(), text.size() + 1);
        document.undo(); // the typing, not the timings
        QCOMPARE(document.toPlainText(), text);
        QCOMPARE(describeTimings(document), all);
    }
}

void DraftShapesTest::timingsThatCannotBeKeptAreSaid()
{
    QTemporaryDir dir;
    // A file where the program's state folder would be: no folder can be made below it.
    const QString state = dir.filePath(QStringLiteral("state"));
    QVERIFY(QDir().mkpath(state));
    QFile blocking(state + QStringLiteral("/hearback"));
    QVERIFY(blocking.open(QIODevice::WriteOnly));
    blocking.close();
    const ScopedStateFolder scoped(state);
    const QString draft = dir.filePath(QStringLiteral("entwurf.json"));
    QVERIFY(write(draft, kJson));
    Harness h;
    h.answer("draftChooser", draft);
    h.action("importDraftAction")->trigger();
    h.waitForTranscript();
    h.answer("transcriptSaveChooser", dir.filePath(QStringLiteral("interview.txt")));
    QVERIFY(h.window->saveTranscript()); // the transcript itself is saved all the same
    h.find<TimingKeeper>("timingKeeper")->waitForWrites();
    const QString notice = h.find<NoticeLine>("noticeLine")->notice(QStringLiteral("timings"));
    const QString expected = QStringLiteral("Die Zeiten der Segmente von „interview.txt“ konnten nicht in %1 aufbewahrt "
                                            "werden: ").arg(QDir::toNativeSeparators(state + QStringLiteral("/hearback/zeiten")));
    QVERIFY2(notice.startsWith(expected) && notice.size() > expected.size(), qPrintable(notice));
    QVERIFY(!h.transcript()->document()->isModified());
}

QTEST_MAIN(DraftShapesTest)
#include "test_draft_shapes.moc"
