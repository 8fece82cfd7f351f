#pragma once

#include <QString>
#include <QTextCursor>

class QTextDocument;

// Search and replace over the transcript: plain text, case folded unless asked, whole words by the letters
// and digits of any script (so "Straße" is not found in "Straßenbahn").
struct SearchOptions {
    bool matchCase = false;
    bool wholeWords = false;
};

// The next match after the cursor's selection (before it, backwards), round past the document's end or
// start; a null cursor when there is none. The cursor is one of the document's.
QTextCursor findMatch(const QTextDocument &document, const QString &pattern, const QTextCursor &from,
                      SearchOptions options, bool backward);

// Whether the selection is a match of the pattern: what "Ersetzen" replaces.
bool isMatch(const QTextCursor &selection, const QString &pattern, SearchOptions options);

// Replaces every match as one step of the undo history; the number replaced.
int replaceAll(QTextDocument &document, const QString &pattern, const QString &replacement, SearchOptions options);
