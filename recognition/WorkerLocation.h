#pragma once

#include <QString>
#include <QStringList>

// How the recogniser is started: the Python of its own environment (scripts/setup-recognizer makes it in
// $XDG_DATA_HOME/hearback/recognizer, or where HEARBACK_RECOGNIZER_ENV says) running worker.py, installed
// beside the program or in the source tree it was built from. HEARBACK_RECOGNIZER_WORKER names a program
// to run instead, taking the same arguments.
struct WorkerCommand {
    QString program;
    QStringList arguments; // before the request's own
};

// Throws Failure naming what is missing and the command that sets it up.
WorkerCommand findWorker();

// The environment's folder, as findWorker() looks for it.
QString recognizerEnvironment();
