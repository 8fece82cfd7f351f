#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Paths of this machine's files as text that keeps every byte. Linux names files with bytes, which need
// not be UTF-8; Qt would turn each byte it cannot decode into U+FFFD and so lose the file. Here such a byte
// becomes the lone surrogate U+DC80 + (byte - 0x80), as Python's "surrogateescape" does (PEP 383), and
// goes back to the same byte on the way to the system. Only lone surrogates of that range count: one of a
// valid pair is part of a real character.

// The text of a path as the system gives it (argv, getcwd, readdir). Well-formed UTF-8 is decoded; every
// other byte is kept as its surrogate.
QString decodeLocalPath(const QByteArray &bytes);
// The bytes of a path for the system: UTF-8, with each kept byte restored. A lone surrogate of any other
// range, which no decoded path holds, becomes U+FFFD.
QByteArray encodeLocalPath(const QString &path);

// Whether the path holds bytes that are not UTF-8 (such a name cannot be kept in a UTF-8 text file).
bool holdsUndecodableBytes(const QString &path);
// The path for a message or a label: each byte that is not UTF-8 shown as U+FFFD.
QString displayLocalPath(const QString &path);

// The names of the regular files in a folder (links followed) that are not UTF-8, as kept text, sorted.
// Qt's own listings leave such names out.
QStringList undecodableFileNames(const QString &folder);

// The local path that a "file:" URL names (RFC 8089: "file:/path", "file:///path" or
// "file://localhost/path", percent-encoded bytes decoded), or nothing for any other URL, such as one of
// another host.
std::optional<QString> localPathOfFileUrl(const QString &url);

// What the system tells of a path, following symbolic links, read once at construction. The subset of
// QFileInfo that opening a file needs, on the path's bytes.
class LocalFileInfo {
public:
    explicit LocalFileInfo(const QString &path);

    // The path made absolute against the current folder, "." and ".." taken out as text.
    QString absoluteFilePath() const;
    // The part after the last "/", empty for a path that ends in one.
    QString fileName() const;

    bool exists() const { return m_exists; }
    bool isFile() const { return m_isFile; }
    bool isDir() const { return m_isDir; }
    bool isReadable() const { return m_isReadable; }
    qint64 size() const { return m_size; }

private:
    QString m_path;
    bool m_exists = false;
    bool m_isFile = false;
    bool m_isDir = false;
    bool m_isReadable = false;
    qint64 m_size = 0;
};
