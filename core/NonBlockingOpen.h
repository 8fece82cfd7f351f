#pragma once

#include <QByteArray>

#include <sys/types.h>

// Opens without waiting for the other end of a named pipe or for a device (O_NONBLOCK), never as a
// controlling terminal, closed on exec: only once the open file has shown to be a regular one does
// anything read or write it, after clearNonBlocking(). Names are relative to folderFd (AT_FDCWD for
// paths); -1 with errno set on failure.
int openWithoutWaiting(int folderFd, const QByteArray &name, int flags, mode_t mode = 0);
int openWithoutWaiting(const QByteArray &path, int flags, mode_t mode = 0);

// Reads and writes on the descriptor wait again, as for any regular file.
void clearNonBlocking(int fd);
