// The correction trial: a generated two-voice German interview (bench/trial/interview_drafts.py) with known
// turn ends, and a recognition draft of it whose cues cut across turns. First where F2 puts the mark that
// closes a turn, against the known end of every turn: without a draft (the pause chosen in the recording's
// loudness profile), in the SubRip draft (segment times only) and in the JSON draft (word times). The key is
// pressed shortly after the next turn has been heard beginning, as a transcriber presses it.
#include "bench_correction_trial.h"

#include "support/Unattended.h"

#include "playback/LoudnessProfile.h"
#include "playback/PauseFinder.h"
#include "transcript/DraftImport.h"
#include "transcript/Speakers.h"
#include "transcript/TimeMarks.h"
#include "transcript/TimedTurns.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

constexpr int goalMs = 500;

int ms(const QJsonValue &seconds)
{
    return int(std::lround(seconds.toDouble() * 1000));
}

// Runs the event loop until the profile has finished.
bool analyse(LoudnessProfile &profile, const QString &path)
{
    QEventLoop loop;
    QObject::connect(&profile, &LoudnessProfile::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    profile.analyse(path);
    loop.exec();
    return profile.state() == LoudnessProfile::State::Complete;
}

// The F2 key's time for each turn after the first: 0.3–2 s after the turn began, drawn from a fixed seed.
QList<int> keyTimes(const Trial &trial, quint32 seed)
{
    std::mt19937 random(seed);
    QList<int> keys{0};
    for (qsizetype turn = 1; turn < trial.turns.size(); ++turn)
        keys.append(trial.turns[turn].startMs + std::uniform_int_distribution<int>(300, 2000)(random));
    return keys;
}

// The mark F2 writes without a draft, as Recording::turnEndMark() finds it at the key's time.
int markWithoutDraft(const LoudnessProfile &profile, int keyMs)
{
    return PauseFinder::turnEndBefore(profile, keyMs).value_or(keyMs);
}

// Where the k-th word of a placed segment begins in the text.
int wordPosition(const QTextDocument &document, const PlacedTiming &cue, int word)
{
    int position = cue.position;
    for (int k = 0; k < word; ++k) {
        while (!document.characterAt(position).isSpace())
            ++position;
        while (document.characterAt(position).isSpace())
            ++position;
    }
    return position;
}

// F2 with the caret before each turn's first word of the imported draft, the latest first so that the places
// of the earlier ones stay; the mark it closed the last turn with, by turn.
QList<int> marksInDraft(const QString &path, const Trial &trial, const LoudnessProfile &profile,
                        const QList<int> &keys)
{
    const DraftText draft = importDraftFileAs(path, DraftShape::Turns);
    QTextDocument document;
    loadDraft(document, draft);
    const SpeakerList speakers; // "I:" and "B:"
    QList<int> marks(trial.turns.size(), -1);
    for (qsizetype i = trial.changes.size() - 1; i >= 0; --i) {
        const TurnChange &change = trial.changes[i];
        QTextCursor caret(&document);
        caret.setPosition(wordPosition(document, draft.timings.at(change.cue), change.word));
        const int keyMs = keys[change.turn];
        const std::optional<int> heard = PauseFinder::turnEndBefore(profile, keyMs);
        changeSpeakerAtTimings(caret, speakers, trial.turns[change.turn].speaker, heard.value_or(keyMs),
                               [&profile, heard](int ms) { return PauseFinder::turnEndNear(profile, ms, heard); });
        if (const std::optional<TimeMark> mark = timeMarkBefore(caret))
            marks[change.turn] = mark->ms;
    }
    return marks;
}

QString share(const QList<int> &errors)
{
    const auto within = std::count_if(errors.begin(), errors.end(), [](int e) { return qAbs(e) <= goalMs; });
    return QStringLiteral("%1 of %2 (%3 %)")
        .arg(within)
        .arg(errors.size())
        .arg(100.0 * double(within) / double(qMax<qsizetype>(1, errors.size())), 0, 'f', 0);
}

} // namespace

Trial readTrial(const QString &folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("truth.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject truth = QJsonDocument::fromJson(file.readAll()).object();
    Trial trial;
    trial.folder = folder;
    for (const QJsonValue &turn : truth.value(QLatin1String("turns")).toArray())
        trial.turns.append({ms(turn[QLatin1String("start")]), ms(turn[QLatin1String("end")]),
                            turn[QLatin1String("speaker")].toInt(), turn[QLatin1String("text")].toString()});
    for (const QJsonValue &change : truth.value(QLatin1String("changes")).toArray())
        trial.changes.append({change[QLatin1String("turn")].toInt(), change[QLatin1String("cue")].toInt(),
                              change[QLatin1String("word")].toInt()});
    for (const QJsonValue &wrong : truth.value(QLatin1String("wrong")).toArray())
        trial.wrong.append({wrong[QLatin1String("heard")].toString(), wrong[QLatin1String("right")].toString(),
                            wrong[QLatin1String("cue")].toInt(), wrong[QLatin1String("at")].toInt()});
    trial.cues = truth.value(QLatin1String("cues")).toInt();
    return trial;
}

bool markRows(const Trial &trial)
{
    const QDir folder(trial.folder);
    LoudnessProfile profile;
    if (!analyse(profile, folder.filePath(QStringLiteral("interview.wav")))) {
        std::fprintf(stderr, "the interview's loudness profile could not be made\n");
        return false;
    }
    // The table for one draw of the key times; the shares for four more.
    for (const quint32 seed : {33u, 1u, 2u, 3u, 4u}) {
        const QList<int> keys = keyTimes(trial, seed);
        const QList<int> srt = marksInDraft(folder.filePath(QStringLiteral("draft.srt")), trial, profile, keys);
        const QList<int> json = marksInDraft(folder.filePath(QStringLiteral("draft.json")), trial, profile, keys);
        const bool table = seed == 33u;
        if (table)
            std::printf("| turn ended | true end (s) | key (s) | no draft: mark, error (ms) | SRT: mark, error | "
                        "JSON: mark, error |\n|---|---|---|---|---|---|\n");
        QList<int> plainErrors, srtErrors, jsonErrors, middleErrors;
        for (qsizetype turn = 1; turn < trial.turns.size(); ++turn) {
            const int endMs = trial.turns[turn - 1].endMs;
            const int plain = markWithoutDraft(profile, keys[turn]);
            plainErrors.append(plain - endMs);
            // As F2 marked without a draft before: the middle of the pause chosen in a 2 s window.
            middleErrors.append(PauseFinder::turnChangeBefore(profile, keys[turn]).value_or(keys[turn]) - endMs);
            srtErrors.append(srt[turn] - endMs);
            jsonErrors.append(json[turn] - endMs);
            if (table)
                std::printf("| %lld | %.2f | %.2f | %.1f, %+d | %.1f, %+d | %.1f, %+d |\n", qlonglong(turn),
                            endMs / 1000.0, keys[turn] / 1000.0, plain / 1000.0, plainErrors.last(), srt[turn] / 1000.0,
                            srtErrors.last(), json[turn] / 1000.0, jsonErrors.last());
        }
        std::printf("%sKey times drawn with seed %u: within %d ms of the true end, no draft %s; SubRip draft %s; JSON "
                    "draft with word times %s; a pause's middle in a 2 s window, as without a draft before, %s.\n",
                    table ? "\n" : "", seed, goalMs, qPrintable(share(plainErrors)), qPrintable(share(srtErrors)),
                    qPrintable(share(jsonErrors)), qPrintable(share(middleErrors)));
    }
    return true;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QuestionAnswerer answerer;
    endPastLimit("bench_correction_trial", 20);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_correction_trial FOLDER [marks|presses] (FOLDER made by bench/trial/interview_drafts.py)\n");
        return 2;
    }
    const Trial trial = readTrial(QString::fromLocal8Bit(argv[1]));
    if (trial.turns.isEmpty()) {
        std::fprintf(stderr, "no truth.json in %s\n", argv[1]);
        return 1;
    }
    // A second argument runs one part: "marks" or "presses".
    const QString part = argc > 2 ? QString::fromLatin1(argv[2]) : QString();
    if (part != QLatin1String("presses")) {
        std::printf("### F2's mark against the true end of each turn (key 0.3–2 s after the next turn began)\n\n");
        if (!markRows(trial))
            return 1;
        std::fflush(stdout);
    }
    if (part != QLatin1String("marks")) {
        std::printf("\n### The correction job in the window: presses per minute of audio\n\n");
        actionRows(trial);
    }
    return 0;
}
