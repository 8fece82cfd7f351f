#pragma once

#include <QList>
#include <QtGlobal>

// A made-up interview of two voices taking turns, for checking where turn changes are found: each voice
// speaks syllables of its own pitch and level, in words and phrases with short gaps and pauses of their
// own, over a faint noise; between turns lies a gap of varying length. Drawn from a seeded generator, so the
// same seed gives the same recording.
namespace TwoVoices {

constexpr int sampleRate = 16000; // 16-bit mono

// The silence between two turns, in ms: from the end of the one voice to the beginning of the other.
struct TurnChange {
    int silentFromMs = 0;
    int voiceFromMs = 0;
    int middleMs() const { return (silentFromMs + voiceFromMs) / 2; }
};

struct Conversation {
    QList<qint16> samples;
    QList<TurnChange> turnChanges;
};

Conversation generate(quint32 seed, int turns);

} // namespace TwoVoices
