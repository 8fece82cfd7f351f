/*
 * Preserves the old bytes of a file while it is overwritten and finds them again after a save that
 * never finished. The constructor writes target path, NUL and old bytes to a new file in the state
 * folder and keeps it locked; remove() deletes it after the write. unfinishedSaves() tries that
 * lock to tell a running save from an abandoned one, and its entries lead oldVersion() and
 * discardUnfinishedSave() to the copy.
 */
#include "transcript/UnfinishedSave.h"

#include "core/Failure.h"
#include "core/SystemErrorText.h"
#include "transcript/TranscriptFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString copyPrefix = QStringLiteral("ueberschreiben-");
const QString copySuffix = QStringLiteral(".alt");

// A copy holds the target's path, a NUL (which no path contains), then the old bytes.
constexpr char separator = '\0';

// Reads a copy: its target and its old bytes. False with errno set.
bool readCopy(const QString &path, QByteArray *target, QByteArray *content)
{
    FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    QByteArray bytes;
    if (!file.isOpen() || !readAll(file.get(), bytes))
        return false;
    // The first NUL ends the path, so later ones in the old content do no harm: in "/a/b.txt",
    // NUL, "old" it is at 8 and the content starts at 9.
    const qsizetype end = bytes.indexOf(separator);
    if (end < 0) {
        // oldVersion() puts errno into its message, so a missing separator needs a value too.
        errno = EINVAL;
        return false;
    }
    *target = bytes.left(end);
    if (content)
        *content = bytes.mid(end + 1);
    return true;
}

// Whether the save that made a copy still runs: it holds an exclusive lock on it.
bool saveRuns(const QString &path)
{
    FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // A shared lock, so that two programs listing at once do not take each other for a running
    // save; LOCK_NB refuses with EWOULDBLOCK instead of waiting.
    return file.isOpen() && ::flock(file.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

} // namespace

OldContentCopy::OldContentCopy(const QByteArray &target, qint64 size, const QString &folder)
{
    // No longer than a transcript can be: anything larger was never loaded as one.
    if (size > 3 * transcriptCapacity || !makeStateFolders(folder))
        return;
    QString why;
    m_folder.reset(openOwnStateFolder(folder, true, &why));
    FileDescriptor old(::open(target.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    QByteArray bytes = target + separator;
    if (!m_folder.isOpen() || !old.isOpen() || !readAll(old.get(), bytes))
        return;
    m_name = QFile::encodeName(copyPrefix + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
                               + QString::number(QRandomGenerator::system()->generate64() & 0xffffffffffff, 36)
                               + copySuffix);
    FileDescriptor file(::openat(m_folder.get(), m_name.constData(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isOpen())
        return;
    // Locked before the first byte is written: a listing that comes before the lock finds an empty
    // file, which readCopy() rejects for want of a separator.
    if (::flock(file.get(), LOCK_EX) != 0 || ::fchmod(file.get(), 0600) != 0 || !writeAll(file.get(), bytes)
        || ::fsync(file.get()) != 0) {
        ::unlinkat(m_folder.get(), m_name.constData(), 0);
        return;
    }
    // Syncing the file does not cover its name in the folder, which needs a sync of its own.
    syncFolder(m_folder.get());
    // exists() is true only from here on. The descriptor carries the lock, which the kernel drops
    // however the program ends.
    m_file.reset(file.release());
}

void OldContentCopy::remove()
{
    // Nothing to do without a copy or on a second call. Otherwise the name goes before the lock
    // does, or a listing in between could report a finished save.
    if (!m_file.isOpen())
        return;
    ::unlinkat(m_folder.get(), m_name.constData(), 0);
    syncFolder(m_folder.get());
    m_file.close();
}

QList<UnfinishedSave> unfinishedSaves(const QString &folder)
{
    QList<UnfinishedSave> found;
    FileDescriptor folderFd;
    for (const QString &path : filesInOwnStateFolder(folder, copyPrefix, copySuffix, folderFd)) {
        UnfinishedSave save;
        save.copyPath = path;
        QByteArray target;
        struct stat info;
        if (saveRuns(save.copyPath) || !readCopy(save.copyPath, &target, nullptr)
            || ::stat(QFile::encodeName(save.copyPath).constData(), &info) != 0 || info.st_uid != ::geteuid())
            continue;
        save.target = QFile::decodeName(target);
        save.startedAt = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec);
        found.append(save);
    }
    std::sort(found.begin(), found.end(),
              [](const UnfinishedSave &a, const UnfinishedSave &b) { return a.startedAt < b.startedAt; });
    return found;
}

DecodedTranscript oldVersion(const UnfinishedSave &save)
{
    QByteArray target;
    QByteArray content;
    if (!readCopy(save.copyPath, &target, &content))
        throw Failure(QStringLiteral("Der frühere Inhalt von \"%1\" in \"%2\" kann nicht gelesen werden. %3")
                          .arg(save.target, save.copyPath, systemErrorText(errno)));
    return decodeTranscript(content);
}

bool discardUnfinishedSave(const UnfinishedSave &save)
{
    // A copy that is already gone counts as discarded.
    return ::unlink(QFile::encodeName(save.copyPath).constData()) == 0 || errno == ENOENT;
}
