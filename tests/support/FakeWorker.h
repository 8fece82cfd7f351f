#pragma once

#include <QString>
#include <QStringList>

#include "recognition/WorkerLocation.h"

// A stand-in for the recogniser: a shell script that prints the given protocol lines (or does anything
// else a shell can: sleep, die, print garbage) and ignores the arguments it is given.
WorkerCommand fakeWorker(const QString &script);

// A protocol line of a segment with one word per word of text, a second apart from `start`.
QString segmentLine(double start, const QString &text, int speaker = -1);
// echo of a line, quoted for the shell.
QString echoLine(const QString &line);
