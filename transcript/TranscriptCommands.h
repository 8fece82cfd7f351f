#pragma once

#include <QString>
#include <functional>
#include <optional>

class QTextDocument;

// The commands of the "&Text" menu over the transcript's document. The path comes from a chooser (the
// file dialog); when it returns nothing the user cancelled, and nothing happens. None asks for
// confirmation: loading and clearing can be undone instead, each as one step. Each leaves the document
// unmodified, so that it counts as unsaved again only once the user changes it. Failures are thrown as
// Failure with the message for the user.
using PathChooser = std::function<std::optional<QString>()>;

// Replaces the whole text with the file's. The file is read first: one that fails leaves the text as it was.
void loadTranscript(QTextDocument &document, const QString &path);
void loadTranscript(QTextDocument &document, const PathChooser &choosePath);
// Whether the text was written; false when the user cancelled.
bool saveTranscript(QTextDocument &document, const PathChooser &choosePath);
void clearTranscript(QTextDocument &document);
