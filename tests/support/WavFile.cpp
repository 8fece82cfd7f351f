#include "support/WavFile.h"

#include <QtEndian>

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
