#pragma once

#include <QByteArray>
#include <QList>

// A complete 16-bit mono PCM WAV file of the samples.
QByteArray monoWav(const QList<qint16> &samples, int sampleRate);
