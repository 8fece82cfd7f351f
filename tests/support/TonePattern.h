#pragma once

#include <QByteArray>
#include <QList>

// A recording of a tone broken by silences at known places, for the loudness analysis and its view.
namespace TonePattern {

constexpr int sampleRate = 44100; // 16-bit mono
constexpr double amplitude = 0.3; // RMS about -13.5 dBFS

struct Span {
    int startMs;
    int endMs;
};

// Tone and silence in turn, in ms.
QList<int> parts();
int totalMs();
// Where the silences lie.
QList<Span> silences();
// The whole recording as a WAV file.
QByteArray wav();

} // namespace TonePattern
