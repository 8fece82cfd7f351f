#pragma once

#include <QByteArrayView>

#include <sys/stat.h>

#include "core/FileToolkit.h"

// The mechanics of writing new content over an open regular file, which keeps its inode, owner, links
// and attributes: its room reserved before anything is written, then the bytes, the cut to their
// length and the sync. Whether to write in place, and what is kept meanwhile, the caller decides.

// Reserves the room for `size` bytes in the file described by `info`, so that a full disk, a quota
// or the file size limit refuses before a byte changes: 0, or the error number (the file is then as
// it was). A file system that cannot reserve is not a reason to refuse.
int reserveRoom(int fd, const struct stat &info, qsizetype size);

// Gives back the blocks reserved beyond the end; the content is untouched either way. The truncation
// counts as a change of the file, so its time goes back to what it was.
void giveBackReserved(int fd, const struct stat &info);

struct OverwriteOutcome {
    enum Kind {
        Done,
        Untouched, // not a byte written
        Damaged, // part old, part new, or not known to be on disk
    };
    Kind kind = Done;
    int errorNumber = 0;
};

// Writes the bytes at the file's position (its start, just opened), cuts it to their end, syncs and
// closes it. Reports "written", "truncated" and "synced" through `stepDone`.
OverwriteOutcome overwrite(FileDescriptor &file, QByteArrayView bytes, const ReplacementFile::StepObserver &stepDone);
