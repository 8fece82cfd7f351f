/*
 * Generates reproducible noise and finds excerpts of it again. Each sample depends on its index
 * alone, so any stretch can be computed without the ones before it. Raw bytes become samples, and
 * the search slides an excerpt along a series to find the offset where the two correlate best.
 */
#include "support/Signal.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// splitmix64: each sample is computed on its own from its index.
quint64 mix(quint64 x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}
} // namespace

std::vector<qint16> samplesOf(const QByteArray &s16le)
{
    // An odd trailing byte is dropped by the division.
    std::vector<qint16> samples(size_t(s16le.size() / 2));
    std::memcpy(samples.data(), s16le.constData(), samples.size() * 2);
    return samples;
}

std::vector<qint16> readSamples(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return samplesOf(file.readAll());
}

qint16 Signal::sample(qint64 index)
{
    // Well below full scale, so that no encoder clips it.
    return qint16(int(mix(quint64(index)) % 16001) - 8000);
}

Match locate(const qint16 *excerpt, qint64 excerptLength, const std::vector<qint16> &series, qint64 expected,
             qint64 radius)
{
    Match best;
    double excerptEnergy = 0;
    for (qint64 i = 0; i < excerptLength; ++i)
        excerptEnergy += double(excerpt[i]) * excerpt[i];
    const qint64 first = std::max<qint64>(0, expected - radius);
    // If the series is shorter than the excerpt, this is negative, the loop never runs and the
    // offset stays -1.
    const qint64 last = std::min<qint64>(qint64(series.size()) - excerptLength, expected + radius);
    for (qint64 start = first; start <= last; ++start) {
        const qint16 *s = series.data() + start;
        qint64 dot = 0, energy = 0;
        for (qint64 i = 0; i < excerptLength; ++i) {
            dot += qint64(excerpt[i]) * s[i];
            energy += qint64(s[i]) * s[i];
        }
        // Digital silence has no energy and would divide by zero below.
        if (energy == 0 || excerptEnergy == 0)
            continue;
        const double correlation = double(dot) / std::sqrt(excerptEnergy * double(energy));
        // Starting from 0, only positive correlations count, and on a tie the earliest offset
        // stays.
        if (correlation > best.correlation) {
            best.correlation = correlation;
            best.offset = start;
        }
    }
    return best;
}
