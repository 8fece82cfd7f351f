// Machine drafts and the marks of a long transcript: importing a 3-hour draft (2,500 segments) in each
// format, exporting it as subtitles, finding the segment heard after an edit, and what the mark index
// adds to a key press in the text area (QPlainTextEdit, offscreen platform). Then the timing layer: a
// 3-hour draft with word times (about 37,000 words) in as turns, its times put under the text, a key press
// at its end, and its timings kept and put back at the next open.
#include "core/TimeTexts.h"
#include "support/Unattended.h"
#include "support/Measure.h"
#include "transcript/DraftImport.h"
#include "transcript/MarkIndex.h"
#include "transcript/SubtitleExport.h"
#include "transcript/KeptTimings.h"
#include "transcript/TimingPutBack.h"
#include "transcript/TimingLayer.h"
#include "transcript/TimingStore.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>

#include <functional>

namespace {
// 10,800,000 ms over 2,500 segments gives 4,320 ms each with no remainder, so the segments cover
// the three hours without gaps or overlaps.
constexpr int segmentCount = 2500;
constexpr int segmentMs = 3 * 60 * 60 * 1000 / segmentCount;

QString sentence(int i)
{
    return QStringLiteral("Das ist der Satz Nummer %1, so lang wie ein gesprochener Satz im Interview meistens ist.").arg(i);
}

QByteArray subRipDraft()
{
    QString text;
    for (int i = 0; i < segmentCount; ++i)
        text += QStringLiteral("%1\n%2 --> %3\n[SPEAKER_0%4]: %5\n\n")
                    .arg(i + 1)
                    .arg(formatSubtitleTime(i * segmentMs, u','), formatSubtitleTime((i + 1) * segmentMs, u','))
                    .arg(i / 3 % 2)
                    .arg(sentence(i));
    return text.toUtf8();
}

QByteArray webVttDraft()
{
    QString text = QStringLiteral("WEBVTT\n\n");
    for (int i = 0; i < segmentCount; ++i)
        text += QStringLiteral("%1 --> %2\n<v Speaker %3>%4\n\n")
                    .arg(formatSubtitleTime(i * segmentMs, u'.'), formatSubtitleTime((i + 1) * segmentMs, u'.'))
                    .arg(i / 3 % 2)
                    .arg(sentence(i));
    return text.toUtf8();
}

QByteArray jsonDraft()
{
    QString text = QStringLiteral("{\"segments\": [");
    // JSON takes times in seconds, so segment 1 starts at 4.32. The comma goes before each segment
    // but the first, which leaves none trailing before the closing bracket.
    for (int i = 0; i < segmentCount; ++i)
        text += QStringLiteral("%1{\"start\": %2, \"end\": %3, \"text\": \" %4\", \"speaker\": \"SPEAKER_0%5\"}")
                    .arg(i ? QStringLiteral(", ") : QString())
                    .arg(i * segmentMs / 1000.0)
                    .arg((i + 1) * segmentMs / 1000.0)
                    .arg(sentence(i))
                    .arg(i / 3 % 2);
    return (text + QStringLiteral("]}")).toUtf8();
}

// The JSON of a recogniser with word times: each word of a segment an equal share of its time.
QByteArray jsonDraftWithWords()
{
    QString text = QStringLiteral("{\"segments\": [");
    for (int i = 0; i < segmentCount; ++i) {
        const QStringList words = sentence(i).split(u' ');
        QStringList timed;
        const int wordMs = segmentMs / int(words.size());
        for (int w = 0; w < words.size(); ++w)
            timed << QStringLiteral("{\"word\": \"%1\", \"start\": %2, \"end\": %3, \"probability\": 0.9}")
                         .arg(words[w])
                         .arg((i * segmentMs + w * wordMs) / 1000.0)
                         .arg((i * segmentMs + (w + 1) * wordMs - 50) / 1000.0);
        text += QStringLiteral("%1{\"start\": %2, \"end\": %3, \"text\": \" %4\", \"speaker\": \"SPEAKER_0%5\", "
                               "\"words\": [%6]}")
                    .arg(i ? QStringLiteral(", ") : QString())
                    .arg(i * segmentMs / 1000.0)
                    .arg((i + 1) * segmentMs / 1000.0)
                    .arg(sentence(i))
                    .arg(i / 3 % 2)
                    .arg(timed.join(QStringLiteral(", ")));
    }
    return (text + QStringLiteral("]}")).toUtf8();
}

// Times each run on its own, so that the summary can show the spread and not just a mean.
Summary timed(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const qint64 start = nowNs();
        work();
        times.push_back(msSince(start));
    }
    return summarize(times);
}

// The times of key presses typed into the middle of the transcript through the edit's cursor.
std::vector<double> typing(QPlainTextEdit &edit, int presses)
{
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(edit.document()->characterCount() / 2);
    // textCursor() returns a copy, so the moved cursor has to be set again before typing goes to
    // the middle.
    edit.setTextCursor(cursor);
    std::vector<double> times;
    for (int press = 0; press < presses; ++press) {
        const qint64 start = nowNs();
        // No events are processed between the presses, so a repaint that is only posted does not
        // count towards the time.
        edit.insertPlainText(QStringLiteral("x"));
        times.push_back(msSince(start));
    }
    return times;
}

void append(std::vector<double> &to, const std::vector<double> &more)
{
    to.insert(to.end(), more.begin(), more.end());
}
void timingLayer()
{
    printHeader({"Step (3-hour draft with word times)", "ms median / p95 / max"});
    const QByteArray bytes = jsonDraftWithWords();
    DraftText draft;
    printRow({"Import as turns, with the timings", triple(timed(5, [&] {
                  draft = importDraftAs(bytes, QStringLiteral("a.json"), DraftShape::Turns);
              }), 1)});
    QPlainTextEdit edit;
    edit.resize(800, 600);
    edit.show();
    const QString text = QString(draft.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    printRow({"Text in, then its timings under it", triple(timed(5, [&] {
                  edit.setPlainText(text);
                  attachDraftTimings(*edit.document(), draft.timings);
                  QCoreApplication::processEvents();
              }), 1)});
    QTextCursor end = edit.textCursor();
    end.movePosition(QTextCursor::End);
    edit.setTextCursor(end);
    std::vector<double> presses;
    for (int press = 0; press < 200; ++press) {
        const qint64 start = nowNs();
        edit.insertPlainText(QStringLiteral("x"));
        QCoreApplication::processEvents();
        presses.push_back(msSince(start));
    }
    printRow({"Key press at the end, with the timing layer", triple(summarize(presses), 3)});
    TimingSnapshot snapshot;
    printRow({"Timings taken at a save (GUI thread)", triple(timed(10, [&] { snapshot = takeTimings(*edit.document()); }), 1)});
    const QTemporaryDir folder;
    const TimingStore store(folder.path());
    const QString transcript = QStringLiteral("/a/interview.txt");
    printRow({"Timings completed, encoded, written and synced (writer thread)", triple(timed(10, [&] {
                  store.keep(completeTimings(snapshot, transcript));
              }), 1)});
    const QString plain = edit.toPlainText();
    // The open: the text goes in (not timed); the GUI thread takes the text, a thread looks the timings up,
    // reads, decodes and matches them and makes their formats, and the GUI thread, its text unchanged, sets
    // them. A transcript moved and changed is found among the kept timings of vanished transcripts.
    QString changed = plain;
    changed.replace(sentence(segmentCount / 2), QStringLiteral("Ein ganz anderer Satz."));
    const auto restoring = [&](const QString &opened, const std::function<std::optional<KeptTimings>()> &lookUp) {
        std::vector<double> found, putBack;
        for (int run = 0; run < 10; ++run) {
            edit.setPlainText(opened);
            QCoreApplication::processEvents();
            qint64 start = nowNs();
            QString text = edit.toPlainText();
            double gui = msSince(start);
            start = nowNs();
            const PreparedTimings prepared = prepareTimings(std::move(text), lookUp().value());
            found.push_back(msSince(start));
            start = nowNs();
            const UndoStep step = edit.toPlainText() == prepared.text ? UndoStep::JoinLast : UndoStep::OwnStep;
            applyTimings(*edit.document(), prepared, step);
            putBack.push_back(gui + msSince(start));
            QCoreApplication::processEvents();
        }
        return std::pair(summarize(found), summarize(putBack));
    };
    for (const auto &[name, opened, lookUp] :
         {std::tuple{"by the path, same text", plain, std::function([&] { return store.byPath(transcript); })},
          std::tuple{"moved: by the text", plain, std::function([&] { return store.byText(plain); })},
          std::tuple{"moved and changed: by the segments", changed, std::function([&] { return store.byContent(changed); })}}) {
        const auto [found, putBack] = restoring(opened, lookUp);
        printRow({QStringLiteral("Timings found and made into formats (reader thread), %1").arg(QLatin1String(name)),
                  triple(found, 1)});
        printRow({QStringLiteral("Timings put back at open (GUI thread), %1").arg(QLatin1String(name)), triple(putBack, 1)});
    }
    printRow({"Timings segments listed (a segment step)", triple(timed(20, [&] { timedSegments(*edit.document()); }), 2)});
}
} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    endPastLimit("bench_drafts", 20);
    const QuestionAnswerer answerer;
    printHeader({"Step (3-hour draft, 2,500 segments)", "ms median / p95 / max"});
    QString transcript;
    for (const auto &[name, bytes, fileName] :
         {std::tuple{"Import SubRip", subRipDraft(), "a.srt"}, std::tuple{"Import WebVTT", webVttDraft(), "a.vtt"},
          std::tuple{"Import JSON", jsonDraft(), "a.json"}}) {
        printRow({name, triple(timed(20, [&] { transcript = importDraft(bytes, fileName); }), 2)});
    }
    printRow({"Export SubRip", triple(timed(20, [&] { exportSubtitles(transcript, QStringLiteral("a.srt")); }), 2)});

    QPlainTextEdit edit;
    edit.setPlainText(transcript);
    edit.resize(800, 600);
    edit.show();
    // Rounds with and without the index alternate, so that a busy machine weighs on both alike.
    std::vector<double> without, with;
    for (int round = 0; round < 10; ++round) {
        append(without, typing(edit, 50));
        MarkIndex watching(edit.document());
        watching.marks();
        append(with, typing(edit, 50));
    }
    printRow({"Key press without mark index", triple(summarize(without), 3)});
    printRow({"Key press with mark index", triple(summarize(with), 3)});
    MarkIndex marks(edit.document());
    printRow({"Mark index built from scratch", triple(timed(20, [&] { MarkIndex(edit.document()).marks(); }), 3)});
    int ms = 0;
    printRow({"Segment heard after a key press", triple(timed(200, [&] {
                  edit.insertPlainText(QStringLiteral("x"));
                  marks.segmentAt(ms += segmentMs);
              }), 3)});
    timingLayer();
    return 0;
}
