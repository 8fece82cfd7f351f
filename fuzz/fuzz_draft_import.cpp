// libFuzzer target for the draft import and the subtitle export. The input is a draft file's bytes:
// importing it either throws Failure or gives transcript text whose every line break is CR LF; that text
// turns into cues that start at no negative time, end after they start, and hold text without marks.
// Anything else (a crash, another exception, a broken promise) aborts, which libFuzzer reports.

#include "core/Failure.h"
#include "transcript/DraftImport.h"
#include "transcript/SubtitleExport.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "draft import: %s\n", what);
    std::abort();
}

void checkCues(const QString &transcript)
{
    for (const SubtitleCue &cue : subtitleCues(transcript)) {
        if (cue.startMs < 0 || cue.endMs <= cue.startMs)
            fail("a cue ends before it starts");
        if (cue.lines.isEmpty())
            fail("a cue without text");
        for (const SubtitleLine &line : cue.lines) {
            if (line.text.isEmpty() || line.text.contains(u'\n') || line.text.contains(u'\r'))
                fail("a cue line empty or broken");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    looksLikeDraft(bytes, QStringLiteral("entwurf.txt"));
    QString transcript;
    try {
        transcript = importDraft(bytes, QStringLiteral("entwurf"));
    } catch (const Failure &) {
        return 0;
    }
    if (transcript.isEmpty())
        fail("an accepted draft without text");
    for (qsizetype i = 0; i < transcript.size(); ++i) {
        const bool lone = (transcript[i] == u'\n' && (i == 0 || transcript[i - 1] != u'\r'))
                          || (transcript[i] == u'\r' && (i + 1 == transcript.size() || transcript[i + 1] != u'\n'));
        if (lone)
            fail("a line break that is not CR LF");
    }
    checkCues(transcript);
    subtitleText(subtitleCues(transcript), SubtitleFormat::WebVtt);
    return 0;
}
