// The words the recogniser was unsure of: marked in the text until edited, stepped to with Alt+U (caret and
// loop start), and marked again in the next sitting.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include "app/DraftRecognition.h"
#include "app/RecognitionDialog.h"
#include "app/TranscriptEdit.h"
#include "app/UnsureMarks.h"
#include "support/FakeWorker.h"
#include "support/Harness.h"
#include "transcript/KeptTimings.h"
#include "transcript/TimingPutBack.h"
#include "transcript/TimingLayer.h"
#include "transcript/UnsureWords.h"

namespace {

// The tests count on the offsets in this text: ich 5 to 8, war 9 to 12, dort 13 to 17, im 18 to
// 20, Sommer. 21 to 28, the end not included. Changing a word shifts the rows of editing_data().
const QString kText = QStringLiteral("Also ich war dort im Sommer.");

// The words of kText with the given probabilities, none where the list says -1.
TimedSegment segmentWith(const QList<double> &probabilities)
{
    TimedSegment segment{1000, 4000, kText, std::nullopt, {}};
    const QStringList words = kText.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < words.size(); ++i) {
        // A list shorter than the sentence leaves the remaining words at -1, which becomes an
        // empty optional: no probability rather than a low one.
        const double p = i < probabilities.size() ? probabilities[i] : -1;
        // Words start every 500 ms and last 400: dort, at index 3, runs from 2500 to 2900, and the
        // last one ends at 3900, inside the segment.
        segment.words.append({words[i], 1000 + int(i) * 500, 1400 + int(i) * 500,
                              p < 0 ? std::nullopt : std::optional<double>(p)});
    }
    return segment;
}

void fill(QTextDocument &document, const TimedSegment &segment)
{
    document.setPlainText(kText);
    QTextCursor range(&document);
    range.select(QTextCursor::Document);
    attachTimings(range, segment);
    // Makes the timed text the starting point of the undo history. The undo() in editing() then
    // takes back the edit alone and cannot reach the steps that filled the document.
    document.clearUndoRedoStacks();
}

// Turns the spans into readable text for comparison, such as "ich|dort"; an empty string means
// that nothing is marked.
QString markedWords(const QTextDocument &document)
{
    QStringList words;
    const QString text = document.toPlainText();
    for (const UnsureSpan &span : unsureWords(document, 0, int(text.size())))
        words << text.mid(span.position, span.length);
    return words.join(QLatin1Char('|'));
}

// The words give their probability under two keys, "probability" in the first segment and "score"
// in the second, and both have to be read. Below 0.5 lie only war (0.31) and Erzählen (0.12).
// Times are in seconds.
const QByteArray kJson = R"({"segments": [
 {"start": 0.5, "end": 2.0, "speaker": "SPEAKER_00", "text": " Wie war das?",
  "words": [{"word": "Wie", "start": 0.5, "end": 0.7, "probability": 0.95},
            {"word": "war", "start": 0.8, "end": 1.0, "probability": 0.31},
            {"word": "das?", "start": 1.1, "end": 2.0, "probability": 0.88}]},
 {"start": 2.5, "end": 5.0, "speaker": "SPEAKER_01", "text": " Ja, gerne. Erzählen Sie.",
  "words": [{"word": "Ja,", "start": 2.5, "end": 2.7, "score": 0.9}, {"word": "gerne.", "start": 2.8, "end": 3.3, "score": 0.97},
            {"word": "Erzählen", "start": 3.6, "end": 4.1, "score": 0.12}, {"word": "Sie.", "start": 4.2, "end": 5.0, "score": 0.6}]}
]})";

} // namespace

// The first four tests work on a bare QTextDocument filled by fill(), without a window. The last
// two go through a whole Harness window: one imports a draft and opens it again in a second
// sitting, the other runs a recognition with a fake worker.
class UnsureWordsTest : public QObject {
    Q_OBJECT
private slots:
    void marked_data();
    void marked();
    void editing_data();
    void editing();
    void nextWord();
    void keptWithTheTimings_data();
    void keptWithTheTimings();
    void inTheWindow();
    void recognisedHere();
};

void UnsureWordsTest::marked_data()
{
    QTest::addColumn<QList<double>>("probabilities"); // per word of kText, -1: none given
    QTest::addColumn<QString>("expected");
    QTest::addRow("mixed") << QList<double>{0.9, 0.2, 0.95, 0.4, 0.8, 0.1} << QStringLiteral("ich|dort|Sommer.");
    QTest::addRow("all sure") << QList<double>{0.9, 0.8, 0.95, 0.7, 0.8, 0.99} << QString();
    // The limit itself counts as sure: 0.5 is not marked, 0.49 is. The four words without a value
    // stay unmarked too.
    QTest::addRow("at the threshold and just below") << QList<double>{0.5, 0.49} << QStringLiteral("ich");
    QTest::addRow("no probabilities") << QList<double>{} << QString();
}

void UnsureWordsTest::marked()
{
    QFETCH(QList<double>, probabilities);
    QFETCH(QString, expected);
    QTextDocument document;
    fill(document, segmentWith(probabilities));
    QCOMPARE(markedWords(document), expected);
}

void UnsureWordsTest::editing_data()
{
    QTest::addColumn<int>("position"); // in kText
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    // "ich" (5..8) and "dort" (13..17) unsure.
    QTest::addRow("typed inside") << 6 << 0 << QStringLiteral("x") << QStringLiteral("dort");
    // Typing right at the edge changes the word as well: "icht" here and "sdort" in the next row
    // are no longer what the recogniser heard.
    QTest::addRow("typed at its end") << 8 << 0 << QStringLiteral("t") << QStringLiteral("dort");
    QTest::addRow("typed at its start") << 13 << 0 << QStringLiteral("s") << QStringLiteral("ich");
    // The removed character lies outside the word, but war and dort grow together into "wardort",
    // so the mark has to go.
    QTest::addRow("the space before it taken out") << 12 << 1 << QString() << QStringLiteral("ich");
    QTest::addRow("a letter taken out") << 14 << 1 << QString() << QStringLiteral("ich");
    QTest::addRow("replaced whole") << 13 << 4 << QStringLiteral("hier") << QStringLiteral("ich");
    QTest::addRow("another word edited") << 19 << 0 << QStringLiteral("n") << QStringLiteral("ich|dort");
    // The new word touches neither neighbour. dort moves from 13 to 17 and keeps its mark, which
    // shows that marks move with the text.
    QTest::addRow("typed between them") << 9 << 0 << QStringLiteral("nie ") << QStringLiteral("ich|dort");
}

void UnsureWordsTest::editing()
{
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QTextDocument document;
    fill(document, segmentWith({0.9, 0.2, 0.95, 0.4, 0.8, 0.9}));
    QTextCursor typing(&document);
    typing.setPosition(position);
    // With 0 removed nothing is selected and insertText() only inserts; otherwise it replaces the
    // selection, and with an empty text it just deletes. One undo takes back either.
    typing.setPosition(position + removed, QTextCursor::KeepAnchor);
    typing.insertText(typed);
    QCOMPARE(markedWords(document), expected);
    document.undo(); // the word as it was, and its mark with it
    QCOMPARE(markedWords(document), QStringLiteral("ich|dort"));
}

void UnsureWordsTest::nextWord()
{
    QTextDocument document;
    fill(document, segmentWith({0.9, 0.2, 0.95, 0.4, 0.8, 0.9}));
    // The fallback span at -1 lets a missing result fail as a comparison instead of reading an
    // empty optional.
    QCOMPARE(nextUnsureWord(document, 0).value_or(UnsureSpan{-1, 0}), (UnsureSpan{5, 3}));
    // The search takes words that begin after the given position: from 5, the start of ich, it
    // goes on to dort, and from 13 there is none left. Pressing the key repeatedly thus moves on
    // rather than staying put.
    QCOMPARE(nextUnsureWord(document, 5).value_or(UnsureSpan{-1, 0}), (UnsureSpan{13, 4})); // from inside one
    QVERIFY(!nextUnsureWord(document, 13));
}

void UnsureWordsTest::keptWithTheTimings_data()
{
    // "Sommer." corrected to "Sommern.": no longer unsure, and not kept as such.
    const QString edited = QStringLiteral("Also ich war dort im Sommern.");
    QTest::addColumn<QString>("reopened"); // the text as it is opened again
    QTest::addColumn<QString>("expected");
    QTest::addRow("the same text") << edited << QStringLiteral("ich|dort");
    // The 13 characters put in front shift every word, so the marks can come back only if the old
    // text is found again at its new place.
    QTest::addRow("a line put before it elsewhere") << QStringLiteral("Interview 3\n\n") + edited
                                                    << QStringLiteral("ich|dort");
    // Where the text does not match, marks must not land on words that merely stand at the old
    // offsets.
    QTest::addRow("another text") << QStringLiteral("Ganz anders.") << QString();
}

void UnsureWordsTest::keptWithTheTimings()
{
    QFETCH(QString, reopened);
    QFETCH(QString, expected);
    QTextDocument before;
    fill(before, segmentWith({0.9, 0.2, 0.95, 0.4, 0.8, 0.1}));
    QTextCursor edit(&before);
    // Just before the full stop, at 27, so that the n turns "Sommer." into "Sommern.". Its
    // probability of 0.1 would mark it otherwise.
    edit.setPosition(int(kText.size()) - 1);
    edit.insertText(QStringLiteral("n"));
    // The way the timings take between two sittings: out of the document, completed with the
    // recording's path, and encoded as bytes, which are all that the second document gets besides
    // its text.
    const QByteArray kept = encodeTimings(completeTimings(takeTimings(before), QStringLiteral("/a/interview.txt")));

    QTextDocument after;
    QTextCursor load(&after);
    load.beginEditBlock();
    load.insertText(reopened);
    load.endEditBlock();
    putBackTimings(after, decodeTimings(kept).value());
    QCOMPARE(markedWords(after), expected);
}

void UnsureWordsTest::inTheWindow()
{
    QTemporaryDir dir;
    const QString draft = dir.filePath(QStringLiteral("entwurf.json"));
    const QString transcript = dir.filePath(QStringLiteral("interview.txt"));
    QFile file(draft);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kJson) == kJson.size());
    file.close();
    QString configHome;
    // Asks the window's UnsureMarks for what it shows instead of working the words out from the
    // document, so the display is tested along with them.
    const auto shownWords = [](Harness &h) {
        QStringList words;
        const QString text = h.transcript()->toPlainText();
        auto *marks = h.window->findChild<UnsureMarks *>(QStringLiteral("unsureMarks"));
        for (const UnsureSpan &span : marks->shown())
            words << text.mid(span.position, span.length);
        return words.join(QLatin1Char('|'));
    };
    {
        Harness h;
        configHome = h.configHome;
        h.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.window.get(), 30000));
        h.openMedium(QStringLiteral("/a/gespräch.wav"), 60'000);
        h.answer("draftChooser", draft);
        h.action("importDraftAction")->trigger();
        h.waitForTranscript();
        QTRY_COMPARE_WITH_TIMEOUT(shownWords(h), QStringLiteral("war|Erzählen"), 30000);

        h.transcript()->moveCursor(QTextCursor::Start);
        const QString text = h.transcript()->toPlainText();
        QTest::keyClick(h.transcript(), Qt::Key_U, Qt::AltModifier);
        QCOMPARE(h.transcript()->textCursor().position(), int(text.indexOf(QStringLiteral("war"))));
        // The loop start follows the caret to the word's own time, not the segment's: war begins
        // at 0.8 s, its segment at 0.5 s.
        QCOMPARE(h.loop()->loopStart(), 800);
        h.action("nextUnsureAction")->trigger();
        QCOMPARE(h.transcript()->textCursor().position(), int(text.indexOf(QStringLiteral("Erzählen"))));
        QCOMPARE(h.loop()->loopStart(), 3600);
        h.action("nextUnsureAction")->trigger(); // none after it: nothing moves
        QCOMPARE(h.loop()->loopStart(), 3600);
        QCOMPARE(h.transcript()->toPlainText(), text); // Alt+U types nothing

        h.answer("transcriptSaveChooser", transcript);
        QVERIFY(h.window->saveTranscript());
        // The second sitting needs the settings folder of the first, which would otherwise vanish
        // with this Harness at the end of the block. The test removes it itself at the end.
        h.ownConfigHome->setAutoRemove(false);
        QVERIFY(h.messages.isEmpty());
    }
    QTemporaryDir keepConfig;
    Harness next(configHome); // the next day
    next.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(next.window.get(), 30000));
    // Only the text file is opened, with no draft imported, so the marks can come only from the
    // timings kept by the first sitting.
    next.window->loadTranscriptFile(transcript);
    next.waitForTranscript();
    QTRY_COMPARE_WITH_TIMEOUT(shownWords(next), QStringLiteral("war|Erzählen"), 30000);
    QDir(configHome).removeRecursively();
}

void UnsureWordsTest::recognisedHere()
{
    // The worker's words with their probabilities, as the recogniser sends them.
    const QString line = QStringLiteral(
        R"({"type":"segment","start":0.0,"end":2.8,"text":"Guten Tag Frau Kowalczyk","speaker":null,"words":[)"
        R"({"w":"Guten","start":0.0,"end":0.6,"p":0.93},{"w":"Tag","start":0.7,"end":1.1,"p":0.88},)"
        R"({"w":"Frau","start":1.2,"end":1.6,"p":0.71},{"w":"Kowalczyk","start":1.7,"end":2.8,"p":0.18}]})");
    Harness h;
    // Stands in for the real recogniser: a process that prints one segment and then the closing
    // "done" line.
    h.window->draftRecognition().worker = [&] {
        return fakeWorker(echoLine(line) + echoLine(R"({"type":"done","duration":3,"language":"de"})"));
    };
    // Accepts the dialog's choices as they are. The hook belongs to the class, not to this
    // Harness, so it is set back to nullptr after the run; otherwise later recognitions in this
    // program would be answered too.
    RecognitionDialog::answer = [](const RecognitionChoices &choices) { return choices; };
    h.openMedium(QStringLiteral("/aufnahmen/interview.wav"));
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get(), 30000));
    h.window->draftRecognition().askAndStart();
    QTRY_VERIFY_WITH_TIMEOUT(!h.window->draftRecognition().isRunning(), 30000);
    RecognitionDialog::answer = nullptr;
    auto *marks = h.window->findChild<UnsureMarks *>(QStringLiteral("unsureMarks"));
    const int at = int(h.transcript()->toPlainText().indexOf(QStringLiteral("Kowalczyk")));
    // The position is looked up in the text rather than fixed, so the test does not depend on what
    // stands before the word; 9 is the word's length.
    QTRY_COMPARE_WITH_TIMEOUT(marks->shown(), (QList<UnsureSpan>{{at, 9}}), 30000);
    h.transcript()->moveCursor(QTextCursor::Start);
    h.action("nextUnsureAction")->trigger();
    QCOMPARE(h.transcript()->textCursor().position(), at);
    // The word starts at 1.7 s in the worker's line, which gives 1700 ms.
    QCOMPARE(h.loop()->loopStart(), 1700);
    QVERIFY(h.messages.isEmpty());
}

QTEST_MAIN(UnsureWordsTest)
#include "test_unsure_words.moc"
