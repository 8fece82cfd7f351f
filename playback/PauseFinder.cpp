#include "playback/PauseFinder.h"

#include "playback/LoudnessProfile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace PauseFinder {

namespace {

constexpr int stepMs = LoudnessProfile::stepMs;

// Negative times give step 0 and late ones give count, which is valid only as an end index. With
// 10 ms steps, 1234 ms is step 123.
qsizetype stepAt(qint64 ms, qsizetype count)
{
    return qsizetype(std::clamp<qint64>(ms >= 0 ? ms / stepMs : 0, 0, count));
}

// The clamp keeps a threshold outside the qint16 range from wrapping round to the other sign.
qint16 tenths(double db)
{
    return qint16(std::lround(std::clamp(db * 10, -32768.0, 32767.0)));
}

} // namespace

std::optional<double> speechLevel(std::span<const qint16> levels, int fromMs, int toMs)
{
    const qsizetype count = qsizetype(levels.size());
    const qsizetype first = stepAt(fromMs, count);
    // A step counts when the range covers any of it.
    const qsizetype last = stepAt(qint64(toMs) + stepMs - 1, count);
    if (first >= last)
        return std::nullopt;
    // A copy, because nth_element reorders what it works on.
    std::vector<qint16> sorted(levels.begin() + first, levels.begin() + last);
    // For 100 steps this is index floor(0.9 * 99) = 89, the 90th lowest level.
    const auto quantile = sorted.begin() + qsizetype(std::floor(speechQuantile * double(sorted.size() - 1)));
    std::nth_element(sorted.begin(), quantile, sorted.end());
    return *quantile / 10.0;
}

QList<Pause> pauses(std::span<const qint16> levels, double thresholdDb, int minMs, int fromMs, int toMs)
{
    const qsizetype count = qsizetype(levels.size());
    const qint16 threshold = tenths(thresholdDb);
    // Has no bounds check, so the step must be tested against count first.
    const auto quiet = [&](qsizetype step) { return levels[size_t(step)] <= threshold; };
    qsizetype step = stepAt(fromMs, count);
    const qsizetype end = stepAt(qint64(toMs) + stepMs - 1, count);
    // A pause that began before the range counts with its full length.
    while (step > 0 && step < count && quiet(step) && quiet(step - 1))
        --step;

    QList<Pause> found;
    while (step < end) {
        if (!quiet(step)) {
            ++step;
            continue;
        }
        const qsizetype first = step;
        // Runs to count, not end, so that a pause reaching beyond the range keeps its full length.
        while (step < count && quiet(step))
            ++step;
        const Pause pause{int(first * stepMs), int(step * stepMs)};
        if (pause.endMs - pause.startMs >= minMs)
            found.append(pause);
    }
    return found;
}

std::optional<int> alignedStart(std::span<const qint16> levels, bool complete, int candidateMs, int stretchStartMs,
                                int stretchDurationMs)
{
    const qint64 analysedMs = qint64(levels.size()) * stepMs;
    // Summed in 64 bits, since start plus duration may exceed an int.
    const qint64 stretchEndMs = qint64(stretchStartMs) + qMax(0, stretchDurationMs);
    const qint64 reachEndMs = qint64(candidateMs) + reachMs;
    if (!complete && (stretchEndMs > analysedMs || reachEndMs > analysedMs))
        return std::nullopt;
    const std::optional<double> speech = speechLevel(levels, stretchStartMs, int(stretchEndMs));
    if (!speech)
        return std::nullopt;

    // A speech level of -20 dB makes everything at or below -40 dB quiet. Pauses that merely
    // overlap the range are found too, so the loop checks each middle against reachMs.
    const QList<Pause> near = pauses(levels, *speech - depthDb, minPauseMs, qMax(0, candidateMs - reachMs),
                                     int(qMin<qint64>(reachEndMs, INT_MAX)));
    std::optional<int> best;
    qint64 bestDistance = 0;
    for (const Pause &pause : near) {
        // Where the extent of a pause that runs on into the part not yet analysed is unknown, so is its middle.
        if (!complete && pause.endMs >= analysedMs)
            return std::nullopt;
        int target = pause.middleMs();
        // For candidate 5000, a pause from 2000 to 5200 has its middle at 3600, 1400 away and out
        // of reach, but it contains the candidate, so 5000 itself is the target.
        if (std::abs(qint64(target) - candidateMs) > reachMs) {
            // A long silence around the candidate: it already begins in a pause.
            if (pause.startMs <= candidateMs && candidateMs < pause.endMs)
                target = candidateMs;
            else
                continue;
        }
        const qint64 distance = std::abs(qint64(target) - candidateMs);
        // Pauses come in time order, so of two equally near ones the earlier stays.
        if (!best || distance < bestDistance) {
            best = target;
            bestDistance = distance;
        }
    }
    return best;
}

namespace {

// How much a pause looks like the one between two voices: its length, and how much the level of the speech
// changes across it (a dB counts as much as 100 ms of pause).
double turnChangeScore(std::span<const qint16> levels, const PauseFinder::Pause &pause, qint64 analysedMs)
{
    constexpr int sideMs = 1500;
    constexpr double msPerDb = 100;
    const int afterEndMs = int(qMin<qint64>(qint64(pause.endMs) + sideMs, analysedMs));
    const std::optional<double> before = PauseFinder::speechLevel(levels, qMax(0, pause.startMs - sideMs), pause.startMs);
    const std::optional<double> after = PauseFinder::speechLevel(levels, pause.endMs, afterEndMs);
    const double change = before && after ? qAbs(*before - *after) : 0;
    return (pause.endMs - pause.startMs) + msPerDb * change;
}

// The pause among those whose middle lies in [fromMs, toMs) that best separates two voices; of equals, the
// last.
std::optional<PauseFinder::Pause> bestSeparating(std::span<const qint16> levels, const QList<PauseFinder::Pause> &found,
                                                 int fromMs, int toMs, qint64 analysedMs)
{
    const PauseFinder::Pause *best = nullptr;
    double bestScore = 0;
    for (const PauseFinder::Pause &pause : found) {
        if (pause.middleMs() < fromMs || pause.middleMs() >= toMs)
            continue;
        const double score = turnChangeScore(levels, pause, analysedMs);
        if (!best || score >= bestScore) {
            best = &pause;
            bestScore = score;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

std::optional<int> middleOf(const std::optional<PauseFinder::Pause> &pause)
{
    return pause ? std::optional(pause->middleMs()) : std::nullopt;
}

std::optional<int> startOf(const std::optional<PauseFinder::Pause> &pause)
{
    return pause ? std::optional(pause->startMs) : std::nullopt;
}

std::span<const qint16> levelsOf(const LoudnessProfile &profile)
{
    const QList<qint16> &levels = profile.levels();
    return {levels.constData(), size_t(levels.size())};
}

bool isComplete(const LoudnessProfile &profile)
{
    return profile.state() == LoudnessProfile::State::Complete;
}

// The pause atMs lies in, judged as turnChangePauseBefore() judges the pauses before it; nothing where its end
// is not analysed yet.
std::optional<PauseFinder::Pause> pauseAround(std::span<const qint16> levels, bool complete, int atMs, int windowMs)
{
    const qint64 analysedMs = qint64(levels.size()) * stepMs;
    const int windowStartMs = qMax(0, atMs - qMax(0, windowMs));
    const std::optional<double> speech =
        PauseFinder::speechLevel(levels, qMax(0, windowStartMs - PauseFinder::turnContextMs),
                                 int(qMin<qint64>(qint64(atMs) + PauseFinder::turnContextMs, INT_MAX)));
    if (!speech || atMs < 0)
        return std::nullopt;
    for (const PauseFinder::Pause &pause :
         PauseFinder::pauses(levels, *speech - PauseFinder::depthDb, PauseFinder::minPauseMs, atMs, atMs + 1)) {
        if (pause.startMs <= atMs && atMs < pause.endMs && (complete || pause.endMs < analysedMs))
            return pause;
    }
    return std::nullopt;
}

} // namespace

std::optional<int> turnChangeBefore(std::span<const qint16> levels, bool complete, int atMs, int windowMs)
{
    return middleOf(turnChangePauseBefore(levels, complete, atMs, windowMs));
}

std::optional<Pause> turnChangePauseBefore(std::span<const qint16> levels, bool complete, int atMs, int windowMs)
{
    const qint64 analysedMs = qint64(levels.size()) * stepMs;
    if (atMs <= 0 || (!complete && atMs > analysedMs))
        return std::nullopt;
    const int windowStartMs = qMax(0, atMs - qMax(0, windowMs));
    const int contextEndMs = int(qMin<qint64>(qint64(atMs) + turnContextMs, INT_MAX));
    const std::optional<double> speech = speechLevel(levels, qMax(0, windowStartMs - turnContextMs), contextEndMs);
    if (!speech)
        return std::nullopt;

    const QList<Pause> found = pauses(levels, *speech - depthDb, minPauseMs, windowStartMs, atMs);
    if (found.isEmpty())
        return std::nullopt;
    const Pause &last = found.last();
    // Pressed in a pause, the caller's position lies in it already; and a pause that runs on into the part not
    // yet analysed has no known middle.
    if (last.middleMs() >= atMs || (!complete && last.endMs >= analysedMs))
        return std::nullopt;
    // Not merely the last: a new turn often begins with a short answer and a pause ("Ja, gerne. – Also …").
    return bestSeparating(levels, found, windowStartMs, atMs, analysedMs);
}

std::optional<int> voiceChangeWithin(std::span<const qint16> levels, bool complete, int fromMs, int toMs)
{
    return middleOf(voiceChangePauseWithin(levels, complete, fromMs, toMs));
}

std::optional<Pause> voiceChangePauseWithin(std::span<const qint16> levels, bool complete, int fromMs, int toMs)
{
    const qint64 analysedMs = qint64(levels.size()) * stepMs;
    fromMs = qMax(0, fromMs);
    if (toMs <= fromMs || (!complete && toMs > analysedMs))
        return std::nullopt;
    const std::optional<double> speech = speechLevel(levels, qMax(0, fromMs - turnContextMs),
                                                     int(qMin<qint64>(qint64(toMs) + turnContextMs, INT_MAX)));
    if (!speech)
        return std::nullopt;
    QList<Pause> found = pauses(levels, *speech - depthDb, minPauseMs, fromMs, toMs);
    if (!complete)
        found.removeIf([analysedMs](const Pause &pause) { return pause.endMs >= analysedMs; });
    return bestSeparating(levels, found, fromMs, toMs, analysedMs);
}

std::optional<int> voiceChangeWithin(const LoudnessProfile &profile, int fromMs, int toMs)
{
    return voiceChangeWithin(levelsOf(profile), isComplete(profile), fromMs, toMs);
}

std::optional<int> turnChangeBefore(const LoudnessProfile &profile, int atMs, int windowMs)
{
    return turnChangeBefore(levelsOf(profile), isComplete(profile), atMs, windowMs);
}

std::optional<int> turnEndBefore(std::span<const qint16> levels, bool complete, int atMs, int windowMs)
{
    // Pressed in a pause: the key comes after the new voice has begun, so the change lies before this pause
    // (the new voice gave a short answer, or a short question, before it); only where none does is it this
    // pause, the key pressed before the next voice began.
    if (const std::optional<Pause> around = pauseAround(levels, complete, atMs, windowMs)) {
        if (const std::optional<Pause> before = turnChangePauseBefore(levels, complete, around->startMs, windowMs))
            return before->startMs;
        return around->startMs;
    }
    return startOf(turnChangePauseBefore(levels, complete, atMs, windowMs));
}

std::optional<int> turnEndBefore(const LoudnessProfile &profile, int atMs, int windowMs)
{
    return turnEndBefore(levelsOf(profile), isComplete(profile), atMs, windowMs);
}

std::optional<int> turnEndNear(std::span<const qint16> levels, bool complete, int estimateMs,
                               std::optional<int> heardEndMs)
{
    constexpr int reachMs = 2000; // a caret's share of a segment is a rough guess of the time
    if (heardEndMs && std::abs(*heardEndMs - estimateMs) <= reachMs)
        return heardEndMs;
    return startOf(voiceChangePauseWithin(levels, complete, estimateMs - reachMs, estimateMs + reachMs));
}

std::optional<int> turnEndNear(const LoudnessProfile &profile, int estimateMs, std::optional<int> heardEndMs)
{
    return turnEndNear(levelsOf(profile), isComplete(profile), estimateMs, heardEndMs);
}

std::optional<int> alignedStart(const LoudnessProfile &profile, int candidateMs, int stretchStartMs,
                                int stretchDurationMs)
{
    const QList<qint16> &levels = profile.levels();
    return alignedStart(std::span<const qint16>(levels.constData(), size_t(levels.size())),
                        profile.state() == LoudnessProfile::State::Complete, candidateMs, stretchStartMs,
                        stretchDurationMs);
}

} // namespace PauseFinder
