/*
 * Fills a stamp from one stat call, which follows symbolic links to their target.
 */
#include "playback/FileStamp.h"

#include "core/LocalPath.h"

#include <sys/stat.h>

FileStamp FileStamp::of(const QString &path)
{
    struct stat info {};
    if (::stat(encodeLocalPath(path).constData(), &info) != 0)
        return {};
    // Whole seconds are scaled to nanoseconds first: 2 s and 5 ns give 2000000005.
    return {true, qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}
