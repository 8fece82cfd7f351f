#include "transcript/TranscriptStamp.h"

#include "core/FileToolkit.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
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

} // namespace

TranscriptStamp stampTranscriptFile(const QString &path)
{
    TranscriptStamp stamp;
    FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info;
    if (!file.isOpen() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return stamp;
    if (!checksumOf(file.get(), &stamp.checksum))
        return stamp;
    stamp.exists = true;
    stamp.size = qint64(info.st_size);
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

bool changedOnDisk(const TranscriptStamp &stamp, const QString &path)
{
    struct stat info;
    const bool exists = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    if (exists != stamp.exists)
        return true;
    if (!exists)
        return false;
    if (qint64(info.st_size) != stamp.size)
        return true;
    const TranscriptStamp now = stampTranscriptFile(path);
    return !now.exists || now.size != stamp.size || now.checksum != stamp.checksum;
}
