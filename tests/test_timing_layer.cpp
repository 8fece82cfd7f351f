// The times of a draft kept under the text: through edits, splits, joins, undo and redo, and back after
// the text was saved and opened again, also when another program changed it meanwhile.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include "support/TimedFixture.h"
#include "transcript/SpeakerTurns.h"
#include "transcript/KeptTimings.h"
#include "transcript/TimingPutBack.h"
#include "transcript/TimingLayer.h"
#include "transcript/TimingStore.h"

namespace {

// "B: Ja, gerne. Also ich war" as two segments: a short answer, then the start of the next turn, which the
// recogniser heard as one cue.
const QString kTurn = QStringLiteral("B: Ja, gerne. Also ich war dort.");

// The first segment, characters 3 to 12 of kTurn. Its first word starts and its last word ends
// with the segment, at 1000 and 2000, and the time from 1300 to 1400 belongs to neither word. Both
// words fill the fourth field, which story() leaves empty, so the tests run with words of either
// kind.
TimedSegment answer()
{
    return {1000, 2000, QStringLiteral("Ja, gerne."), std::nullopt,
            {{QStringLiteral("Ja,"), 1000, 1300, 0.9}, {QStringLiteral("gerne."), 1400, 2000, 0.8}}};
}

// The second segment, characters 14 to 31. Its 18 characters last 3000 ms, so a cut after nine of
// them lies at exactly half its time, which the rows that split by share rely on. The pauses
// between the words show which word a split took its times from: "ich" ends at 3700, "war" starts
// at 3800.
TimedSegment story()
{
    return {3000, 6000, QStringLiteral("Also ich war dort."), std::nullopt,
            {{QStringLiteral("Also"), 3000, 3400, {}}, {QStringLiteral("ich"), 3500, 3700, {}},
             {QStringLiteral("war"), 3800, 4200, {}}, {QStringLiteral("dort."), 4400, 6000, {}}}};
}

// The document of a fresh load: the text without any undo history, then the timings.
void fill(QTextDocument &document, bool withWords)
{
    // With the history off, setting the text leaves no undo step behind.
    document.setUndoRedoEnabled(false);
    document.setPlainText(kTurn);
    document.setUndoRedoEnabled(true);
    QTextCursor range(&document);
    TimedSegment first = answer(), second = story();
    // Without words a segment has only its own start and end, so a split has to go by the share of
    // characters.
    if (!withWords)
        first.words.clear(), second.words.clear();
    range.beginEditBlock();
    // Positions count from the start of kTurn: 3 to 13 is "Ja, gerne." and 14 to the end is "Also
    // ich war dort.". The label and the space at 13 get no times. A change to kTurn has to be
    // followed here and in the positions of the rows below.
    range.setPosition(3);
    range.setPosition(13, QTextCursor::KeepAnchor);
    attachTimings(range, first);
    range.setPosition(14);
    range.setPosition(kTurn.size(), QTextCursor::KeepAnchor);
    attachTimings(range, second);
    range.endEditBlock();
    // Attaching times can be undone like other changes. With the stacks cleared, an undo in a test
    // takes back the test's own edit and not the times of the draft.
    document.clearUndoRedoStacks();
}


} // namespace

// The tests go from the document outward. Edits and clicks work on the times in one QTextDocument;
// the next two pairs send them through encodeTimings and decodeTimings and put them back into
// another document; the last two keep them in a TimingStore in a temporary folder and look them up
// by path or by content. All start from kTurn, the first five pairs through fill() and the last
// with segments made by hand.
class TimingLayerTest : public QObject {
    Q_OBJECT
private slots:
    void keptThroughEdits_data();
    void keptThroughEdits();
    void clickTimes_data();
    void clickTimes();
    void keptAndRestored_data();
    void keptAndRestored();
    void damagedKeptTimingsAreRefused_data();
    void damagedKeptTimingsAreRefused();
    void keptOnesOfVanishedTranscriptsArePruned_data();
    void keptOnesOfVanishedTranscriptsArePruned();
    void movedAndChangedAreFoundByTheirSegments_data();
    void movedAndChangedAreFoundByTheirSegments();
};

// An edit is a row of steps parted by spaces, some followed by a number, as in "split 23 undo".
// The expected text lists the timed runs with start and end, parted by bars. A run keeps its
// trailing space, hence the two spaces after "ich" where the cut comes behind it.
void TimingLayerTest::keptThroughEdits_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("words");
    QTest::addColumn<QString>("expected");

    const QString asDrafted = QStringLiteral("Ja, gerne. 1000-2000 | Also ich war dort. 3000-6000");
    QTest::addRow("as drafted") << "" << true << asDrafted;
    QTest::addRow("a word changed") << "change" << true
                                    << QStringLiteral("Ja, gerne. 1000-2000 | Also ich wahr dort. 3000-6000");
    // Position 23 lies just before "war". The left part ends with its last word, at 3700, and the
    // right part starts with its first, at 3800, so the pause between them belongs to neither.
    const QString split = QStringLiteral("Ja, gerne. 1000-2000 | Also ich  3000-3700 | war dort. 3800-6000");
    QTest::addRow("split at a word") << "split 23" << true << split;
    // The cut falls behind the "w". The word's time goes whole to the right part, so the times are
    // the same as for a cut before the word.
    QTest::addRow("split inside a word") << "split 24" << true
                                         << QStringLiteral("Ja, gerne. 1000-2000 | Also ich w 3000-3700 | ar dort. 3800-6000");
    // Nine of 18 characters lie before the cut: 3000 + 3000 * 9 / 18 = 4500, the end of the left
    // part and the start of the right one.
    QTest::addRow("split by the share of characters") << "split 23" << false
                                                      << QStringLiteral("Ja, gerne. 1000-2000 | Also ich  3000-4500 | war dort. 4500-6000");
    QTest::addRow("split by share, moved into a pause of the recording")
        << "splitInPause 23" << false << QStringLiteral("Ja, gerne. 1000-2000 | Also ich  3000-4200 | war dort. 4200-6000");
    // Position 14 is where the second segment starts. A cut there would leave one side empty, so
    // nothing changes.
    QTest::addRow("split at the edge") << "split 14" << true << asDrafted;
    // Both runs take the outer times, from the start of the first to the end of the second, and
    // are still listed one by one.
    QTest::addRow("joined") << "unite" << true << QStringLiteral("Ja, gerne. 1000-6000 | Also ich war dort. 1000-6000");
    QTest::addRow("split, undone") << "split 23 undo" << true << asDrafted;
    QTest::addRow("split, undone, redone") << "split 23 undo redo" << true << split;
    QTest::addRow("joined, undone") << "unite undo" << true << asDrafted;
    QTest::addRow("deleted, undone") << "delete undo" << true << asDrafted;
    QTest::addRow("turn changed inside the segment") << "turn 14" << true
                                                     << QStringLiteral("Ja, gerne. 1000-2000 | Also ich war dort. 3000-6000");
}

void TimingLayerTest::keptThroughEdits()
{
    QFETCH(QString, edit);
    QFETCH(bool, words);
    QFETCH(QString, expected);
    QTextDocument document;
    fill(document, words);
    const QStringList steps = edit.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A step with a number takes it by moving i on, so the loop goes on at the next step: in
    // "split 23 undo" the split reads 23 and the following round finds "undo". The edit "" has no
    // steps at all, as empty parts are skipped.
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString &step = steps[i];
        QTextCursor cursor(&document);
        if (step == QLatin1String("change")) {
            cursor.setPosition(25); // "war" → "wahr", typed inside the word
            cursor.insertText(QStringLiteral("h"));
        } else if (step == QLatin1String("split")) {
            splitSegment(document, steps.at(++i).toInt());
        } else if (step == QLatin1String("splitInPause")) {
            // The function knows an answer for 4500 alone, the time worked out from the share of
            // characters. A 4200 in the result therefore shows that it was asked about exactly
            // that time and that its answer was used for both parts.
            splitSegment(document, steps.at(++i).toInt(), [](int ms) { return ms == 4500 ? std::optional(4200) : std::nullopt; });
        } else if (step == QLatin1String("unite")) {
            uniteSegments(document, 3, kTurn.size());
        } else if (step == QLatin1String("delete")) {
            // Both segments go, with the space between them, and only the label is left. The undo
            // has to bring back the times together with the text.
            cursor.setPosition(3);
            cursor.setPosition(kTurn.size(), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        } else if (step == QLatin1String("turn")) {
            // The turn ends at the caret: the mark, the empty line and the label carry no times.
            cursor.setPosition(steps.at(++i).toInt());
            changeSpeaker(cursor, SpeakerList(), std::nullopt, 2000);
            // Selects from the end of the first segment, at 13, to where changeSpeaker left the
            // cursor, and takes the times off that stretch. Neither segment may grow by it, and no
            // third run may show up in the result.
            QTextCursor inserted(&document);
            inserted.setPosition(13);
            inserted.setPosition(cursor.position(), QTextCursor::KeepAnchor);
            detachTimings(inserted);
        } else if (step == QLatin1String("undo")) {
            document.undo();
        } else if (step == QLatin1String("redo")) {
            document.redo();
        }
    }
    QCOMPARE(describeTimings(document), expected);
}

// A time is that of the word's start, however far inside the word the position lies: 8 is within
// "gerne." and gives 1400, 30 is within "dort." and gives 4400.
void TimingLayerTest::clickTimes_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("ms"); // -1: none
    QTest::addRow("the label") << 0 << -1;
    QTest::addRow("first word") << 3 << 1000;
    QTest::addRow("inside a word") << 8 << 1400;
    QTest::addRow("the space between words") << 17 << 3000;
    QTest::addRow("the space between segments") << 13 << -1;
    QTest::addRow("last word") << 30 << 4400;
}

void TimingLayerTest::clickTimes()
{
    QFETCH(int, position);
    QFETCH(int, ms);
    QTextDocument document;
    fill(document, true);
    QCOMPARE(timeAt(document, position).value_or(-1), ms);
}

// Segments are found again by their text. In the second row 16 characters come before the turn, so
// "Ja, gerne." stands at 19 instead of 3 and the kept position no longer fits. A segment whose
// words changed gets no times, and the others are put back without it.
void TimingLayerTest::keptAndRestored_data()
{
    QTest::addColumn<QString>("reopened"); // the text as it is opened again
    QTest::addColumn<int>("found");
    QTest::addColumn<QString>("expected");
    QTest::addRow("the same text") << kTurn << 2 << QStringLiteral("Ja, gerne. 1000-2000 | Also ich war dort. 3000-6000");
    QTest::addRow("changed elsewhere before them")
        << QStringLiteral("I: Wie war es?\n\n") + kTurn << 2
        << QStringLiteral("Ja, gerne. 1000-2000 | Also ich war dort. 3000-6000");
    QTest::addRow("one of them changed elsewhere")
        << QStringLiteral("B: Ja, gerne. Also wir waren dort.") << 1 << QStringLiteral("Ja, gerne. 1000-2000");
    QTest::addRow("another text") << QStringLiteral("ganz anders") << 0 << QString();
}

void TimingLayerTest::keptAndRestored()
{
    QFETCH(QString, reopened);
    QFETCH(int, found);
    QFETCH(QString, expected);
    QTextDocument before;
    fill(before, true);
    // The way into the file: the times are read from the document, completed with the transcript's
    // path, then turned into bytes.
    const QByteArray kept = encodeTimings(completeTimings(takeTimings(before), QStringLiteral("/a/interview.txt")));

    QTextDocument after;
    QTextCursor load(&after); // the load: one step of the undo history
    load.beginEditBlock();
    load.insertText(reopened);
    load.endEditBlock();
    // Comes straight after the load, whose undo step it has to join: the single undo below must
    // empty the document.
    const RestoredTimings restored = putBackTimings(after, decodeTimings(kept).value());
    // The first number counts the segments that were kept, whatever the text is now; the second
    // counts those found in it.
    QCOMPARE(restored.segments, 2);
    QCOMPARE(restored.found, found);
    QCOMPARE(describeTimings(after), expected);
    if (found > 0) {
        // 1400 is the start of the word, while its segment starts at 1000, so the times of the
        // words came back too.
        QCOMPARE(timeAt(after, after.toPlainText().indexOf(QStringLiteral("gerne"))).value_or(-1), 1400);
        after.undo(); // the load and its timings are one step
        QVERIFY(after.toPlainText().isEmpty());
    }
}

// The positions 12, 14 and 90 belong to the bytes written for this one text and path. A change to
// the format, to kTurn or to the path can move them into another field, and the rows then have to
// be adjusted.
void TimingLayerTest::damagedKeptTimingsAreRefused_data()
{
    QTest::addColumn<int>("cutAt");  // -1: whole
    QTest::addColumn<int>("poke");   // a byte set to 0xff, -1: none
    QTest::addColumn<bool>("taken"); // decoded at all
    QTest::addRow("whole") << -1 << -1 << true;
    QTest::addRow("empty") << 0 << -1 << false;
    QTest::addRow("not ours") << -1 << 0 << false;
    QTest::addRow("cut in the header") << 12 << -1 << false;
    QTest::addRow("cut in the segments") << 90 << -1 << false;
    QTest::addRow("cut before the last count") << -5 << -1 << false;
    // The path's length (after the magic and the version) made huge: refused, not allocated.
    QTest::addRow("a length beyond the bytes") << -1 << 14 << false;
}

void TimingLayerTest::damagedKeptTimingsAreRefused()
{
    QFETCH(int, cutAt);
    QFETCH(int, poke);
    QFETCH(bool, taken);
    QTextDocument before;
    fill(before, true);
    QByteArray bytes = encodeTimings(completeTimings(takeTimings(before), QStringLiteral("/a/interview.txt")));
    // From 0 up cutAt is the length that is left, and below -1 it is the number of bytes taken off
    // the end, so -5 drops the last five. -1 itself is taken for "whole".
    if (cutAt >= 0)
        bytes.truncate(cutAt);
    else if (cutAt < -1)
        bytes.chop(-cutAt);
    if (poke >= 0)
        bytes[poke] = char(0xff);
    const std::optional<KeptTimings> kept = decodeTimings(bytes);
    QCOMPARE(kept.has_value(), taken);
    if (kept) {
        QTextDocument after;
        after.setPlainText(kTurn);
        // Bytes left whole have to give the same times again on a document that has only the plain
        // text.
        QCOMPARE(putBackTimings(after, *kept).found, 2);
        QCOMPARE(describeTimings(after), describeTimings(before));
    }
}

// Timings go only when their transcript has vanished and they are either older than 180 days or
// not among the three newest of the vanished. With two newer ones the subject is the third and
// stays; with three it is the fourth and goes. The first row is past both limits, 400 days old
// with five newer ones, and stays because its transcript exists.
void TimingLayerTest::keptOnesOfVanishedTranscriptsArePruned_data()
{
    QTest::addColumn<bool>("transcriptExists");
    QTest::addColumn<int>("ageDays");
    QTest::addColumn<int>("newerOfVanished"); // kept ones of other vanished transcripts, a day old
    QTest::addColumn<bool>("stays");
    QTest::addRow("its transcript is there, however old") << true << 400 << 5 << true;
    QTest::addRow("vanished, young") << false << 10 << 0 << true;
    QTest::addRow("vanished, half a year old") << false << 181 << 0 << false;
    QTest::addRow("vanished, among the newest") << false << 2 << 2 << true;
    QTest::addRow("vanished, beyond the newest") << false << 2 << 3 << false;
}

void TimingLayerTest::keptOnesOfVanishedTranscriptsArePruned()
{
    QFETCH(bool, transcriptExists);
    QFETCH(int, ageDays);
    QFETCH(int, newerOfVanished);
    QFETCH(bool, stays);
    QTemporaryDir dir;
    const TimingStore store(dir.filePath(QStringLiteral("zeiten")));
    QTextDocument document;
    fill(document, true);
    const TimingSnapshot snapshot = takeTimings(document);
    const QDateTime now = QDateTime::currentDateTime();
    // Keeps the same timings for the given transcript, then sets back the age of the file they
    // went to. The name is put together here as the store does it, from the key of the path and
    // the key of the text. Opening with ReadWrite creates a file that is not there, so this name
    // has to follow any change in the store's naming, or an empty file is aged instead.
    const auto keepAged = [&](const QString &transcript, int days) {
        QVERIFY(!store.keep(completeTimings(snapshot, transcript)));
        const QString name = store.pathKey(transcript) + QStringLiteral("-") + QString::fromLatin1(textKey(kTurn))
                             + QStringLiteral(".zeiten");
        QFile file(QDir(store.folder()).filePath(name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The time can be set only while the file is open.
        QVERIFY(file.setFileTime(now.addDays(-days), QFileDevice::FileModificationTime));
    };
    const QString subject = dir.filePath(QStringLiteral("interview.txt"));
    // The file stays empty: that it exists is enough to hold its timings.
    if (transcriptExists) {
        QFile file(subject);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    keepAged(subject, ageDays);
    // One day old, these are newer than a subject of two days and take the places before it.
    for (int other = 0; other < newerOfVanished; ++other)
        keepAged(dir.filePath(QStringLiteral("weg-%1.txt").arg(other)), 1);
    // Measured from the same moment as the ages above, so that the time the test takes does not
    // count.
    store.prune(now, 3, 180);
    QCOMPARE(store.byPath(subject).has_value(), stays);
}

// What counts is how much of the kept segments, in characters, is found in the opened text. The
// first row still has the 18 characters of "Also ich war dort." out of 28, more than half. The
// second has only the 10 of "Ja, gerne.", which is too little.
void TimingLayerTest::movedAndChangedAreFoundByTheirSegments_data()
{
    QTest::addColumn<QString>("opened");
    QTest::addColumn<bool>("transcriptThere"); // the file they were kept for is still where it was
    QTest::addColumn<int>("before");           // characters of a first segment before the turn
    QTest::addColumn<bool>("rival");           // timings of another vanished transcript holding "Ja, gerne."
    QTest::addColumn<bool>("found");
    const QString changed = QStringLiteral("B: Ja, bitte. Also ich war dort."); // 18 of 28 characters left
    QTest::addRow("one of them changed") << changed << false << 0 << false << true;
    QTest::addRow("less than half left") << QStringLiteral("B: Ja, gerne. Also wir waren dort.") << false << 0 << false
                                         << false;
    QTest::addRow("another text") << QStringLiteral("ganz anders") << false << 0 << false << false;
    // Those of a transcript that is still there belong to it, not to the one opened.
    QTest::addRow("its transcript still there") << changed << true << 0 << false << false;
    QTest::addRow("a first segment beyond the file's first bytes") << changed << false << 30000 << false << true;
    // Both of its segments against one of the other's, which was kept later.
    QTest::addRow("against another that holds less of it")
        << kTurn + QStringLiteral(" Und dann?") << false << 0 << true << true;
}

void TimingLayerTest::movedAndChangedAreFoundByTheirSegments()
{
    QFETCH(QString, opened);
    QFETCH(bool, transcriptThere);
    QFETCH(int, before);
    QFETCH(bool, rival);
    QFETCH(bool, found);
    QTemporaryDir dir;
    const TimingStore store(dir.filePath(QStringLiteral("zeiten")));
    // "Wort " has five characters, and the last space is trimmed off. With the line break added
    // below, 30000 gives a segment of 29999 characters and a head of exactly 30000. With 0 both
    // are empty and no such segment is kept.
    const QString first = QStringLiteral("Wort ").repeated(before / 5).trimmed();
    const QString head = first.isEmpty() ? QString() : first + QLatin1Char('\n');
    // Keeps timings made by hand, without a document. Each text said has to occur in the
    // transcript's text, because its position is looked up there, and it lasts 900 ms. The subject
    // and its rival are kept for the same text, so only path and segments tell them apart.
    const auto kept = [&](const QString &transcript, const QList<std::pair<QString, int>> &segments) {
        const QString text = head + kTurn;
        KeptTimings timings{transcript, textHash(text), textKey(text), {}};
        if (!first.isEmpty())
            timings.segments.append({{0, int(first.size()), 0, 500}, {}, {}, first});
        for (const auto &[said, startMs] : segments) {
            const int at = int(text.indexOf(said));
            timings.segments.append({{at, int(said.size()), startMs, startMs + 900}, {}, {}, said});
        }
        QVERIFY(!store.keep(timings));
    };
    const QString subject = dir.filePath(QStringLiteral("interview.txt"));
    if (transcriptThere) {
        QFile file(subject);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    kept(subject, {{QStringLiteral("Ja, gerne."), 1000}, {QStringLiteral("Also ich war dort."), 3000}});
    // The rival is kept last and all of its one segment is found, yet that is 18 characters
    // against the subject's 28. The opened text goes on after kTurn and so equals neither kept
    // text, which leaves the choice to the segments.
    if (rival)
        kept(dir.filePath(QStringLiteral("anderes.txt")), {{QStringLiteral("Also ich war dort."), 7000}});
    const std::optional<KeptTimings> byContent = store.byContent(head + opened);
    QCOMPARE(byContent.has_value(), found);
    if (found)
        QCOMPARE(byContent->transcriptPath, subject);
}

QTEST_MAIN(TimingLayerTest)
#include "test_timing_layer.moc"
