/*
 * Derives a broken 440 Hz tone, its silences and its total length from the one list in parts(),
 * where even entries are tone and odd ones silence, so that a changed entry moves the expected
 * places and the sound together.
 */
#include "support/TonePattern.h"

#include "support/WavFile.h"

#include <cmath>

namespace TonePattern {

QList<int> parts()
{
    return {1000, 400, 2000, 250, 800, 600, 500};
}

int totalMs()
{
    int total = 0;
    for (int ms : parts())
        total += ms;
    return total;
}

// Gives 1000 to 1400, 3400 to 3650 and 4450 to 5050 ms.
QList<Span> silences()
{
    QList<Span> result;
    int ms = 0;
    const QList<int> all = parts();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (i % 2 == 1)
            result.append({ms, ms + all[i]});
        ms += all[i];
    }
    return result;
}

QByteArray wav()
{
    QList<qint16> samples;
    // Counts on through the silences, so the tone resumes in the phase it would have had.
    qint64 index = 0;
    const QList<int> all = parts();
    for (qsizetype part = 0; part < all.size(); ++part) {
        const qint64 count = qint64(all[part]) * sampleRate / 1000;
        for (qint64 i = 0; i < count; ++i, ++index) {
            const double value =
                part % 2 == 0 ? amplitude * std::sin(2 * M_PI * 440 * double(index) / sampleRate) : 0;
            samples.append(qint16(std::lround(value * 32767)));
        }
    }
    return monoWav(samples, sampleRate);
}

} // namespace TonePattern
