/*
 * Measures how exactly and how quickly a playback engine jumps within the test recordings, and
 * prints one table row per recording. runJumpBenchmark decodes each recording to a reference, has
 * the engine's callbacks perform the jumps, finds where each landed by matching the played samples
 * against that reference, and condenses it all in jumpRow. The jumps are performed in up to three
 * passes: one that captures the played samples, one timed in real time, and one more while the
 * sound server is being recorded. jumpTargets and timeJumpsInRealTime give engines a common jump
 * plan.
 */
#include "support/Jumps.h"

#include "support/Corpus.h"
#include "support/Measure.h"
#include "support/Signal.h"
#include "support/SoundServer.h"

#include <QDir>
#include <algorithm>
#include <QStringList>
#include <cstdio>
#include <cmath>
#include <limits>

namespace {
// Samples compared to place a jump, about 43 ms at 48000 Hz.
constexpr qint64 excerptLength = 2048;

// Whether a short block of what was played matches the reference shifted by shift, by correlation.
bool blockMatches(const std::vector<qint16> &played, qint64 from, qint64 count, const std::vector<qint16> &reference,
                  qint64 shift)
{
    // The correlation is normalised, so volume does not matter: a block played at half level still
    // scores 1. All-zero blocks would divide by zero and count as no match, which also stops the
    // backward walk at digital silence.
    double dot = 0, a = 0, b = 0;
    for (qint64 i = from; i < from + count; ++i) {
        const qint64 r = i + shift;
        if (r < 0 || r >= qint64(reference.size()))
            return false;
        dot += double(played[size_t(i)]) * reference[size_t(r)];
        a += double(played[size_t(i)]) * played[size_t(i)];
        b += double(reference[size_t(r)]) * reference[size_t(r)];
    }
    return a > 0 && b > 0 && dot / std::sqrt(a * b) > 0.7;
}

// Fills in the landing of one jump. Work starts at the probe, then goes back towards searchFrom to
// find the first sample that belongs to the new position. A jump that has too few samples after
// its probe, or no match, returns early and keeps its fields as they were.
void locateOne(Jump &jump, const std::vector<qint16> &played, const std::vector<qint16> &reference, int rate)
{
    if (jump.probe + excerptLength > qint64(played.size()))
        return;
    const double target = jump.targetMs * double(rate) / 1000.0;
    // The probe lies some way after the jump, so that distance is added to the target. At 48000
    // Hz, a target of 2000 ms with searchFrom 10000 and probe 14800 is expected at 96000 + 4800 =
    // 100800.
    const qint64 expected = std::llround(target) + (jump.probe - jump.searchFrom);
    Match match = locate(played.data() + jump.probe, excerptLength, reference, expected, rate);
    if (match.correlation < 0.5) // far off: look wider, which is slow, but shows how far
        match = locate(played.data() + jump.probe, excerptLength, reference, expected, qint64(rate) * 30);
    if (match.correlation < 0.5)
        return;
    // Added to an index in played, this gives the index in reference. Continuing the example, a
    // match at 100810 gives a shift of 86010.
    const qint64 shift = match.offset - jump.probe;

    // Back from the probe while what was played goes on matching the reference sample by sample.
    double squares = 0;
    for (qint64 i = jump.probe; i < jump.probe + excerptLength; ++i) {
        const double d = played[size_t(i)] - reference[size_t(i + shift)];
        squares += d * d;
    }
    // Six times the RMS difference over the excerpt, so lossy coding noise does not end the walk
    // early: an RMS of 20 allows 120, while a near-exact copy gets the floor of 64.
    const double tolerance = std::max(64.0, 6 * std::sqrt(squares / excerptLength));
    constexpr qint64 block = 16;
    qint64 start = jump.probe;
    // Coarse steps of 16 samples by correlation first, then single samples by difference to refine
    // the edge.
    while (start - block >= jump.searchFrom && blockMatches(played, start - block, block, reference, shift))
        start -= block;
    while (start - 1 >= jump.searchFrom && start - 1 + shift >= 0
           && std::abs(played[size_t(start - 1)] - reference[size_t(start - 1 + shift)]) <= tolerance)
        --start;
    // Near-silent samples directly before the landing, counted back no further than searchFrom.
    qint64 silent = 0;
    while (start - silent - 1 >= jump.searchFrom && std::abs(played[size_t(start - silent - 1)]) <= 8)
        ++silent;
    jump.located = true;
    // Positive when playback resumed past the target. In the example, a start of 10000 maps to
    // 96010, 10 samples late or 0.21 ms.
    jump.errorMs = (start + shift - target) * 1000.0 / rate;
    jump.silentLeadMs = silent * 1000.0 / rate;
}

QString ms(double value, int decimals = 2)
{
    return QString::number(value, 'f', decimals);
}
} // namespace

void locateLandings(std::vector<Jump> &jumps, const std::vector<qint16> &played, const std::vector<qint16> &reference,
                    int rate)
{
    for (Jump &jump : jumps)
        locateOne(jump, played, reference, rate);
}

// How far the decoded file lags the generated signal, taken from an excerpt ten seconds in. At
// 44100 Hz, a match 441 samples late gives 10 ms. The result is NaN if the rates differ, as sample
// indices would not correspond, or if nothing matches. Landing errors are relative to the
// reference and do not include this offset.
double referenceOffsetMs(const std::vector<qint16> &reference, int rate)
{
    if (rate != Signal::sampleRate)
        return std::numeric_limits<double>::quiet_NaN();
    const qint64 at = qint64(rate) * 10;
    std::vector<qint16> signal(excerptLength);
    for (qint64 i = 0; i < excerptLength; ++i)
        signal[size_t(i)] = Signal::sample(at + i);
    const Match match = locate(signal.data(), excerptLength, reference, at, rate);
    if (match.correlation < 0.5)
        return std::numeric_limits<double>::quiet_NaN();
    return (match.offset - at) * 1000.0 / rate;
}

// The columns must stay in the same order and number as the values jumpRow returns.
QStringList jumpHeader()
{
    return {"Engine", "Recording", "Reference − signal (ms)", "Located", "Landing error, absolute (ms) median / p95 / max",
            "Signed error min … max (ms)", "Restart near (ms) med / p95 / max", "Restart far (ms) med / p95 / max",
            "Gap near (ms) med / p95 / max", "Gap far (ms) med / p95 / max", "Silent lead max (ms)", "Open (ms)",
            "Real time: restart near (ms) med / p95 / max", "Real time: restart far (ms) med / p95 / max",
            "Sound server: silence heard per jump (ms) med / p95 / max", "Sound server: silences / jumps"};
}

QStringList jumpRow(const QString &engine, const QString &recording, double referenceOffset,
                    const std::vector<Jump> &jumps, const std::vector<Jump> &realTime, const Heard &heard,
                    double openMs)
{
    // A jump without a silence of its own counts as one of none.
    std::vector<double> heardSilences = heard.silencesMs;
    // With 3 silences in 80 jumps, 77 zeros are added and the median becomes 0. The last column
    // uses the unpadded list and still shows 3/80.
    if (heardSilences.size() < size_t(heard.jumps))
        heardSilences.resize(size_t(heard.jumps), 0.0);
    const bool wasHeard = heard.jumps > 0;
    std::vector<double> realTimeNear, realTimeFar;
    for (const Jump &jump : realTime)
        (jump.near ? realTimeNear : realTimeFar).push_back(jump.restartMs);
    std::vector<double> errors, restartNear, restartFar, gapNear, gapFar;
    // Reversed extremes, so the first located jump replaces both; they are printed only if there
    // was one.
    double lowest = std::numeric_limits<double>::max(), highest = std::numeric_limits<double>::lowest();
    double silentLead = 0;
    int located = 0;
    // Restart and gap times count for every jump, landing figures only for located ones.
    for (const Jump &jump : jumps) {
        (jump.near ? restartNear : restartFar).push_back(jump.restartMs);
        (jump.near ? gapNear : gapFar).push_back(jump.gapMs);
        if (!jump.located)
            continue;
        ++located;
        errors.push_back(std::abs(jump.errorMs));
        lowest = std::min(lowest, jump.errorMs);
        highest = std::max(highest, jump.errorMs);
        silentLead = std::max(silentLead, jump.silentLeadMs);
    }
    return {engine,
            recording,
            std::isnan(referenceOffset) ? QStringLiteral("(48 kHz)") : ms(referenceOffset),
            QStringLiteral("%1/%2").arg(located).arg(jumps.size()),
            triple(summarize(errors), 2),
            located ? ms(lowest) + QStringLiteral(" … ") + ms(highest) : QStringLiteral("–"),
            triple(summarize(restartNear)),
            triple(summarize(restartFar)),
            triple(summarize(gapNear)),
            triple(summarize(gapFar)),
            ms(silentLead, 1),
            ms(openMs, 0),
            triple(summarize(realTimeNear)),
            triple(summarize(realTimeFar)),
            wasHeard ? triple(summarize(heardSilences)) : QStringLiteral("–"),
            wasHeard ? QStringLiteral("%1/%2").arg(heard.silencesMs.size()).arg(heard.jumps) : QStringLiteral("–")};
}

// Expects the program name, the folder and then optional labels, which must equal those in
// corpus() exactly. Returns 2 on wrong usage and otherwise 0, even if recordings were skipped
// because they could not be decoded.
int runJumpBenchmark(const QString &engine, const QStringList &arguments, const JumpAround &jumpAround,
                     const JumpInRealTime &jumpInRealTime)
{
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: %s RECORDINGS_FOLDER [LABEL...]\n", qPrintable(arguments.value(0)));
        return 2;
    }
    const QDir folder(arguments.at(1));
    const QStringList only = arguments.mid(2);
    printHeader(jumpHeader());
    for (const Recording &recording : corpus()) {
        if (!only.isEmpty() && !only.contains(recording.label))
            continue;
        const QString path = folder.absoluteFilePath(recording.fileName);
        QString error;
        const std::vector<qint16> reference = decodeSequentially(path, &error);
        if (reference.empty()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error));
            continue;
        }
        // The length comes from the decoded samples; the product needs 64 bits, as an hour at
        // 48000 Hz is 172.8 million samples before multiplying by 1000.
        const int lengthMs = int(qint64(reference.size()) * 1000 / recording.decodedRate);
        std::vector<qint16> played;
        double openMs = 0;
        std::vector<Jump> jumps = jumpAround(path, lengthMs, &openMs, played);
        locateLandings(jumps, played, reference, recording.decodedRate);
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE")) {
            for (const Jump &jump : jumps)
                std::fprintf(stderr, "%s %s %d ms: error %.3f ms restart %.2f gap %.2f located %d\n",
                             qPrintable(recording.label), jump.near ? "near" : "far", jump.targetMs, jump.errorMs,
                             jump.restartMs, jump.gapMs, int(jump.located));
        }
        const std::vector<Jump> realTime = jumpInRealTime(path, lengthMs, false);
        Heard heard;
        if (SoundServerRecording::available()) {
            // The monitor must be recording before the jumps begin and be stopped after them. This
            // pass supplies only the jump count and the silences; the real-time restart columns
            // come from the pass above.
            SoundServerRecording monitor;
            if (monitor.isRecording()) {
                heard.jumps = int(jumpInRealTime(path, lengthMs, true).size());
                heard.silencesMs = monitor.stopAndFindSilences();
            }
        }
        printRow(jumpRow(engine, recording.label, referenceOffsetMs(reference, recording.decodedRate), jumps,
                         realTime, heard, openMs));
    }
    return 0;
}

std::vector<Jump> timeJumpsInRealTime(int lengthMs, const std::function<bool(int targetMs)> &jump,
                                      const std::function<void(int ms)> &playOn)
{
    std::vector<Jump> jumps;
    for (const int target : jumpTargets(lengthMs)) {
        // Each target is jumped to twice. The first jump comes from wherever playback was; the
        // second starts just after the target, since playOn has run for 100 ms, and so is the near
        // one.
        for (bool near : {false, true}) {
            Jump timed;
            timed.near = near;
            timed.targetMs = target;
            const qint64 start = nowNs();
            // The time measured is that of this call, so the callback should return once playback
            // has restarted. A failure ends the series and keeps the jumps timed so far.
            if (!jump(target))
                return jumps;
            timed.restartMs = msSince(start);
            jumps.push_back(timed);
            playOn(100);
        }
    }
    return jumps;
}

// Uses no random source, so equal lengths give equal targets. lengthMs must be at least 1500, or
// targets turn negative.
std::vector<int> jumpTargets(int lengthMs)
{
    constexpr int count = 40;
    std::vector<int> spread;
    for (int i = 0; i < count; ++i) {
        // Even spacing plus an offset below 997 ms, which keeps targets off a regular grid. For an
        // hour, i = 1 gives 92269 + 940 = 93209; the last is capped at 3598500, leaving 1.5 s to
        // play.
        const int even = int(qint64(i) * (lengthMs - 1500) / (count - 1));
        spread.push_back(std::min(lengthMs - 1500, even + (i * 7919) % 997));
    }
    spread.front() = 0;
    std::vector<int> order;
    for (int k = 0; k < count; ++k)
        order.push_back(spread[size_t((k * 17) % count)]);
    return order;
}
