#include "transcript/TranscriptCommands.h"

#include <QTextCursor>
#include <QTextDocument>

#include "transcript/TranscriptFile.h"

namespace {
// Replaces the whole text with one that counts as saved.
void replaceAll(QTextDocument &document, const QString &text)
{
    replaceTranscriptText(document, text);
    document.setModified(false);
}
} // namespace

void replaceTranscriptText(QTextDocument &document, const QString &text)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    if (text.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(text);
    cursor.endEditBlock();
}

void loadTranscript(QTextDocument &document, TranscriptEncoding &encoding, const QString &path)
{
    DecodedTranscript transcript = readTranscript(path);
    replaceAll(document, transcript.text);
    encoding = transcript.encoding;
}

bool saveTranscript(QTextDocument &document, TranscriptEncoding encoding, const PathChooser &choosePath)
{
    const std::optional<QString> path = choosePath();
    if (!path)
        return false;
    writeTranscript(*path, document, encoding);
    document.setModified(false);
    return true;
}

void clearTranscript(QTextDocument &document, TranscriptEncoding &encoding)
{
    replaceAll(document, QString());
    encoding = TranscriptEncoding::Windows1252;
}
