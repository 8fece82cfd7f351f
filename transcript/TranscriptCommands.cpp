/*
 * Runs a save in a fixed order: path, consent, write, and only then the caller's state, so a
 * refusal or a thrown Failure leaves modified flag, encoding and path as they were.
 */
#include "transcript/TranscriptCommands.h"

#include <QTextDocument>

#include "transcript/TranscriptFile.h"

bool saveTranscript(QTextDocument &document, TranscriptEncoding encoding, const PathChooser &choosePath)
{
    const std::optional<QString> path = choosePath();
    if (!path)
        return false;
    writeTranscript(*path, document, encoding);
    document.setModified(false);
    return true;
}

bool saveTranscript(QTextDocument &document, TranscriptEncoding &encoding, QString &transcriptPath,
                    const PathChooser &choosePath, const SaveConsent &consent)
{
    const std::optional<QString> path = choosePath();
    if (!path)
        return false;
    if (const SaveTarget target = inspectSaveTarget(*path, transcriptPath);
        target.asksBeforeReplacing() && !consent.mayReplace(*path, target))
        return false;
    // A local copy, because the write can still throw after the user has agreed to UTF-8.
    TranscriptEncoding savedAs = encoding;
    if (encoding == TranscriptEncoding::Windows1252) {
        // A euro sign passes without a question; a Greek omega asks, and consent turns the whole
        // text into UTF-8.
        if (const std::optional<UnencodableCharacter> character = findUnencodableCharacter(document.toRawText())) {
            if (!consent.maySaveAsUtf8(*character))
                return false;
            savedAs = TranscriptEncoding::Utf8;
        }
    }
    writeTranscript(*path, document, savedAs);
    document.setModified(false);
    encoding = savedAs;
    transcriptPath = *path;
    return true;
}
