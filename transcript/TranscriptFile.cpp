#include "transcript/TranscriptFile.h"

#include "core/Failure.h"
#include "core/SystemErrorText.h"
#include "transcript/TranscriptCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocument>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString fullPath(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

Failure cannotOpen(const QString &path, int errorNumber)
{
    return Failure(QStringLiteral("Datei %1 kann nicht geöffnet werden. %2")
                       .arg(fullPath(path), systemErrorText(errorNumber)));
}

Failure cannotCreate(const QString &path, int errorNumber)
{
    return Failure(QStringLiteral("Datei \"") + fullPath(path) + QStringLiteral("\" kann nicht erstellt werden. ")
                   + systemErrorText(errorNumber));
}

Failure overCapacity()
{
    return Failure(QStringLiteral("Text überschreitet Memo-Kapazität"));
}

// A file descriptor that is closed on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() { close(); }

    bool isOpen() const { return m_fd >= 0; }
    int get() const { return m_fd; }

    // Returns false with errno set when closing reports an error, such as a write that failed late.
    bool close()
    {
        if (m_fd < 0)
            return true;
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Opens without waiting for the other end of a named pipe, then reads and writes block as usual: a pipe
// that nobody writes into reads as empty, one that nobody reads from fails to open (ENXIO).
int openWithoutWaiting(const QByteArray &path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status != -1)
            ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    return fd;
}

// Writes all bytes; returns false with errno set on failure.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(qMin<qsizetype>(left, SSIZE_MAX)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

QByteArray directoryOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray fileNameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The file that an absolute path names once symbolic links are followed, existing or not: saving
// through a link replaces the file it points to and leaves the link alone.
QByteArray followSymbolicLinks(QByteArray path, const QString &shownPath)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path; // whatever is wrong with it shows when the file is created
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            throw cannotCreate(shownPath, errno);
        target.truncate(length);
        path = target.startsWith('/') ? target : directoryOf(path) + '/' + target;
    }
    throw cannotCreate(shownPath, ELOOP);
}

// Gives the new file the owner and permission bits of the file it replaces. Changing the owner is
// only possible for root; a user who cannot keeps the file as their own.
void takeOverOwnerAndMode(int fd, const struct stat &old, const QString &shownPath)
{
    struct stat current;
    if (::fstat(fd, &current) != 0)
        throw cannotCreate(shownPath, errno);
    if (current.st_uid != old.st_uid || current.st_gid != old.st_gid) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Not allowed: the saved file belongs to the user who saved it.
        }
    }
    // Set the mode only when it differs: some file systems refuse any change of mode.
    const mode_t mode = old.st_mode & 07777;
    if ((current.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0)
        throw cannotCreate(shownPath, errno);
}

// Durability of the rename; a failure here cannot be undone and the file is in place, so it is ignored.
void syncDirectory(const QByteArray &directory)
{
    FileDescriptor dir(::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.isOpen())
        ::fsync(dir.get());
}

// Writes a device or a named pipe directly: there is no file content to protect, and renaming over
// it would replace the device node by a plain file.
void writeInPlace(const QByteArray &target, const QByteArray &bytes, const QString &shownPath)
{
    FileDescriptor file(openWithoutWaiting(target, O_WRONLY | O_TRUNC));
    if (!file.isOpen() || !writeAll(file.get(), bytes) || !file.close())
        throw cannotCreate(shownPath, errno);
}

// Writes the bytes to a new file beside the target and renames it over the target only when every
// byte is on disk, so that a failure (a full disk, a quota) leaves the old file as it was.
void replaceSafely(const QByteArray &target, const struct stat *old, const QByteArray &bytes,
                   const QString &shownPath)
{
    const QByteArray prefix = directoryOf(target) + "/." + fileNameOf(target).left(64) + '.';
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = prefix + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        // Mode 0666 lets the umask and default ACLs decide, as for any newly created file.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 99))
            throw cannotCreate(shownPath, errno);
    }
    FileDescriptor file(fd);
    auto removeTemporary = qScopeGuard([&] { ::unlink(temporary.constData()); });

    if (old)
        takeOverOwnerAndMode(file.get(), *old, shownPath);
    if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0 || !file.close())
        throw cannotCreate(shownPath, errno);
    if (::rename(temporary.constData(), target.constData()) != 0)
        throw cannotCreate(shownPath, errno);
    removeTemporary.dismiss();
    syncDirectory(directoryOf(target));
}

} // namespace

QString readTranscript(const QString &path)
{
    FileDescriptor file(openWithoutWaiting(QFile::encodeName(path), O_RDONLY));
    if (!file.isOpen())
        throw cannotOpen(path, errno);
    struct stat info;
    if (::fstat(file.get(), &info) != 0)
        throw cannotOpen(path, errno);
    if (S_ISDIR(info.st_mode))
        throw cannotOpen(path, EISDIR);
    // Normalising line breaks only adds characters, so a larger file never fits.
    if (info.st_size > transcriptCapacity)
        throw overCapacity();

    // Read to the end rather than trusting the size, which is 0 for pipes and files under /proc, and
    // decode piece by piece: the file's bytes are never held in full beside the text.
    TranscriptDecoder decoder(info.st_size);
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t count = ::read(file.get(), piece.data(), size_t(piece.size()));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw cannotOpen(path, errno);
        }
        if (count == 0)
            break;
        decoder.add(QByteArrayView(piece.constData(), count));
        // Every byte gives at least one character, so this also bounds what is read.
        if (decoder.length() > transcriptCapacity)
            throw overCapacity();
    }
    file.close();
    return decoder.take();
}

namespace {

void writeTranscriptBytes(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        throw cannotCreate(path, ENOENT);
    const QByteArray target = followSymbolicLinks(QFile::encodeName(fullPath(path)), path);
    struct stat old;
    if (::stat(target.constData(), &old) != 0) {
        if (errno != ENOENT)
            throw cannotCreate(path, errno);
        replaceSafely(target, nullptr, bytes, path);
        return;
    }
    if (S_ISDIR(old.st_mode))
        throw cannotCreate(path, EISDIR);
    // A file the user may not write stays as it is, although its folder would allow replacing it.
    if (::access(target.constData(), W_OK) != 0)
        throw cannotCreate(path, errno);
    if (S_ISREG(old.st_mode))
        replaceSafely(target, &old, bytes, path);
    else
        writeInPlace(target, bytes, path);
}

Failure unencodable(const QString &path, QStringView text)
{
    return Failure(QStringLiteral("Datei \"%1\" wurde nicht gespeichert. %2")
                       .arg(fullPath(path), describeUnencodableCharacter(*findUnencodableCharacter(text))));
}

} // namespace

void writeTranscript(const QString &path, QStringView text)
{
    const std::optional<QByteArray> bytes = encodeTranscript(text);
    if (!bytes)
        throw unencodable(path, text);
    writeTranscriptBytes(path, *bytes);
}

void writeTranscript(const QString &path, const QTextDocument &document)
{
    // Paragraph by paragraph: the document's whole text as one string would be another copy of it.
    TranscriptEncoder encoder(document.characterCount());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            encoder.addLineBreak();
        if (!encoder.add(block.text()))
            throw unencodable(path, document.toRawText());
    }
    writeTranscriptBytes(path, encoder.take());
}
