#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "transcript/SaveTarget.h"
#include "transcript/TranscriptCodec.h"

class QTextDocument;

// Saving the transcript's document. The path comes from a chooser (the file dialog); when it returns
// nothing the user cancelled, and nothing happens. A save leaves the document unmodified, so that it
// counts as unsaved again only once the user changes it. The encoding is the transcript's: a loaded
// file's is kept for saving it back. Whatever replaces the whole text (a load, a draft, a rescued text,
// emptying) goes in pieces as one step of the undo history (GradualLoad). Failures are thrown as Failure
// with the message for the user.
using PathChooser = std::function<std::optional<QString>()>;

// Whether the text was written; false when the user cancelled.
bool saveTranscript(QTextDocument &document, TranscriptEncoding encoding, const PathChooser &choosePath);

// What the user agrees to before a save: answered by the window's questions.
struct SaveConsent {
    // Whether an existing file may be replaced; asked only where SaveTarget::asksBeforeReplacing().
    std::function<bool(const QString &path, const SaveTarget &target)> mayReplace;
    // Whether a text with a character Windows-1252 lacks may be saved as UTF-8; false saves nothing.
    std::function<bool(const UnencodableCharacter &character)> maySaveAsUtf8;
};

// saveTranscript() that asks first: before it replaces a file other than the transcript (transcriptPath,
// the file loaded or last saved, empty for a new text) or one that is no text, and before it turns a
// text into UTF-8. Once saved, encoding and transcriptPath are the saved file's.
bool saveTranscript(QTextDocument &document, TranscriptEncoding &encoding, QString &transcriptPath,
                    const PathChooser &choosePath, const SaveConsent &consent);
