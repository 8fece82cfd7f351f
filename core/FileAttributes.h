#pragma once

#include <QByteArray>

#include <sys/stat.h>

// Gives a new file what the file it replaces has besides its content: its group, its permission bits
// (set-ID and sticky bits among them), its ACL and its extended attributes. The owner is not changed:
// it is the caller, as the old file's must be. The old file is `oldName` in the folder `folderFd`, as
// `oldInfo` saw it; a file swapped for it meanwhile gives nothing. ACLs the new file got from its
// folder's default ACL and the old file lacks go. False when any of it cannot be kept (no right to
// set it, a file system that lacks it, an old file that cannot be opened).
bool takeOverAttributes(int fd, int folderFd, const QByteArray &oldName, const struct stat &oldInfo);
