#include "transcript/TranscriptStamp.h"

#include "core/FileToolkit.h"
#include "core/NonBlockingOpen.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Nothing waits for a pipe's writer: only a regular file is read.
bool checksumOf(int fd, QByteArray *checksum)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const auto add = [&](QByteArrayView piece) {
        hash.addData(piece);
        return true;
    };
    if (readPieces(fd, 64 * 1024, add) == ReadEnd::Failed)
        return false;
    *checksum = hash.result();
    return true;
}

qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

qint64 nowNs()
{
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

// FAT keeps modification times in steps of two seconds: a file rewritten within the step of its last
// change keeps its time. A stamp taken after that step cannot miss such a rewrite.
constexpr qint64 coarsestClockStepNs = 2'000'000'000;

bool isSettled(const TranscriptStamp &stamp)
{
    return stamp.takenNs - std::max(stamp.modifiedNs, stamp.statusChangedNs) > coarsestClockStepNs;
}

} // namespace

TranscriptStamp stampTranscriptFile(const QString &path)
{
    TranscriptStamp stamp;
    stamp.takenNs = nowNs();
    FileDescriptor file(openWithoutWaiting(QFile::encodeName(path), O_RDONLY));
    struct stat info;
    if (!file.isOpen() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return stamp;
    if (!checksumOf(file.get(), &stamp.checksum))
        return stamp;
    stamp.exists = true;
    stamp.size = qint64(info.st_size);
    stamp.modifiedNs = nanoseconds(info.st_mtim);
    stamp.statusChangedNs = nanoseconds(info.st_ctim);
    return stamp;
}

bool changedOnDisk(TranscriptStamp &stamp, const QString &path)
{
    struct stat info;
    const bool exists = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    if (exists != stamp.exists)
        return true;
    if (!exists)
        return false;
    if (qint64(info.st_size) != stamp.size)
        return true;
    if (nanoseconds(info.st_mtim) == stamp.modifiedNs && nanoseconds(info.st_ctim) == stamp.statusChangedNs
        && isSettled(stamp))
        return false;
    TranscriptStamp now = stampTranscriptFile(path);
    if (!now.exists || now.size != stamp.size || now.checksum != stamp.checksum)
        return true;
    stamp = std::move(now);
    return false;
}
