#include "transcript/UnfinishedSave.h"

#include "core/Failure.h"
#include "core/FileToolkit.h"
#include "core/SystemErrorText.h"
#include "core/NonBlockingOpen.h"
#include "transcript/OldContentCopy.h"
#include "transcript/TranscriptFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace OldContentLayout;

const QString copyPrefix = QStringLiteral("ueberschreiben-");
const QString copySuffix = QStringLiteral(".alt");
const QString setAsideSuffix = QStringLiteral(".unvollstaendig");

// The old content of a file can be no larger than a transcript's file, and the path no longer than
// a path: a header that says otherwise is damaged.
constexpr quint64 largestContent = quint64(3) * transcriptCapacity;
constexpr quint64 longestPath = 64 * 1024;

// A copy as read back: whole only when its trailer proves every byte before it.
struct Copy {
    bool whole = false;
    Header header;
    QByteArray target;     // empty where the copy was cut before its end
    QByteArray oldContent; // as far as the copy holds it
    QByteArray newHashes;  // only in a whole copy
};

bool readFileBytes(const QByteArray &path, int flags, QByteArray &bytes, struct stat *info = nullptr)
{
    FileDescriptor file(openWithoutWaiting(path, flags | O_RDONLY));
    struct stat own;
    struct stat &opened = info ? *info : own;
    if (!file.isOpen() || ::fstat(file.get(), &opened) != 0)
        return false;
    if (!S_ISREG(opened.st_mode)) {
        errno = EINVAL;
        return false;
    }
    if (quint64(opened.st_size) > 2 * largestContent) {
        errno = EFBIG;
        return false;
    }
    return readAll(file.get(), bytes, qsizetype(2 * largestContent));
}

// A copy of an older program: the path, a NUL, the old bytes, and nothing that proves them whole.
Copy parseUnprovenCopy(const QByteArray &bytes)
{
    Copy copy;
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0) {
        copy.target = bytes.left(end);
        copy.oldContent = bytes.mid(end + 1);
    }
    return copy;
}

Copy parseCopy(const QByteArray &bytes)
{
    const std::optional<Header> header = decodeHeader(bytes);
    if (!header)
        return isCutHeader(bytes) ? Copy{} : parseUnprovenCopy(bytes);
    Copy copy;
    copy.header = *header;
    const quint64 size = quint64(bytes.size());
    const quint64 pathEnd = quint64(headerSize) + header->pathLength;
    if (header->pathLength > longestPath || header->oldLength > largestContent || header->newLength > largestContent
        || size < pathEnd)
        return copy;
    copy.target = bytes.mid(headerSize, qsizetype(header->pathLength));
    const quint64 oldEnd = pathEnd + std::min(header->oldLength, size - pathEnd);
    copy.oldContent = bytes.mid(qsizetype(pathEnd), qsizetype(oldEnd - pathEnd));
    const quint64 hashesLength = blockCount(header->newLength) * blockHashSize;
    if (size != pathEnd + header->oldLength + hashesLength + trailerSize)
        return copy;
    const qsizetype lengthBefore = bytes.size() - trailerSize;
    const QByteArray checksum = QCryptographicHash::hash(QByteArrayView(bytes).first(lengthBefore), checksumAlgorithm);
    copy.whole = isTrailerOf(QByteArrayView(bytes).sliced(lengthBefore), lengthBefore, checksum);
    if (copy.whole)
        copy.newHashes = bytes.mid(qsizetype(oldEnd), qsizetype(hashesLength));
    return copy;
}

// Whether the block of the file at `start` is what the save left there: the new content's block
// (perhaps followed by the old content, where the new one ends within the block and the file was not
// yet cut to its length), or the old content's.
bool isLeftBySave(QByteArrayView file, qsizetype start, const Copy &copy)
{
    const qsizetype end = qMin(start + blockSize, file.size());
    const qsizetype oldLength = copy.oldContent.size();
    const auto isOld = [&](qsizetype from) {
        return end <= oldLength && file.sliced(from, end - from) == QByteArrayView(copy.oldContent).sliced(from, end - from);
    };
    if (isOld(start))
        return true;
    const qsizetype newLength = qsizetype(copy.header.newLength);
    const qsizetype newEnd = qMin(start + blockSize, newLength);
    if (start >= newLength || newEnd > end)
        return false;
    const QByteArray expected = copy.newHashes.mid(start / blockSize * blockHashSize, blockHashSize);
    return blockHash(file.sliced(start, newEnd - start)) == expected && (newEnd == end || isOld(newEnd));
}

UnfinishedSave::File compare(const Copy &copy, const QByteArray &file, const struct stat &info)
{
    using File = UnfinishedSave::File;
    if (file == copy.oldContent)
        return File::Unchanged;
    if (quint64(file.size()) == copy.header.newLength && blockHashes(file) == copy.newHashes)
        return File::NewComplete;
    // Another file under the name, or one of a length the save could not have left, is someone else's.
    const qsizetype oldLength = copy.oldContent.size();
    const qsizetype newLength = qsizetype(copy.header.newLength);
    if (quint64(info.st_ino) != copy.header.inode || quint64(info.st_dev) != copy.header.device
        || file.size() < qMin(oldLength, newLength) || file.size() > qMax(oldLength, newLength))
        return File::ChangedSince;
    for (qsizetype start = 0; start < file.size(); start += blockSize) {
        if (!isLeftBySave(file, start, copy))
            return File::ChangedSince;
    }
    return File::LeftIncomplete;
}

// Where the old version goes so that the file is kept too: "text (alte Fassung).txt", numbered if taken.
QString besidePath(const QString &target)
{
    const QFileInfo file(target);
    const QString suffix = file.suffix().isEmpty() ? QString() : QLatin1Char('.') + file.suffix();
    for (int number = 1;; ++number) {
        const QString mark = number == 1 ? QStringLiteral(" (alte Fassung)")
                                         : QStringLiteral(" (alte Fassung %1)").arg(number);
        const QString path = file.absolutePath() + QLatin1Char('/') + file.completeBaseName() + mark + suffix;
        struct stat info;
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT)
            return path;
    }
}

void examineFile(const Copy &copy, UnfinishedSave &save)
{
    QByteArray file;
    struct stat info;
    if (!readFileBytes(copy.target, 0, file, &info)) {
        save.file = errno == ENOENT ? UnfinishedSave::File::Missing : UnfinishedSave::File::ChangedSince;
    } else if (copy.whole) {
        save.file = compare(copy, file, info);
    } else {
        // The save writes the file only once its copy is whole: an incomplete copy's file is untouched.
        save.useless = file.startsWith(copy.oldContent);
    }
    const bool overTheFile = save.file == UnfinishedSave::File::LeftIncomplete
        || save.file == UnfinishedSave::File::Missing || save.file == UnfinishedSave::File::Unchanged;
    save.restorePath = overTheFile ? save.target : besidePath(save.target);
}

// Whether the save that made a copy still runs: it holds an exclusive lock on it.
bool saveRuns(const QString &path)
{
    FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // A shared lock, so that two programs listing at once do not take each other for a running
    // save; LOCK_NB refuses with EWOULDBLOCK instead of waiting.
    return file.isOpen() && ::flock(file.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

std::optional<UnfinishedSave> examine(const QString &copyPath)
{
    QByteArray bytes;
    struct stat info;
    if (saveRuns(copyPath) || !readFileBytes(QFile::encodeName(copyPath), O_NOFOLLOW, bytes, &info)
        || info.st_uid != ::geteuid())
        return std::nullopt;
    const Copy copy = parseCopy(bytes);
    UnfinishedSave save;
    save.copyPath = copyPath;
    save.target = QFile::decodeName(copy.target);
    save.startedAt = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec);
    save.whole = copy.whole;
    if (copy.target.isEmpty()) {
        // Cut before its path was written, it holds no old byte; without a path it is no copy at all.
        save.useless = copy.oldContent.isEmpty();
        return save;
    }
    examineFile(copy, save);
    return save;
}

} // namespace

QList<UnfinishedSave> unfinishedSaves(const QString &folder)
{
    QList<UnfinishedSave> found;
    FileDescriptor folderFd;
    for (const QString &path : filesInOwnStateFolder(folder, copyPrefix, copySuffix, folderFd)) {
        if (std::optional<UnfinishedSave> save = examine(path))
            found.append(*save);
    }
    std::sort(found.begin(), found.end(),
              [](const UnfinishedSave &a, const UnfinishedSave &b) { return a.startedAt < b.startedAt; });
    return found;
}

void restoreOldVersion(const UnfinishedSave &save)
{
    QByteArray bytes;
    if (!readFileBytes(QFile::encodeName(save.copyPath), O_NOFOLLOW, bytes))
        throw Failure(QStringLiteral("Der frühere Inhalt von \"%1\" in \"%2\" kann nicht gelesen werden. %3")
                          .arg(save.target, save.copyPath, systemErrorText(errno)));
    const Copy copy = parseCopy(bytes);
    if (!copy.whole)
        throw Failure(QStringLiteral("Die Sicherung \"%1\" des früheren Inhalts von \"%2\" ist unvollständig und "
                                     "wird nicht zurückgeschrieben")
                          .arg(save.copyPath, save.target));
    writeTranscriptBytes(save.restorePath, copy.oldContent);
    discardUnfinishedSave(save);
}

bool discardUnfinishedSave(const UnfinishedSave &save)
{
    // A copy that is already gone counts as discarded.
    return ::unlink(QFile::encodeName(save.copyPath).constData()) == 0 || errno == ENOENT;
}

QString setAsideUnfinishedSave(const UnfinishedSave &save)
{
    const QString aside = save.copyPath + setAsideSuffix;
    if (::renameat2(AT_FDCWD, QFile::encodeName(save.copyPath).constData(), AT_FDCWD,
                    QFile::encodeName(aside).constData(), RENAME_NOREPLACE)
        != 0)
        return save.copyPath;
    return aside;
}
