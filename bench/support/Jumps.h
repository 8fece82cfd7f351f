#pragma once

#include <QString>
#include <functional>
#include <vector>

// One jump (seek + play, as a loop restart does) and what was measured of it.
struct Jump {
    bool near = false;      // back to where the previous jump went, as a loop restart; else far across the file
    int targetMs = 0;
    double restartMs = 0;   // from the call that jumps until the engine reports playback restarted
    double gapMs = 0;       // from the call that jumps until the first new sample reaches the audio output
    qint64 searchFrom = 0;  // where in the captured audio the jump's samples can begin at the earliest
    qint64 probe = 0;       // a sample surely inside the jump's audio
    // Filled in by locateLandings():
    bool located = false;
    double errorMs = 0;     // where playback began minus the target
    double silentLeadMs = 0; // silence played before the first sample of the recording
};

// The 40 targets a benchmark jumps to, in the order it visits them: spread over the file including its last
// seconds, with odd milliseconds so that no target is a round frame, consecutive targets far apart.
std::vector<int> jumpTargets(int lengthMs);

// The jumps of jumpTargets() made in real time: each target from far away, then again after playing on
// for a tenth of a second there. `jump` seeks and plays and returns once the engine plays again (false
// when it failed); `playOn` lets the engine play for the given time.
std::vector<Jump> timeJumpsInRealTime(int lengthMs, const std::function<bool(int targetMs)> &jump,
                                      const std::function<void(int ms)> &playOn);

// Finds where each jump's audio began in the sequentially decoded reference.
void locateLandings(std::vector<Jump> &jumps, const std::vector<qint16> &played, const std::vector<qint16> &reference,
                    int rate);

// The offset of the reference against the generated signal in ms (the decoder delay that decoding leaves in),
// or NaN where the rates differ.
double referenceOffsetMs(const std::vector<qint16> &reference, int rate);

// The same jumps once more in real time, played through the bench's sound server: the silences heard.
struct Heard {
    int jumps = 0;
    std::vector<double> silencesMs;
};

QStringList jumpHeader();
// The table row for one engine on one recording. realTime holds the restarts of the same jumps made while
// the engine plays in real time (only near and restartMs filled in).
QStringList jumpRow(const QString &engine, const QString &recording, double referenceOffset,
                    const std::vector<Jump> &jumps, const std::vector<Jump> &realTime, const Heard &heard,
                    double openMs);

// Jumps around in one recording of the given length: fills what was played, sequentially, and the time
// the open took.
using JumpAround = std::function<std::vector<Jump>(const QString &path, int lengthMs, double *openMs,
                                                  std::vector<qint16> &played)>;
// The same jumps with the engine playing in real time, as in the program (the sound output takes samples as
// a device does): only how long each restart takes. Its output is a null sink that keeps real time, or
// with throughSoundServer the bench's sound server, whose sink runs at the pace of a sound card.
using JumpInRealTime = std::function<std::vector<Jump>(const QString &path, int lengthMs, bool throughSoundServer)>;
// The main of a jump benchmark: for every recording in the folder named by the first argument (or only those
// whose labels follow), decodes the reference, jumps around, locates the landings and prints the engine's row.
int runJumpBenchmark(const QString &engine, const QStringList &arguments, const JumpAround &jumpAround,
                     const JumpInRealTime &jumpInRealTime);
