#include "transcript/TranscriptCommands.h"

#include <QTextCursor>
#include <QTextDocument>

#include "transcript/TranscriptFile.h"

namespace {
// Replaces the whole text as one step of the undo history.
void replaceAll(QTextDocument &document, const QString &text)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    if (text.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(text);
    cursor.endEditBlock();
    document.setModified(false);
}
} // namespace

void loadTranscript(QTextDocument &document, const QString &path)
{
    replaceAll(document, readTranscript(path));
}

void loadTranscript(QTextDocument &document, const PathChooser &choosePath)
{
    if (const std::optional<QString> path = choosePath())
        loadTranscript(document, *path);
}

bool saveTranscript(QTextDocument &document, const PathChooser &choosePath)
{
    const std::optional<QString> path = choosePath();
    if (!path)
        return false;
    writeTranscript(*path, document);
    document.setModified(false);
    return true;
}

void clearTranscript(QTextDocument &document)
{
    replaceAll(document, QString());
}
