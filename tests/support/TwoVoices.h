#pragma once

#include <QList>
#include <QtGlobal>

// A made-up interview of two voices taking turns, for checking where turn changes are found: each voice
// speaks syllables of its own pitch and level, in words and phrases with short gaps and pauses of their
// own, over a faint noise; between turns lies a gap of varying length. Drawn from a seeded generator, so the
// same seed gives the same recording.
namespace TwoVoices {

constexpr int sampleRate = 16000; // 16-bit mono

struct Conversation {
    QList<qint16> samples;
    // Where the voice of each turn after the first begins, in ms.
    QList<int> turnStartsMs;
};

Conversation generate(quint32 seed, int turns);

} // namespace TwoVoices
