#pragma once

#include <QString>
#include <QtGlobal>

// What tells one state of a file from another without reading it: where it lives, its size and when it
// was last written.
struct FileStamp {
    bool exists = false;
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp &) const = default;

    // The file at path (as core/LocalPath.h keeps it) as it is now; a file that cannot be looked at does not
    // exist. May wait as long as the file system does: call it on a thread of its own.
    static FileStamp of(const QString &path);
};
