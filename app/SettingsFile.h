#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The settings file itself, read and replaced without ever following a link: only a regular file of the
// user's own, in a folder of the user's own, is read or written. Another account could have put a link
// in its place, and writing through it would take that account's file over.

// What reading found: the bytes, or why the file is not used. A missing file is no problem: no bytes.
struct SettingsFileContent {
    QByteArray bytes;
    QString unusableBecause; // German, the end of a sentence; empty when the bytes can be used
};

// The largest file taken for the program's own (it writes far less): a larger one is not read at all.
constexpr qint64 largestSettingsFile = 1024 * 1024;

// Reads the file at path: refused without reading it when it is a link, no regular file, another
// user's, or larger than largestSettingsFile; refused after reading when it holds a NUL byte or is not
// UTF-8. Never waits for a writer (a pipe in its place is not opened).
SettingsFileContent readSettingsFile(const QString &path);

// Replaces the file at path with bytes, 0600 from the first byte on: a new file beside it, synced, then
// renamed over the name, which is never followed. Creates a missing folder with 0700. Returns why the
// file was not written (German, the end of a sentence), or nothing when it was.
std::optional<QString> writeSettingsFile(const QString &path, const QByteArray &bytes);
