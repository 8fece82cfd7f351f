/*
 * Translates a request into the worker's command line and limits its thread count.
 */
#include "recognition/RecognitionRequest.h"

#include <algorithm>

int recognitionThreads(int cores)
{
    // Zero or a negative count gives 1, 2 stays 2, and 16 gives 4.
    return std::clamp(cores, 1, 4);
}

QStringList workerArguments(const RecognitionRequest &request)
{
    QStringList arguments;
    if (request.modelFolder.isEmpty())
        arguments << QStringLiteral("--model") << request.model;
    else
        arguments << QStringLiteral("--model-dir") << request.modelFolder;
    arguments << QStringLiteral("--language") << request.language;
    // Switched-off speakers win over a count: false with 3 gives "off", true with 3 gives "3",
    // true with 0 "auto".
    arguments << QStringLiteral("--speakers")
              << (!request.speakers ? QStringLiteral("off")
                  : request.speakerCount > 0 ? QString::number(request.speakerCount) : QStringLiteral("auto"));
    if (request.threads > 0)
        arguments << QStringLiteral("--threads") << QString::number(request.threads);
    arguments << QStringLiteral("--nice") << QStringLiteral("19");
    // By convention "--" ends the options, so a recording whose name begins with a dash is still
    // read as a file.
    arguments << QStringLiteral("--") << request.recording;
    return arguments;
}
