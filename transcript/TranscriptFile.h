#pragma once

#include <QString>

class QTextDocument;

// The most characters a loaded transcript may have, counting each line break as CR LF (two), which
// is the size of the file after line-break normalisation. A transcript of this size (64 Mi
// characters, far beyond a day of typing) loads into the text area within seconds and types as
// fast as a short one.
constexpr qsizetype transcriptCapacity = qsizetype(64) * 1024 * 1024;

// The text of a transcript file for the text area's setPlainText(), line breaks as CR LF.
// Throws Failure: "Datei %s kann nicht geöffnet werden. %s" when the file cannot be opened or read,
// "Text überschreitet Memo-Kapazität" when its text exceeds transcriptCapacity.
QString readTranscript(const QString &path);

// Saves a text (as the text area's document()->toRawText() gives it) as a transcript file. The file is replaced only
// once the new content is completely on disk; until then, and after any failure, the old file stays
// as it was. An existing file keeps its permission bits, and a symbolic link keeps pointing to the
// file it names, which receives the text. Throws Failure, having changed no file: for a character
// that Windows-1252 lacks, or with "Datei "<path>" kann nicht erstellt werden. <system text>".
void writeTranscript(const QString &path, QStringView text);

// Saves the text of the text area's document, as writeTranscript() with its raw text does. The raw
// text keeps no-break spaces, which the plain-text view would turn into spaces.
void writeTranscript(const QString &path, const QTextDocument &document);
