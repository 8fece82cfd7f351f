/*
 * Builds complete WAV files in memory: a RIFF header, a format chunk and the samples. WAV is
 * little-endian, so the number fields go through append16 or append32, whatever the host's byte
 * order. The sizes are written before any sample, so they must match what the loops append.
 */
#include "support/WavFile.h"

#include <QtEndian>

#include <cmath>

namespace {

void append32(QByteArray &bytes, quint32 value)
{
    char little[4];
    qToLittleEndian(value, little);
    bytes.append(little, 4);
}

void append16(QByteArray &bytes, quint16 value)
{
    char little[2];
    qToLittleEndian(value, little);
    bytes.append(little, 2);
}

} // namespace

QByteArray monoWav(const QList<qint16> &samples, int sampleRate)
{
    const quint32 dataBytes = quint32(samples.size() * 2);
    QByteArray bytes;
    bytes.reserve(44 + qsizetype(dataBytes));
    bytes.append("RIFF");
    // Counts what follows this field: "WAVE" (4), the format chunk (8 + 16) and the data chunk's
    // header (8) make 36. Two samples give 40 here and a file of 48 bytes.
    append32(bytes, 36 + dataBytes);
    bytes.append("WAVEfmt ");
    append32(bytes, 16);
    append16(bytes, 1); // PCM
    append16(bytes, 1); // mono
    append32(bytes, quint32(sampleRate));
    append32(bytes, quint32(sampleRate * 2));
    append16(bytes, 2);
    append16(bytes, 16);
    bytes.append("data");
    append32(bytes, dataBytes);
    for (qint16 sample : samples)
        append16(bytes, quint16(sample));
    return bytes;
}

// A 16-bit WAV file with the same 440 Hz sine in every channel, at `peak` of full scale. More than two
// channels need WAVE_FORMAT_EXTENSIBLE: cbSize 22, the valid bits, the speakers' mask and the PCM GUID.
QByteArray sineWav(int channels, quint32 speakerMask, double peak, double seconds, int sampleRate)
{
    const int frames = int(seconds * sampleRate);
    const quint32 dataBytes = quint32(frames * channels * 2);
    QByteArray bytes;
    bytes.append("RIFF");
    append32(bytes, 4 + 8 + 40 + 8 + dataBytes);
    bytes.append("WAVEfmt ");
    // The 16 bytes of a plain format, 2 for cbSize and the 22 it announces.
    append32(bytes, 40);
    append16(bytes, 0xFFFE); // WAVE_FORMAT_EXTENSIBLE
    append16(bytes, quint16(channels));
    append32(bytes, quint32(sampleRate));
    append32(bytes, quint32(sampleRate * channels * 2));
    append16(bytes, quint16(channels * 2));
    append16(bytes, 16);
    append16(bytes, 22);
    append16(bytes, 16);
    append32(bytes, speakerMask);
    // The length is given because the GUID holds zero bytes, at the first of which a C string
    // would end.
    bytes.append("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16); // KSDATAFORMAT_SUBTYPE_PCM
    bytes.append("data");
    append32(bytes, dataBytes);
    for (int frame = 0; frame < frames; ++frame) {
        // peak must not exceed 1, or the rounded value no longer fits 16 bits.
        const auto sample = qint16(std::lround(peak * 32767 * std::sin(2 * M_PI * 440 * frame / sampleRate)));
        for (int channel = 0; channel < channels; ++channel)
            append16(bytes, quint16(sample));
    }
    return bytes;
}
