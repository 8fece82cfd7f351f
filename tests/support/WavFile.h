#pragma once

#include <QByteArray>
#include <QList>

// A complete 16-bit mono PCM WAV file of the samples.
QByteArray monoWav(const QList<qint16> &samples, int sampleRate);
// A 16-bit WAV file with the same 440 Hz sine in every channel, at `peak` of full scale. More than two
// channels are written as WAVE_FORMAT_EXTENSIBLE with the speakers' mask.
QByteArray sineWav(int channels, quint32 speakerMask, double peak, double seconds, int sampleRate);
