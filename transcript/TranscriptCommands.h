#pragma once

#include <QString>
#include <functional>
#include <optional>

class QTextDocument;

// The commands of the "&Text" menu over the transcript's document. The path comes from a chooser (the
// file dialog); when it returns nothing the user cancelled, and nothing happens. None asks for
// confirmation. Failures are thrown as Failure with the message for the user.
using PathChooser = std::function<std::optional<QString>()>;

// Replaces the whole text with the file's. The file is read first: one that fails leaves the text as it was.
void loadTranscript(QTextDocument &document, const PathChooser &choosePath);
void saveTranscript(const QTextDocument &document, const PathChooser &choosePath);
void clearTranscript(QTextDocument &document);
