#pragma once

#include <QProcess>
#include <QString>
#include <vector>

// Records what a PulseAudio sound server's sink plays (its monitor) while a benchmark jumps, and finds the
// silences in it. The bench's own server (bench/run starts one with a null sink, so nothing is heard and
// the user's sound server is never touched) takes samples at the pace of a sound card. The recordings are
// noise without a single run of zero samples, so every such run in the recording is a gap that a listener
// would hear.
class SoundServerRecording {
public:
    // Whether bench/run has started the bench's sound server (PULSE_SERVER and the sink are set).
    static bool available();

    SoundServerRecording();
    ~SoundServerRecording();
    SoundServerRecording(const SoundServerRecording &) = delete;
    SoundServerRecording &operator=(const SoundServerRecording &) = delete;

    bool isRecording() const;
    // Ends the recording and returns the length in ms of every run of silence between the first and the
    // last sound, in the order heard.
    std::vector<double> stopAndFindSilences();

private:
    QProcess m_recorder;
    QString m_file;
};
