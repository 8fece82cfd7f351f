#include "transcript/TranscriptCommands.h"

#include <QTextDocument>

#include "transcript/TranscriptFile.h"

void loadTranscript(QTextDocument &document, const PathChooser &choosePath)
{
    const std::optional<QString> path = choosePath();
    if (!path)
        return;
    document.setPlainText(readTranscript(*path));
}

void saveTranscript(const QTextDocument &document, const PathChooser &choosePath)
{
    const std::optional<QString> path = choosePath();
    if (!path)
        return;
    writeTranscript(*path, document);
}

void clearTranscript(QTextDocument &document)
{
    document.clear();
}
