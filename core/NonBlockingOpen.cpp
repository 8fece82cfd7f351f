/*
 * Both opens end in one openat() call, the path form passing AT_FDCWD; clearNonBlocking() later
 * drops O_NONBLOCK and keeps the other status flags.
 */
#include "core/NonBlockingOpen.h"

#include <fcntl.h>

int openWithoutWaiting(int folderFd, const QByteArray &name, int flags, mode_t mode)
{
    return ::openat(folderFd, name.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
}

int openWithoutWaiting(const QByteArray &path, int flags, mode_t mode)
{
    return openWithoutWaiting(AT_FDCWD, path, flags, mode);
}

void clearNonBlocking(int fd)
{
    const int status = ::fcntl(fd, F_GETFL);
    // -1 means failure; masked and written back it would ask for nearly every flag.
    if (status != -1)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
}
