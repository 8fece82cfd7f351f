#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// The recordings' content: pseudo-random noise in which every few milliseconds occur only once, so that
// any excerpt of what was played tells where in the recording it comes from.
namespace Signal {
constexpr int sampleRate = 22050; // mono, 16 bit: keeps an hour of audio quick to encode

qint16 sample(qint64 index);
}

// Raw 16-bit little-endian mono samples, as ffmpeg, mpv's ao=pcm and parec write them.
std::vector<qint16> samplesOf(const QByteArray &s16le);
// The same from a file; empty when it cannot be read.
std::vector<qint16> readSamples(const QString &path);

// Where an excerpt best matches a longer series, by normalised cross-correlation within a radius.
struct Match {
    qint64 offset = -1;     // index in the series where the excerpt starts
    double correlation = 0; // 1 for an exact copy
};
Match locate(const qint16 *excerpt, qint64 excerptLength, const std::vector<qint16> &series, qint64 expected,
             qint64 radius);
