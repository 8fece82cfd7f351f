// The correction job done in the real window (libmpv with ao=null, Qt offscreen), every step through the
// window's own commands, each counted as what a transcriber presses: open the recording and import the
// draft, hear it cue by cue (the loop fitted to the segment, one Alt+↓ for the first, then the loop moving
// on by itself, "Segmente nacheinander abspielen"), correct the wrong words (a double click on the word,
// the right one typed), close each turn with F2 at the caret put before its first word (a click), give the
// first paragraph its label and mend any F2 guessed wrong, save. The repeat timer's ticks are given here
// as the timer would fire them, so that the job does not take minutes; every move of the loop is the
// program's own, and the loop is checked to stand on each cue before it is corrected. Afterwards the text
// is checked against the truth, so that the count is that of a job really done.
#include "bench_correction_trial.h"

#include "app/FileChooser.h"
#include "app/MainWindow.h"
#include "app/TranscriptEdit.h"
#include "app/TranscriptSession.h"
#include "playback/MpvEngine.h"
#include "playback/Recording.h"
#include "playback/RepetitionLoop.h"
#include "transcript/TimingLayer.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// Where the presses go, in the order of the table.
enum class Kind { Import, Navigation, Edits, Splits, Labels, Saves };
constexpr const char *kindNames[] = {"opening and import", "navigation (Alt+↓, clicks, the options)",
                                     "edits (a word typed)", "splits (F2)", "labels", "saving"};

struct Tally {
    std::map<Kind, int> presses;
    void add(Kind kind, int count = 1) { presses[kind] += count; }
    int total() const
    {
        int sum = 0;
        for (const auto &[kind, count] : presses)
            sum += count;
        return sum;
    }
};

template <typename T>
T *part(const MainWindow &form, const char *name)
{
    return form.findChild<T *>(QString::fromLatin1(name));
}

void trigger(const MainWindow &form, const char *action)
{
    part<QAction>(form, action)->trigger();
}

void answer(const MainWindow &form, const char *chooser, const QString &path)
{
    part<FileChooser>(form, chooser)->answer = [path] { return std::optional<QString>(path); };
}

void settle(const MainWindow &form)
{
    const auto *session = part<TranscriptSession>(form, "transcriptSession");
    while (session->isLoading() || form.recording().isOpening())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

QList<int> cueStarts(const QString &folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("draft.json")));
    QList<int> starts;
    if (!file.open(QIODevice::ReadOnly))
        return starts;
    for (const QJsonValue &cue : QJsonDocument::fromJson(file.readAll()).object()[QLatin1String("segments")].toArray())
        starts.append(int(std::lround(cue[QLatin1String("start")].toDouble() * 1000)));
    return starts;
}

// Whether the word at a position is one F2 wrote, a mark or a label, rather than one of the draft's.
bool writtenByF2(const QTextDocument &document, int position)
{
    static const QRegularExpression written(QStringLiteral("^(#\\d\\d:\\d\\d:\\d\\d-\\d#|[IB]:)$"));
    QString word;
    for (int at = position; !document.characterAt(at).isSpace() && at < document.characterCount() - 1; ++at)
        word += document.characterAt(at);
    return written.match(word).hasMatch();
}

int nextWord(const QTextDocument &document, int position)
{
    while (!document.characterAt(position).isSpace())
        ++position;
    while (document.characterAt(position).isSpace())
        ++position;
    return position;
}

// The place of the k-th of the draft's words from the segment that begins at startMs, as the text stands now.
std::optional<int> wordPlace(const QTextDocument &document, int startMs, int word)
{
    for (const TimedSpan &span : timedSegments(document)) {
        if (span.startMs != startMs)
            continue;
        int position = span.position;
        for (int k = 0; k < word; ++k) {
            position = nextWord(document, position);
            while (writtenByF2(document, position))
                position = nextWord(document, position);
        }
        return position;
    }
    return std::nullopt;
}

// Types a word into the text area key by key, umlauts too (which QTest::keyClicks takes for ASCII only).
void typeWord(QWidget &widget, const QString &word)
{
    for (const QChar c : word) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&widget, &press);
        QCoreApplication::sendEvent(&widget, &release);
    }
}

// A click (or a double click) on the text at a position, as the text area gets it; then the caret or the
// selection exactly as the script means it, which the click on that place gives a transcriber.
void clickAt(TranscriptEdit &edit, int position, bool twice, std::optional<int> selectionEnd = std::nullopt)
{
    QTextCursor caret(edit.document());
    caret.setPosition(position);
    edit.setTextCursor(caret);
    edit.ensureCursorVisible();
    const QPoint place = edit.cursorRect(caret).center();
    if (twice)
        QTest::mouseDClick(edit.viewport(), Qt::LeftButton, Qt::NoModifier, place);
    else
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::NoModifier, place);
    if (selectionEnd)
        caret.setPosition(*selectionEnd, QTextCursor::KeepAnchor);
    edit.setTextCursor(caret);
}

struct Step {
    int word;
    bool correction; // else a turn begins before the word
    QString right;
};

// A cue's corrections and turn changes in the order they are heard; of one word, the correction first.
QList<Step> stepsOf(const Trial &trial, int cue)
{
    QList<Step> steps;
    for (const WrongWord &wrong : trial.wrong) {
        if (wrong.cue == cue)
            steps.append({wrong.at, true, wrong.right});
    }
    for (const TurnChange &change : trial.changes) {
        if (change.cue == cue)
            steps.append({change.word, false, {}});
    }
    std::sort(steps.begin(), steps.end(), [](const Step &a, const Step &b) {
        return a.word != b.word ? a.word < b.word : a.correction > b.correction;
    });
    return steps;
}

void correctCue(const MainWindow &form, const Trial &trial, int cue, int startMs, Tally &tally)
{
    TranscriptEdit &edit = *part<TranscriptEdit>(form, "transcript");
    for (const Step &step : stepsOf(trial, cue)) {
        const std::optional<int> at = wordPlace(*edit.document(), startMs, step.word);
        if (!at) {
            std::fprintf(stderr, "cue %d: its segment is not found in the text\n", cue);
            return;
        }
        if (step.correction) {
            int end = *at;
            while (end < edit.document()->characterCount() - 1 && !edit.document()->characterAt(end).isSpace())
                ++end;
            clickAt(edit, *at, true, end); // a double click on the word
            tally.add(Kind::Navigation);
            typeWord(edit, step.right);
            tally.add(Kind::Edits);
        } else {
            clickAt(edit, *at, false); // a click before the turn's first word
            tally.add(Kind::Navigation);
            trigger(form, "changeSpeakerAction");
            tally.add(Kind::Splits);
        }
    }
}

// The loop's repeat ticks, as its timer gives them, until the loop moves on by itself; the passes heard.
std::optional<int> hearUntilMovedOn(RepetitionLoop &loop)
{
    QSignalSpy moved(&loop, &RepetitionLoop::loopStartChanged);
    for (int pass = 1; pass <= 10; ++pass) {
        loop.repeatStretch();
        QCoreApplication::processEvents();
        if (!moved.isEmpty())
            return pass;
    }
    return std::nullopt;
}

// One Alt+↓ to the first cue, then each cue corrected while the loop plays it, the loop moving on by itself.
// Says where the loop stood and how often the cues were heard.
QString correctCueByCue(MainWindow &form, const Trial &trial, Tally &tally)
{
    RepetitionLoop &loop = form.recording().loop();
    const QList<int> starts = cueStarts(trial.folder);
    trigger(form, "nextMarkAction");
    tally.add(Kind::Navigation);
    QCoreApplication::processEvents();
    int cuesStoodOn = 0, passes = 0;
    for (int cue = 0; cue < starts.size(); ++cue) {
        if (!stepsOf(trial, cue).isEmpty()) {
            // Heard once before it is corrected, so the corrections fall into its second pass, which then
            // does not count.
            loop.repeatStretch();
            QCoreApplication::processEvents();
            ++passes;
        }
        if (loop.isStretchFitted() && loop.loopStart() == qMax(0, starts[cue] - loop.overlapSeconds() * 1000))
            ++cuesStoodOn;
        else
            std::fprintf(stderr, "cue %d: the loop stands at %d ms\n", cue, loop.loopStart());
        correctCue(form, trial, cue, starts[cue], tally);
        if (cue + 1 == starts.size())
            break;
        const std::optional<int> heard = hearUntilMovedOn(loop);
        if (!heard) {
            std::fprintf(stderr, "cue %d: the loop did not move on\n", cue);
            break;
        }
        passes += *heard;
    }
    return QStringLiteral("it stood on %1 of %2 cues before their corrections, moving on by itself; the cues were heard "
                          "%3 times in all")
        .arg(cuesStoodOn)
        .arg(starts.size())
        .arg(passes);
}

// The paragraphs' labels against the speakers of the turns, in order; a wrong or missing one mended with
// a click at the paragraph's start and Strg+1 or Strg+2.
void mendLabels(const MainWindow &form, const Trial &trial, Tally &tally)
{
    TranscriptEdit &edit = *part<TranscriptEdit>(form, "transcript");
    const QStringList labels{QStringLiteral("I:"), QStringLiteral("B:")};
    int turn = 0;
    for (QTextBlock block = edit.document()->firstBlock(); block.isValid() && turn < trial.turns.size();
         block = block.next()) {
        if (block.text().trimmed().isEmpty())
            continue;
        const int speaker = trial.turns[turn++].speaker;
        if (block.text().startsWith(labels[speaker] + u' '))
            continue;
        // A click after the label there is (Strg+1 and Strg+2 replace what stands before the caret), else
        // at the paragraph's start.
        QTextCursor caret(block);
        if (block.text().startsWith(labels[1 - speaker] + u' '))
            caret.setPosition(block.position() + int(labels[1 - speaker].size()) + 1);
        edit.setTextCursor(caret);
        tally.add(Kind::Navigation);
        trigger(form, speaker == 0 ? "speakerAction1" : "speakerAction2");
        tally.add(Kind::Labels);
    }
}

// How far the corrected text is from the truth: the words that differ, and the paragraphs against the turns.
QString comparison(const QTextDocument &document, const Trial &trial)
{
    static const QRegularExpression noise(QStringLiteral("#\\d\\d:\\d\\d:\\d\\d-\\d#|^[IB]: "),
                                          QRegularExpression::MultilineOption);
    QStringList paragraphs;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        if (!block.text().trimmed().isEmpty())
            paragraphs.append(block.text());
    }
    int wrongWords = 0, wrongParagraphs = 0;
    for (qsizetype i = 0; i < qMax(paragraphs.size(), trial.turns.size()); ++i) {
        const QString said = i < trial.turns.size() ? trial.turns[i].text : QString();
        const QString written = i < paragraphs.size() ? QString(paragraphs[i]).remove(noise).simplified() : QString();
        const QStringList a = said.split(u' ', Qt::SkipEmptyParts), b = written.split(u' ', Qt::SkipEmptyParts);
        int differ = int(qAbs(a.size() - b.size()));
        for (qsizetype k = 0; k < qMin(a.size(), b.size()); ++k)
            differ += a[k] != b[k];
        wrongWords += differ;
        wrongParagraphs += differ > 0;
    }
    return QStringLiteral("%1 paragraphs for %2 turns; %3 paragraphs differ from their turn, by %4 words")
        .arg(paragraphs.size())
        .arg(trial.turns.size())
        .arg(wrongParagraphs)
        .arg(wrongWords);
}

Tally correctionJob(const Trial &trial, const QString &draft, QString &check, QString &loopCheck)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit()); // a first start
    qputenv("XDG_STATE_HOME", config.path().toLocal8Bit());
    MainWindow form(std::make_unique<MpvEngine>(nullptr, MpvEngine::Options{{"ao", "null"}, {"vo", "null"}}));
    form.show();
    if (!QTest::qWaitForWindowExposed(&form, 30000))
        std::fprintf(stderr, "the window was not exposed\n");
    Tally tally;
    const QDir folder(trial.folder);
    answer(form, "recordingChooser", folder.filePath(QStringLiteral("interview.wav")));
    form.openRecording();
    tally.add(Kind::Import, 2); // Öffnen, the file
    settle(form);
    answer(form, "draftChooser", draft);
    trigger(form, "importDraftAction");
    tally.add(Kind::Import, 3); // the menu Text, its command, the file
    settle(form);
    trigger(form, "fitLoopToSegmentAction");
    tally.add(Kind::Navigation, 2); // once: the menu Wiedergabe, "Loop an Segment anpassen"
    trigger(form, "playSegmentsInTurnAction");
    tally.add(Kind::Navigation, 2); // once: the menu Wiedergabe, "Segmente nacheinander abspielen"
    // The first paragraph's label first, so that F2 takes turns from it: Strg+Pos1, Strg+1.
    QTextCursor start(part<TranscriptEdit>(form, "transcript")->document());
    part<TranscriptEdit>(form, "transcript")->setTextCursor(start);
    tally.add(Kind::Navigation);
    trigger(form, trial.turns.first().speaker == 0 ? "speakerAction1" : "speakerAction2");
    tally.add(Kind::Labels);

    loopCheck = correctCueByCue(form, trial, tally);
    mendLabels(form, trial, tally);

    answer(form, "transcriptSaveChooser", config.filePath(QStringLiteral("interview.txt")));
    trigger(form, "saveTranscriptAction");
    tally.add(Kind::Saves, 2); // Strg+S, the name confirmed
    settle(form);
    check = comparison(*part<TranscriptEdit>(form, "transcript")->document(), trial);
    return tally;
}

} // namespace

void actionRows(const Trial &trial)
{
    const double minutes = trial.turns.last().endMs / 60000.0;
    QList<Tally> tallies;
    QStringList checks, loopChecks;
    for (const char *name : {"draft.srt", "draft.json"}) {
        QString check, loopCheck;
        tallies.append(correctionJob(trial, QDir(trial.folder).filePath(QString::fromLatin1(name)), check, loopCheck));
        checks.append(QStringLiteral("%1: %2").arg(QString::fromLatin1(name), check));
        loopChecks.append(QStringLiteral("%1: %2").arg(QString::fromLatin1(name), loopCheck));
    }
    std::printf("| where the presses go | SubRip draft | JSON draft |\n|---|---|---|\n");
    for (const Kind kind : {Kind::Import, Kind::Navigation, Kind::Edits, Kind::Splits, Kind::Labels, Kind::Saves})
        std::printf("| %s | %d | %d |\n", kindNames[int(kind)], tallies[0].presses[kind], tallies[1].presses[kind]);
    std::printf("| **all** | %d | %d |\n| **per minute of audio** (%.2f min) | %.1f | %.1f |\n", tallies[0].total(),
                tallies[1].total(), minutes, tallies[0].total() / minutes, tallies[1].total() / minutes);
    std::printf("\nThe loop: %s.\n", qPrintable(loopChecks.join(QStringLiteral("; "))));
    std::printf("The text afterwards against the truth: %s.\n", qPrintable(checks.join(QStringLiteral("; "))));
}
