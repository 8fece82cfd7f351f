#pragma once

#include <QList>
#include <QtGlobal>

#include <climits>
#include <optional>
#include <span>

class LoudnessProfile;

// Finds the speaker's pauses in a loudness profile, so that a repeated stretch can begin in one instead of
// mid-word. Levels are those of LoudnessProfile: tenths of a dB, one per 10 ms from the start.
namespace PauseFinder {

// A pause lasts at least this long ...
constexpr int minPauseMs = 150;
// ... at least this far below the speech level of the stretch ...
constexpr double depthDb = 20;
// ... and its middle lies at most this far from where the stretch would begin.
constexpr int reachMs = 1000;
// The speech level is the level that this share of the stretch's 10 ms steps stays below: high enough to be
// the voice, not the loudest click.
constexpr double speechQuantile = 0.9;

struct Pause {
    int startMs = 0;
    int endMs = 0;
    int middleMs() const { return (startMs + endMs) / 2; }
    bool operator==(const Pause &) const = default;
};

// The speech level (dB) of the levels within [fromMs, toMs); nothing when none lie there.
std::optional<double> speechLevel(std::span<const qint16> levels, int fromMs, int toMs);

// Every run of at least minMs whose levels all lie at or below thresholdDb, among those that overlap
// [fromMs, toMs), with its full extent (also beyond the range).
QList<Pause> pauses(std::span<const qint16> levels, double thresholdDb, int minMs = minPauseMs, int fromMs = 0,
                    int toMs = INT_MAX);

// Where a stretch that would begin at candidateMs begins instead: the middle of the pause nearest to
// candidateMs among those whose middle lies within reachMs, at least depthDb below the speech level of the
// stretch [stretchStartMs, stretchStartMs + stretchDurationMs). Nothing when there is no such pause, or when
// `complete` is false and the profile does not yet reach that far; the caller then keeps candidateMs.
std::optional<int> alignedStart(std::span<const qint16> levels, bool complete, int candidateMs, int stretchStartMs,
                                int stretchDurationMs);
std::optional<int> alignedStart(const LoudnessProfile &profile, int candidateMs, int stretchStartMs,
                                int stretchDurationMs);

// A turn change is judged against the speech level of its window with this much of the recording before it
// and after the key: the last turn and the new one, both voices.
constexpr int turnContextMs = 4000;

// Where the turn that was heard beginning shortly before atMs really began: the middle of the pause that best
// separates two voices among those whose middle lies within the windowMs before atMs, at least depthDb below
// the speech level around it: the longest, with a change of the speech's level across it counting too; of
// equals, the last.
// Nothing when there is no such pause, when atMs itself lies in a pause (the key was pressed before the new
// speaker began), or when `complete` is false and the profile does not yet reach atMs or the pause's end.
std::optional<int> turnChangeBefore(std::span<const qint16> levels, bool complete, int atMs, int windowMs = 2000);
std::optional<int> turnChangeBefore(const LoudnessProfile &profile, int atMs, int windowMs = 2000);
// The same pause, whole.
std::optional<Pause> turnChangePauseBefore(std::span<const qint16> levels, bool complete, int atMs,
                                           int windowMs = 2000);
// Where the turn ended that the key at atMs closes: the start of that pause, the end of the last voice. The
// window is wider than for the pause's middle: the key may come 2 s into the new turn, after a long pause.
// Pressed in a pause itself, the change is sought before it (the new voice gave a short answer first), else
// it is that pause (the key came before the next voice began).
constexpr int turnEndWindowMs = 3000;
std::optional<int> turnEndBefore(std::span<const qint16> levels, bool complete, int atMs,
                                 int windowMs = turnEndWindowMs);
std::optional<int> turnEndBefore(const LoudnessProfile &profile, int atMs, int windowMs = turnEndWindowMs);

// The middle of the pause that best separates two voices (as above) among those whose middle lies in
// [fromMs, toMs): where a stretch known to hold a change of speaker, such as a draft's segment, is divided.
std::optional<int> voiceChangeWithin(std::span<const qint16> levels, bool complete, int fromMs, int toMs);
std::optional<int> voiceChangeWithin(const LoudnessProfile &profile, int fromMs, int toMs);
std::optional<Pause> voiceChangePauseWithin(std::span<const qint16> levels, bool complete, int fromMs, int toMs);

// Where a turn heard in a stretch known to hold a change of speaker ended, its time estimated at estimateMs
// (a caret's share of a draft's segment): heardEndMs, the end found before the key, where it lies near the
// estimate, since the key was pressed just after the change was heard; else the end of the voice before
// the pause that best separates two voices within 2 s of the estimate.
std::optional<int> turnEndNear(std::span<const qint16> levels, bool complete, int estimateMs,
                               std::optional<int> heardEndMs);
std::optional<int> turnEndNear(const LoudnessProfile &profile, int estimateMs, std::optional<int> heardEndMs);

} // namespace PauseFinder
