/*
 * Wraps descriptors and the read, write and fsync calls, and builds on them a file that takes its
 * target's name in one step. The order is create(), writing through fd(), an fsync by the caller,
 * then replaceTarget(). m_named tells whether this file holds the temporary name: create() or
 * replaceTarget() sets it, the rename clears it, and the destructor unlinks the name while it is
 * set.
 */
#include "core/FileToolkit.h"

#include <cerrno>
#include <climits>
#include <unistd.h>
#include <utility>

void FileDescriptor::reset(int fd)
{
    close();
    m_fd = fd;
}

int FileDescriptor::release()
{
    return std::exchange(m_fd, -1);
}

bool FileDescriptor::close()
{
    if (m_fd < 0)
        return true;
    // m_fd is -1 before the result is known, so a failed close is not repeated: Linux frees the
    // number even then, and another thread may have got it.
    return ::close(std::exchange(m_fd, -1)) == 0;
}

bool writeAll(int fd, QByteArrayView bytes, qsizetype *written)
{
    const char *data = bytes.data();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, data + done, size_t(qMin<qsizetype>(bytes.size() - done, SSIZE_MAX)));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        done += count;
    }
    if (written)
        *written = done;
    return done == bytes.size();
}

ReadEnd readPieces(int fd, qsizetype pieceSize, const std::function<bool(QByteArrayView piece)> &take)
{
    // One buffer serves every piece, so the view handed to `take` holds only during that call.
    QByteArray piece(pieceSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t count = ::read(fd, piece.data(), size_t(piece.size()));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return ReadEnd::Failed;
        }
        if (count == 0)
            return ReadEnd::FileEnd;
        if (!take(QByteArrayView(piece.constData(), count)))
            return ReadEnd::Stopped;
    }
}

bool readAll(int fd, QByteArray &bytes, qsizetype limit)
{
    return readPieces(fd, 64 * 1024, [&](QByteArrayView piece) {
               bytes.append(piece);
               // Checked after appending, so `bytes` can pass the limit by a piece: with a limit
               // of 100, a file of 5000 bytes may be held whole, and the result is still true.
               return bytes.size() <= limit;
           })
           != ReadEnd::Failed;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

void syncFolder(int folderFd)
{
    ::fsync(folderFd);
}

void syncFolder(int baseFd, const QByteArray &folder)
{
    FileDescriptor opened(::openat(baseFd, folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.isOpen())
        syncFolder(opened.get());
}

ReplacementFile::ReplacementFile(int baseFd, QByteArray target, QByteArray temporaryName, StepObserver stepDone)
    : m_baseFd(baseFd), m_target(std::move(target)), m_temporaryName(std::move(temporaryName)),
      m_stepDone(std::move(stepDone))
{
}

ReplacementFile::~ReplacementFile()
{
    m_file.close();
    if (m_named)
        ::unlinkat(m_baseFd, m_temporaryName.constData(), 0);
}

bool ReplacementFile::create(mode_t mode)
{
    m_file.reset(::openat(m_baseFd, folderOf(m_target).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (m_file.isOpen())
        return true;
    // These errors tell of a file system or kernel without unnamed files, so a named one is tried.
    // After others, such as a missing right, the call gives up.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
    // A leftover under the temporary name costs the first attempt, and the second creates the
    // file. O_EXCL keeps an existing file from being opened and written.
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_file.reset(::openat(m_baseFd, m_temporaryName.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (m_file.isOpen()) {
            m_named = true;
            return true;
        }
        if (errno != EEXIST || !removeLeftover())
            return false;
    }
    return false;
}

bool ReplacementFile::replaceTarget(bool targetExists)
{
    if (!m_named) {
        // A new file takes its name at once; an existing one goes by the temporary name, as no call
        // replaces a name by an unnamed file.
        if (!targetExists && link(m_target))
            return finish();
        // EEXIST means that the target has appeared since the caller looked; it is then replaced
        // through the temporary name.
        if (!targetExists && errno != EEXIST)
            return false;
        if (!link(m_temporaryName)) {
            if (errno != EEXIST || !removeLeftover() || !link(m_temporaryName))
                return false;
        }
        m_named = true;
        stepDone("linked");
    }
    if (::renameat(m_baseFd, m_temporaryName.constData(), m_baseFd, m_target.constData()) != 0)
        return false;
    // The temporary name is free again; with m_named still set, the destructor would unlink
    // whatever had taken it since.
    m_named = false;
    stepDone("renamed");
    return finish();
}

bool ReplacementFile::link(const QByteArray &name)
{
    // The file has no path of its own, so the link is made by following its entry in /proc.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_file.get());
    if (::linkat(AT_FDCWD, self.constData(), m_baseFd, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    // Without /proc: the direct form, which needs a capability on older kernels.
    return ::linkat(m_file.get(), "", m_baseFd, name.constData(), AT_EMPTY_PATH) == 0;
}

// What an interrupted save of the same file left.
bool ReplacementFile::removeLeftover()
{
    return ::unlinkat(m_baseFd, m_temporaryName.constData(), 0) == 0 || errno == ENOENT;
}

bool ReplacementFile::finish()
{
    m_file.close(); // synced before: nothing is lost on close
    syncFolder(m_baseFd, folderOf(m_target));
    stepDone("folder synced");
    return true;
}

void ReplacementFile::stepDone(const char *step) const
{
    if (m_stepDone)
        m_stepDone(step);
}
