#include "transcript/TranscriptFile.h"

#include "core/Failure.h"
#include "core/SystemErrorText.h"
#include "transcript/TranscriptCodec.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

TranscriptSaveStepObserver stepObserver = nullptr;

void stepDone(const char *step)
{
    if (stepObserver)
        stepObserver(step);
}

QString fullPath(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

Failure cannotOpen(const QString &path, int errorNumber)
{
    return Failure(QStringLiteral("Datei %1 kann nicht geöffnet werden. %2")
                       .arg(fullPath(path), systemErrorText(errorNumber)));
}

Failure cannotCreate(const QString &path, const QString &why)
{
    return Failure(QStringLiteral("Datei \"") + fullPath(path) + QStringLiteral("\" kann nicht erstellt werden. ")
                   + why);
}

Failure cannotCreate(const QString &path, int errorNumber)
{
    return cannotCreate(path, systemErrorText(errorNumber));
}

// The folder, not the file, is what the user may not write or search: say so, rather than the bare
// "Keine Berechtigung" that reads as if the file were protected.
Failure folderRefuses(const QString &path, const QByteArray &folder, int errorNumber)
{
    if (errorNumber != EACCES && errorNumber != EPERM)
        return cannotCreate(path, errorNumber);
    return cannotCreate(path, QStringLiteral("Keine Berechtigung, im Ordner \"%1\" eine Datei anzulegen")
                                  .arg(QFile::decodeName(folder)));
}

Failure folderUnreachable(const QString &path, int errorNumber)
{
    if (errorNumber != EACCES)
        return cannotCreate(path, errorNumber);
    return cannotCreate(path, QStringLiteral("Keine Berechtigung für den Ordner \"%1\" oder einen Ordner darüber")
                                  .arg(QFileInfo(fullPath(path)).absolutePath()));
}

Failure damaged(const QString &path, int errorNumber)
{
    return Failure(QStringLiteral("Datei \"%1\" wurde nur zum Teil geschrieben und ist jetzt unvollständig. %2")
                       .arg(fullPath(path), systemErrorText(errorNumber)));
}

Failure notRegular(const QString &path, mode_t mode)
{
    const QString kind = S_ISFIFO(mode) ? QStringLiteral("eine benannte Pipe")
        : S_ISSOCK(mode)                ? QStringLiteral("ein Socket")
        : S_ISCHR(mode) || S_ISBLK(mode) ? QStringLiteral("ein Gerät")
                                         : QStringLiteral("ein besonderer Eintrag");
    return Failure(QStringLiteral("\"%1\" (%2) ist keine gewöhnliche Datei").arg(fullPath(path), kind));
}

Failure foreignLink(const QString &path)
{
    return Failure(QStringLiteral("Datei \"%1\" wurde nicht gespeichert. Der symbolische Verweis \"%1\" gehört "
                                  "einem anderen Benutzer und liegt in einem Ordner, in den alle schreiben dürfen")
                       .arg(fullPath(path)));
}

Failure overCapacity()
{
    return Failure(QStringLiteral("Text überschreitet Memo-Kapazität"));
}

// A folder is refused with the message of reading or writing one; anything else but a regular file
// with "ist keine gewöhnliche Datei".
void requireRegularFile(const struct stat &info, const std::function<Failure(int)> &asFolder, const QString &path)
{
    if (S_ISDIR(info.st_mode))
        throw asFolder(EISDIR);
    if (!S_ISREG(info.st_mode))
        throw notRegular(path, info.st_mode);
}

// A file descriptor that is closed on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() { close(); }

    bool isOpen() const { return m_fd >= 0; }
    int get() const { return m_fd; }
    void reset(int fd)
    {
        close();
        m_fd = fd;
    }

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

// Writes all bytes from the given offset on; returns false with errno set on failure, and with the
// number of bytes that did get written.
bool writeAll(int fd, const QByteArray &bytes, qsizetype *written = nullptr)
{
    const char *data = bytes.constData();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::pwrite(fd, data + done, size_t(qMin<qsizetype>(bytes.size() - done, SSIZE_MAX)),
                                       off_t(done));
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

QByteArray directoryOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray fileNameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// No room for a second copy of the file: writing in place may still fit.
bool isOutOfRoom(int errorNumber)
{
    return errorNumber == ENOSPC || errorNumber == EDQUOT;
}

// Durability of the rename; a failure here cannot be undone and the file is in place, so it is ignored.
void syncDirectory(const QByteArray &directory)
{
    FileDescriptor dir(::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.isOpen())
        ::fsync(dir.get());
}

// The names of a file's extended attributes (ACLs among them, as system.posix_acl_access). Empty
// where the file system has none. False with errno set when they cannot be read.
bool listAttributes(const std::function<ssize_t(char *, size_t)> &list, QList<QByteArray> *names)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        QByteArray buffer(size, Qt::Uninitialized);
        const ssize_t got = list(buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == ERANGE)
            continue; // grew meanwhile
        if (got < 0)
            return false;
        buffer.truncate(got);
        for (const QByteArray &name : buffer.split('\0')) {
            if (!name.isEmpty())
                names->append(name);
        }
        return true;
    }
    errno = ERANGE;
    return false;
}

std::optional<QByteArray> attributeValue(const std::function<ssize_t(const char *, void *, size_t)> &get,
                                         const QByteArray &name)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = get(name.constData(), nullptr, 0);
        if (size < 0)
            return std::nullopt;
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t got = get(name.constData(), value.data(), size_t(value.size()));
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return std::nullopt;
        value.truncate(got);
        return value;
    }
    return std::nullopt;
}

// Gives the new file exactly the extended attributes of the old one: the old ones copied, any that
// the new file got from its folder (a default ACL) and the old one lacks removed. False where one
// cannot be kept (no right to set it, a file system that lacks it).
bool takeOverAttributes(int fd, const QByteArray &old)
{
    QList<QByteArray> oldNames;
    QList<QByteArray> newNames;
    if (!listAttributes([&](char *list, size_t size) { return ::llistxattr(old.constData(), list, size); }, &oldNames)
        || !listAttributes([&](char *list, size_t size) { return ::flistxattr(fd, list, size); }, &newNames))
        return false;
    for (const QByteArray &name : std::as_const(newNames)) {
        if (!oldNames.contains(name) && ::fremovexattr(fd, name.constData()) != 0 && errno != ENODATA)
            return false;
    }
    const auto getOld = [&](const char *name, void *value, size_t size) {
        return ::lgetxattr(old.constData(), name, value, size);
    };
    const auto getNew = [&](const char *name, void *value, size_t size) {
        return ::fgetxattr(fd, name, value, size);
    };
    for (const QByteArray &name : std::as_const(oldNames)) {
        const std::optional<QByteArray> value = attributeValue(getOld, name);
        if (!value) {
            if (errno == ENODATA)
                continue; // removed meanwhile
            return false;
        }
        if (attributeValue(getNew, name) == value)
            continue; // a security label the new file got anyway
        if (::fsetxattr(fd, name.constData(), value->constData(), size_t(value->size()), 0) != 0)
            return false;
    }
    return true;
}

// Gives the new file the group, permission bits, ACL and extended attributes of the file it
// replaces; its owner is the saver, as the old file's is. False when any of them cannot be kept.
bool takeOverFrom(int fd, const QByteArray &old, const struct stat &oldInfo)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return false;
    if (info.st_gid != oldInfo.st_gid && ::fchown(fd, uid_t(-1), oldInfo.st_gid) != 0)
        return false;
    if (!takeOverAttributes(fd, old))
        return false;
    // The mode last: a group change may clear the set-group-ID bit, and with an ACL the group bits
    // are its mask, which the ACL has just set as it was.
    const mode_t mode = oldInfo.st_mode & 07777;
    if (::fstat(fd, &info) != 0 || ((info.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0))
        return false;
    return ::fstat(fd, &info) == 0 && info.st_uid == oldInfo.st_uid && info.st_gid == oldInfo.st_gid
        && (info.st_mode & 07777) == mode;
}

// The name that a new file has between getting its name and the rename over the target, the same
// for every save of the target: a save interrupted just then leaves a complete copy under it, which
// the next save of the file removes.
QByteArray temporaryNameFor(const QByteArray &target)
{
    QByteArray name = fileNameOf(target);
    if (name.size() > 200) // room for the dot and the suffix within NAME_MAX
        name = name.left(180) + QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex().left(16);
    return directoryOf(target) + "/." + name + ".speichern~";
}

// The new file, first without a name (O_TMPFILE), so that nothing is left behind if the program
// ends before it is complete. Where the file system cannot do that, it gets the temporary name from
// the start, and is removed on failure.
class NewFile {
public:
    NewFile(const QByteArray &target) : m_target(target), m_temporaryName(temporaryNameFor(target)) {}
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;
    ~NewFile()
    {
        m_file.close();
        if (m_named)
            ::unlink(m_temporaryName.constData());
    }

    int fd() const { return m_file.get(); }

    // False with errno set when no file can be created in the folder.
    bool create()
    {
        // Mode 0666 lets the umask and default ACLs decide, as for any newly created file.
        m_file.reset(::open(directoryOf(m_target).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (m_file.isOpen())
            return true;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
        for (int attempt = 0; attempt < 2; ++attempt) {
            m_file.reset(::open(m_temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (m_file.isOpen()) {
                m_named = true;
                return true;
            }
            if (errno != EEXIST || !removeLeftover())
                return false;
        }
        return false;
    }

    // Gives the complete, synced file the target's name. False with errno set on failure; the
    // target is then as it was.
    bool replaceTarget(bool targetExists)
    {
        if (!m_named) {
            // A new file takes its name at once; an existing one goes by the temporary name, as no
            // call replaces a name by an unnamed file.
            if (!targetExists && link(m_target))
                return finish();
            if (!targetExists && errno != EEXIST)
                return false;
            if (!link(m_temporaryName)) {
                if (errno != EEXIST || !removeLeftover() || !link(m_temporaryName))
                    return false;
            }
            m_named = true;
            stepDone("linked");
        }
        if (::rename(m_temporaryName.constData(), m_target.constData()) != 0)
            return false;
        m_named = false;
        stepDone("renamed");
        return finish();
    }

private:
    bool link(const QByteArray &name)
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_file.get());
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != ENOENT)
            return false;
        // Without /proc: the direct form, which needs a capability on older kernels.
        return ::linkat(m_file.get(), "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0;
    }

    // What an interrupted save of the same file left.
    bool removeLeftover()
    {
        return ::unlink(m_temporaryName.constData()) == 0 || errno == ENOENT;
    }

    bool finish()
    {
        m_file.close(); // synced before: nothing is lost on close
        syncDirectory(directoryOf(m_target));
        stepDone("folder synced");
        return true;
    }

    QByteArray m_target;
    QByteArray m_temporaryName;
    FileDescriptor m_file;
    bool m_named = false;
};

enum class Replaced { Done, WriteInPlaceInstead };

// Writes the bytes into a new file beside the target and gives it the target's name only when
// every byte is on disk. With an old file, answers WriteInPlaceInstead where the new file could not
// take over its attributes or there is no room for a second copy; the old file is then untouched.
Replaced replaceByRename(const QByteArray &target, const struct stat *old, const QByteArray &bytes,
                         const QString &shownPath)
{
    NewFile file(target);
    if (!file.create()) {
        if (old && isOutOfRoom(errno))
            return Replaced::WriteInPlaceInstead; // no inode left
        throw folderRefuses(shownPath, directoryOf(target), errno);
    }
    stepDone("temporary created");
    if (old && !takeOverFrom(file.fd(), target, *old))
        return Replaced::WriteInPlaceInstead;
    stepDone("attributes kept");
    if (!writeAll(file.fd(), bytes)) {
        if (old && isOutOfRoom(errno))
            return Replaced::WriteInPlaceInstead;
        throw cannotCreate(shownPath, errno);
    }
    stepDone("written");
    if (::fsync(file.fd()) != 0) {
        if (old && isOutOfRoom(errno))
            return Replaced::WriteInPlaceInstead;
        throw cannotCreate(shownPath, errno);
    }
    stepDone("synced");
    if (!file.replaceTarget(old != nullptr))
        throw folderRefuses(shownPath, directoryOf(target), errno);
    return Replaced::Done;
}

// Opens without waiting for the other end of a named pipe or for a device: only once the open file
// has shown to be a regular one does anything read or write it.
int openWithoutWaiting(const QByteArray &path, int flags, mode_t mode = 0)
{
    return ::open(path.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
}

void clearNonBlocking(int fd)
{
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
}

// Writes over the existing file, which keeps its inode, owner, links and attributes. The room the
// text needs is reserved first, so that a full disk or quota refuses it with the file unchanged.
// followLink: the path is a symbolic link, for the kernel to follow (creating a missing target).
void writeInPlace(const QByteArray &target, bool followLink, const QByteArray &bytes, const QString &shownPath)
{
    const int flags = O_WRONLY | (followLink ? O_CREAT : O_NOFOLLOW);
    FileDescriptor file(openWithoutWaiting(target, flags, 0666));
    if (!file.isOpen())
        throw cannotCreate(shownPath, errno);
    struct stat info;
    if (::fstat(file.get(), &info) != 0)
        throw cannotCreate(shownPath, errno);
    requireRegularFile(info, [&](int errorNumber) { return cannotCreate(shownPath, errorNumber); }, shownPath);
    clearNonBlocking(file.get());
    stepDone("opened");

    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && rlim_t(bytes.size()) > limit.rlim_cur)
        throw cannotCreate(shownPath, EFBIG);
    if (bytes.size() > info.st_size
        && ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 && isOutOfRoom(errno)) {
        const int errorNumber = errno;
        if (::ftruncate(file.get(), info.st_size) != 0) {
            // Only gives back the blocks reserved beyond the end; the content is untouched either way.
        }
        throw cannotCreate(shownPath, errorNumber);
    }
    stepDone("reserved");

    qsizetype written = 0;
    if (!writeAll(file.get(), bytes, &written)) {
        const int errorNumber = errno;
        throw written > 0 ? damaged(shownPath, errorNumber) : cannotCreate(shownPath, errorNumber);
    }
    stepDone("written");
    if (::ftruncate(file.get(), off_t(bytes.size())) != 0)
        throw damaged(shownPath, errno);
    stepDone("truncated");
    if (::fsync(file.get()) != 0 || !file.close())
        throw damaged(shownPath, errno);
    stepDone("synced");
}

// In a sticky folder that everybody may write, a link that belongs neither to the saver nor to the
// folder's owner may point anywhere its owner chose: the rule of the kernel's protected_symlinks,
// applied here too, as that setting may be off.
void refuseForeignLink(const struct stat &link, const QByteArray &folder, const QString &shownPath)
{
    struct stat folderInfo;
    if (::stat(folder.constData(), &folderInfo) != 0)
        return; // the open tells what is wrong
    const bool stickyForAll = (folderInfo.st_mode & S_ISVTX) && (folderInfo.st_mode & S_IWOTH);
    if (stickyForAll && link.st_uid != ::geteuid() && link.st_uid != folderInfo.st_uid)
        throw foreignLink(shownPath);
}

void writeTranscriptBytes(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        throw cannotCreate(path, ENOENT);
    const QByteArray target = QFile::encodeName(fullPath(path));
    const QByteArray folder = directoryOf(target);
    const auto asCreate = [&](int errorNumber) { return cannotCreate(path, errorNumber); };

    struct stat entry;
    if (::lstat(target.constData(), &entry) != 0) {
        if (errno != ENOENT)
            throw folderUnreachable(path, errno);
        replaceByRename(target, nullptr, bytes, path);
        return;
    }

    if (S_ISLNK(entry.st_mode)) {
        refuseForeignLink(entry, folder, path);
        // What the link leads to, as the kernel sees it; a missing file is created by the open.
        struct stat linked;
        if (::stat(target.constData(), &linked) == 0) {
            requireRegularFile(linked, asCreate, path);
            if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
                throw cannotCreate(path, errno);
        } else if (errno != ENOENT) {
            throw cannotCreate(path, errno);
        }
        writeInPlace(target, true, bytes, path);
        return;
    }

    requireRegularFile(entry, asCreate, path);
    // A file the user may not write stays as it is, although its folder may allow replacing it.
    if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        throw cannotCreate(path, errno);
    const bool replaceable = entry.st_nlink == 1 && entry.st_uid == ::geteuid()
        && ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0;
    if (replaceable && replaceByRename(target, &entry, bytes, path) == Replaced::Done)
        return;
    writeInPlace(target, false, bytes, path);
}

Failure unencodable(const QString &path, QStringView text, TranscriptEncoding encoding)
{
    const std::optional<UnencodableCharacter> character = findUnencodableCharacter(text, encoding);
    const QString why = character ? describeUnencodableCharacter(*character, encoding)
                                  : QStringLiteral("Der Text enthält ein unvollständiges Zeichen");
    return Failure(QStringLiteral("Datei \"%1\" wurde nicht gespeichert. %2").arg(fullPath(path), why));
}

// Reads the rest of the file into the decoder; false when it turns out not to be UTF-8 after all.
bool decodeFile(int fd, TranscriptDecoder &decoder, const QString &path)
{
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t count = ::read(fd, piece.data(), size_t(piece.size()));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw cannotOpen(path, errno);
        }
        if (count == 0)
            return true;
        if (!decoder.add(QByteArrayView(piece.constData(), count)))
            return false;
        // Every byte gives at least one character in Windows-1252, so this also bounds what is read.
        if (decoder.length() > transcriptCapacity)
            throw overCapacity();
    }
}

// Opens a regular file for reading into `file`, and tells what it is.
void openForReading(const QString &path, struct stat &info, FileDescriptor &file)
{
    const QByteArray name = QFile::encodeName(path);
    const auto asOpen = [&](int errorNumber) { return cannotOpen(path, errorNumber); };
    // The kind first, so that a pipe or a device is never opened; then again on what was opened, in
    // case it was swapped meanwhile.
    if (::stat(name.constData(), &info) != 0)
        throw cannotOpen(path, errno);
    requireRegularFile(info, asOpen, path);
    file.reset(openWithoutWaiting(name, O_RDONLY));
    if (!file.isOpen())
        throw cannotOpen(path, errno);
    if (::fstat(file.get(), &info) != 0)
        throw cannotOpen(path, errno);
    requireRegularFile(info, asOpen, path);
    clearNonBlocking(file.get());
}

} // namespace

DecodedTranscript readTranscript(const QString &path)
{
    struct stat info;
    FileDescriptor file;
    openForReading(path, info, file);
    // Normalising line breaks only adds characters, and UTF-8 takes at most three bytes for a
    // character, so a larger file never fits.
    if (info.st_size > 3 * transcriptCapacity)
        throw overCapacity();

    // Read to the end rather than trusting the size, which is 0 for files under /proc, and decode
    // piece by piece: the file's bytes are never held in full beside the text.
    const qsizetype expected = qMin<qsizetype>(info.st_size, transcriptCapacity);
    {
        TranscriptDecoder decoder(expected);
        if (decodeFile(file.get(), decoder, path)) {
            if (std::optional<DecodedTranscript> decoded = decoder.take())
                return std::move(*decoded);
        }
    }
    // Not UTF-8 after all, found out after UTF-8 text: again from the start, as Windows-1252.
    if (::lseek(file.get(), 0, SEEK_SET) != 0)
        throw cannotOpen(path, errno);
    TranscriptDecoder decoder(expected, TranscriptEncoding::Windows1252);
    (void)decodeFile(file.get(), decoder, path);
    return *decoder.take();
}

std::optional<QByteArray> readSmallFile(const QString &path, qsizetype limit)
{
    struct stat info;
    FileDescriptor file;
    openForReading(path, info, file);
    if (info.st_size > limit)
        return std::nullopt;
    // To the end rather than trusting the size, as for a transcript.
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t count = ::read(file.get(), piece.data(), size_t(piece.size()));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw cannotOpen(path, errno);
        }
        if (count == 0)
            return bytes;
        bytes.append(piece.constData(), count);
        if (bytes.size() > limit)
            return std::nullopt;
    }
}

void writeTranscript(const QString &path, QStringView text, TranscriptEncoding encoding)
{
    const std::optional<QByteArray> bytes = encodeTranscript(text, encoding);
    if (!bytes)
        throw unencodable(path, text, encoding);
    writeTranscriptBytes(path, *bytes);
}

void writeTranscript(const QString &path, const QTextDocument &document, TranscriptEncoding encoding)
{
    // Paragraph by paragraph: the document's whole text as one string would be another copy of it.
    TranscriptEncoder encoder(document.characterCount(), encoding);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            encoder.addLineBreak();
        if (!encoder.add(block.text()))
            throw unencodable(path, document.toRawText(), encoding);
    }
    const std::optional<QByteArray> bytes = encoder.take();
    if (!bytes)
        throw unencodable(path, document.toRawText(), encoding);
    writeTranscriptBytes(path, *bytes);
}

void setTranscriptSaveStepObserver(TranscriptSaveStepObserver observer)
{
    stepObserver = observer;
}

bool isTranscriptFileName(const QString &path)
{
    return path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
}
