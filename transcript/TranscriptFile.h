#pragma once

#include "transcript/TranscriptCodec.h"

#include <QByteArray>
#include <QString>
#include <optional>

class QTextDocument;

// The most characters a loaded transcript may have, counting each line break as CR LF (two), which
// is the size of the file after line-break normalisation. A transcript of this size (64 Mi
// characters, far beyond a day of typing) loads into the text area within seconds and types as
// fast as a short one.
constexpr qsizetype transcriptCapacity = qsizetype(64) * 1024 * 1024;

// The text of a transcript file for the text area's setPlainText(), line breaks as CR LF, and the
// encoding it was stored in (see TranscriptCodec.h), for saving it back the same way.
// Only regular files are read: a named pipe, socket or device is refused before it is opened for
// reading, so that nothing waits for a writer.
// Throws Failure: "Datei %s kann nicht geöffnet werden. %s" when the file cannot be opened or read,
// "„…“ ist keine gewöhnliche Datei" for a pipe, socket or device, "Text überschreitet
// Memo-Kapazität" when its text exceeds transcriptCapacity, "Datei "<path>" kann nicht geladen
// werden. Sie ist offenbar in UTF-16 ohne Byte-Order-Mark gespeichert…" for UTF-16 without its mark,
// "… „…“ ist eine Audiodatei, kein Text" (ContentKindName.h) for a file whose content is plainly no text
// (a recording, a picture, a document), whatever its name, and as requireLayableLines() (LineLength.h)
// for a line too long for the text area.
DecodedTranscript readTranscript(const QString &path);

// The bytes of a file that is read whole (a machine draft), with the checks of readTranscript(): only
// a regular file, opened without waiting. Nothing when it holds more than `limit` bytes. Throws Failure
// as readTranscript() does when the file cannot be opened or read or is no regular file.
std::optional<QByteArray> readSmallFile(const QString &path, qsizetype limit);

// Saves a text (as the text area's document()->toRawText() gives it) as a transcript file in the
// given encoding; a new text is saved as Windows-1252.
//
// A file that can be replaced without changing it otherwise (a regular file with a single link,
// owned by the saver, in a folder the saver may write, whose group, permissions, ACL and extended
// attributes the new file can take over) is replaced: the text goes into a new unnamed file beside
// it, which takes the old name only once every byte is on disk, so a failure or a kill at any
// moment leaves the old file or the new one, and nothing else. Any other file is written in place,
// as the trusted editors do, so that it keeps its owner, links and attributes: the room for the
// text is reserved first, so a full disk or quota refuses the save with the file unchanged, and the
// old content waits in the state folder until the new one is on disk (see OldContentCopy.h); where
// that copy cannot be made, the save is refused with the reason and the file unchanged. A file
// marked append-only or immutable is refused with that reason. A symbolic link of the saver's own
// (or root's) is followed and written through in place; one of another account in a folder that
// others may write is refused, naming where it points. Pipes, sockets and devices are refused
// before they are opened for writing. Every step works relative to the file's folder, so that any
// valid path, however long, can be saved.
//
// Throws Failure, having changed no file: for a character the encoding lacks, for a file that is
// no regular file, for a refused link, or with "Datei "<path>" kann nicht erstellt werden. <why>".
// Only a write in place that fails after reserving its room (an I/O error) leaves the file
// damaged, and the message says so.
void writeTranscript(const QString &path, QStringView text,
                     TranscriptEncoding encoding = TranscriptEncoding::Windows1252);

// Saves bytes exactly as they are, as writeTranscript() saves a text's.
void writeTranscriptBytes(const QString &path, const QByteArray &bytes);

// Saves the text of the text area's document, as writeTranscript() with its raw text does. The raw
// text keeps no-break spaces, which the plain-text view would turn into spaces.
void writeTranscript(const QString &path, const QTextDocument &document,
                     TranscriptEncoding encoding = TranscriptEncoding::Windows1252);

// For tests that interrupt a save: called with the name of each step of a save once it is done
// ("temporary created", "written", "linked", ... see TranscriptFile.cpp). Null by default.
using TranscriptSaveStepObserver = void (*)(const char *step);
void setTranscriptSaveStepObserver(TranscriptSaveStepObserver observer);

// Whether a file name is a transcript's (".txt", in any case) rather than a recording's, where a file
// arrives without a dialog to say which: on the command line, by drag and drop.
bool isTranscriptFileName(const QString &path);
