#pragma once

#include <QString>
#include <QStringList>

// What the user asked the recogniser for.
struct RecognitionRequest {
    QString recording;
    QString model = QStringLiteral("small"); // a name the worker knows (WhisperModels.h)
    QString modelFolder;                    // a folder the user chose instead of a model by name
    QString language = QStringLiteral("de"); // a language code, or "auto"
    bool speakers = true;
    int speakerCount = 0;                    // 0: as many as the recogniser hears
    int threads = 0;                         // 0: the worker's own choice
};

// How many threads one recognition uses on this machine: every core up to four. The worker runs at the
// lowest priority, and its threads meet after every step: beyond four they gain little on an idle
// machine, and on a busy one each step waits for the thread that other work has taken off its core
// (docs/performance.md: 15 threads took twenty times as long as 4 there).
int recognitionThreads(int cores);

// The worker's command-line arguments for the request (docs/recognition-protocol.md).
QStringList workerArguments(const RecognitionRequest &request);
