#include "transcript/TranscriptFile.h"

#include "core/Failure.h"
#include "core/FileAttributes.h"
#include "core/FileToolkit.h"
#include "core/InPlaceWrite.h"
#include "core/LocalPath.h"
#include "core/NonBlockingOpen.h"
#include "core/SystemErrorText.h"
#include "transcript/ContentKindName.h"
#include "transcript/LineLength.h"
#include "transcript/SaveTarget.h"
#include "transcript/TranscriptCodec.h"
#include "transcript/OldContentCopy.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <climits>
#include <pwd.h>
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

// Who an account is, for a message: its name, else its number.
QString accountName(uid_t uid)
{
    const struct passwd *account = ::getpwuid(uid);
    return account ? QString::fromLocal8Bit(account->pw_name) : QString::number(uid);
}

Failure foreignLink(const QString &path, const QString &pointsTo, uid_t owner)
{
    return Failure(QStringLiteral("Datei \"%1\" wurde nicht gespeichert. Der Name ist ein symbolischer Verweis auf "
                                  "\"%2\", den das Benutzerkonto „%3“ angelegt hat, in einem Ordner, in den auch "
                                  "andere schreiben dürfen; einem solchen Verweis folgt Hearback nicht")
                       .arg(fullPath(path), pointsTo, accountName(owner)));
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

QByteArray fileNameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// No room for a second copy of the file: writing in place may still fit.
bool isOutOfRoom(int errorNumber)
{
    return errorNumber == ENOSPC || errorNumber == EDQUOT;
}

// The file a save writes, named relative to its folder, which stays open: every step works on the
// folder's descriptor, so that a path of any valid length can be saved (a name beside it would not
// need to fit beside it within PATH_MAX), and a folder swapped meanwhile is not written into.
struct SaveName {
    QByteArray target; // the full path, for messages, copies and attributes
    QByteArray folder;
    QByteArray name;
    FileDescriptor folderFd;
};

// The name that a new file has between getting its name and the rename over the target, the same
// for every save of the target: a save interrupted just then leaves a complete copy under it, which
// the next save of the file removes.
QByteArray temporaryNameFor(const QByteArray &fileName)
{
    QByteArray name = fileName;
    if (name.size() > 200) // room for the dot and the suffix within NAME_MAX
        name = name.left(180) + QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex().left(16);
    return "." + name + ".speichern~";
}

enum class Replaced { Done, WriteInPlaceInstead };

// Writes the bytes into a new file beside the target and gives it the target's name only when
// every byte is on disk. With an old file, answers WriteInPlaceInstead where the new file could not
// take over its attributes or there is no room for a second copy; the old file is then untouched.
Replaced replaceByRename(const SaveName &save, const struct stat *old, const QByteArray &bytes,
                         const QString &shownPath)
{
    ReplacementFile file(save.folderFd.get(), save.name, temporaryNameFor(save.name), stepDone);
    // Mode 0666 lets the umask and default ACLs decide, as for any newly created file.
    if (!file.create(0666)) {
        if (old && isOutOfRoom(errno))
            return Replaced::WriteInPlaceInstead; // no inode left
        throw folderRefuses(shownPath, save.folder, errno);
    }
    stepDone("temporary created");
    // The owner is the saver, as the old file's is; the rest is taken over.
    if (old && !takeOverAttributes(file.fd(), save.folderFd.get(), save.name, *old))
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
        throw folderRefuses(shownPath, save.folder, errno);
    return Replaced::Done;
}

Failure linkSwapped(const QString &path)
{
    return cannotCreate(path, QStringLiteral("Der Name wurde während des Speicherns durch einen symbolischen "
                                             "Verweis ersetzt"));
}

// Writes over the existing file, which keeps its inode, owner, links and attributes. Its old content
// is kept in the state folder first, so that an interrupted write loses nothing; without that copy
// the file is not written.
// link: the name is this symbolic link, for the kernel to follow (creating a missing target); the
// name must still be the same link once the file is open.
void writeInPlace(const SaveName &save, const struct stat *link, const QByteArray &bytes, const QString &shownPath)
{
    const int flags = O_WRONLY | (link ? O_CREAT : O_NOFOLLOW);
    FileDescriptor file(openWithoutWaiting(save.folderFd.get(), save.name, flags, 0666));
    if (!file.isOpen())
        throw errno == ELOOP ? linkSwapped(shownPath) : cannotCreate(shownPath, errno);
    struct stat info;
    if (link) {
        struct stat now;
        if (::fstatat(save.folderFd.get(), save.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0
            || now.st_ino != link->st_ino || now.st_uid != link->st_uid)
            throw linkSwapped(shownPath);
    }
    if (::fstat(file.get(), &info) != 0)
        throw cannotCreate(shownPath, errno);
    requireRegularFile(info, [&](int errorNumber) { return cannotCreate(shownPath, errorNumber); }, shownPath);
    clearNonBlocking(file.get());
    stepDone("opened");

    if (const int errorNumber = reserveRoom(file.get(), info, bytes.size()))
        throw cannotCreate(shownPath, errorNumber);
    stepDone("reserved");

    // A write in place that is cut short leaves part old, part new: the old content waits meanwhile.
    OldContentCopy oldContent(file.get(), info, save.target, bytes, stepDone);
    if (!oldContent.exists()) {
        giveBackReserved(file.get(), info);
        throw cannotCreate(shownPath, QStringLiteral("Sie müsste an Ort und Stelle überschrieben werden, aber ihr "
                                                     "bisheriger Inhalt kann vorher nicht gesichert werden. %1. Die "
                                                     "Datei ist unverändert")
                                          .arg(oldContent.why()));
    }
    stepDone("old content kept");
    const OverwriteOutcome written = overwrite(file, bytes, stepDone);
    if (written.kind == OverwriteOutcome::Damaged)
        throw damaged(shownPath, written.errorNumber);
    if (written.kind == OverwriteOutcome::Untouched) {
        oldContent.remove();
        throw cannotCreate(shownPath, written.errorNumber);
    }
    oldContent.remove();
    stepDone("old content removed");
}

// A link that another account could have put into a folder that it may write may point anywhere
// that account chose, the saver's own files among them: such a link is never followed. Trusted are
// links of the saver and of root, and a link of another account in a folder that neither that
// account nor any group may write (it cannot have made the link there itself: root did, or a copy).
void refuseForeignLink(const SaveName &save, const struct stat &link, const QString &shownPath)
{
    struct stat folder;
    if (::fstat(save.folderFd.get(), &folder) != 0)
        return; // the open tells what is wrong
    const bool othersMayWrite = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 || folder.st_uid == link.st_uid;
    if (link.st_uid == ::geteuid() || link.st_uid == 0 || !othersMayWrite)
        return;
    QByteArray pointsTo(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlinkat(save.folderFd.get(), save.name.constData(), pointsTo.data(), PATH_MAX);
    pointsTo.truncate(qMax<ssize_t>(length, 0));
    throw foreignLink(shownPath, QFile::decodeName(pointsTo), link.st_uid);
}

// A file marked append-only or immutable (chattr +a, +i) refuses every save, even by root and in a
// writable folder: say so, rather than blame the folder or the rights.
void refuseProtectedFile(const SaveName &save, const QString &shownPath)
{
    FileDescriptor file(openWithoutWaiting(save.folderFd.get(), save.name, O_RDONLY));
    int flags = 0;
    if (!file.isOpen() || ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) != 0)
        return; // no such attributes here: the save tells what is wrong
    if (flags & FS_IMMUTABLE_FL)
        throw cannotCreate(shownPath, QStringLiteral("Die Datei ist als unveränderlich markiert (Attribut „i“)"));
    if (flags & FS_APPEND_FL)
        throw cannotCreate(shownPath, QStringLiteral("Die Datei darf nur ergänzt, nicht überschrieben werden "
                                                     "(Attribut „a“)"));
}

// Opens the folder of the file to save; O_PATH, so that a folder the saver may search and write but
// not list still works.
void openFolder(SaveName &save, const QString &shownPath)
{
    save.folderFd.reset(::open(save.folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (save.folderFd.isOpen())
        return;
    if (errno == ENOENT || errno == ENOTDIR)
        throw cannotCreate(shownPath, errno);
    throw folderUnreachable(shownPath, errno);
}

// Through a symbolic link: written in place, where the kernel leads.
void writeThroughLink(const SaveName &save, const struct stat &link, const QByteArray &bytes, const QString &path)
{
    refuseForeignLink(save, link, path);
    const auto asCreate = [&](int errorNumber) { return cannotCreate(path, errorNumber); };
    // What the link leads to, as the kernel sees it; a missing file is created by the open.
    struct stat linked;
    if (::fstatat(save.folderFd.get(), save.name.constData(), &linked, 0) == 0) {
        requireRegularFile(linked, asCreate, path);
        refuseProtectedFile(save, path);
        if (::faccessat(save.folderFd.get(), save.name.constData(), W_OK, AT_EACCESS) != 0)
            throw cannotCreate(path, errno);
    } else if (errno != ENOENT) {
        throw cannotCreate(path, errno);
    }
    writeInPlace(save, &link, bytes, path);
}

} // namespace

void writeTranscriptBytes(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        throw cannotCreate(path, ENOENT);
    SaveName save;
    save.target = QFile::encodeName(fullPath(path));
    save.folder = folderOf(save.target);
    save.name = fileNameOf(save.target);
    if (save.name.isEmpty())
        throw cannotCreate(path, EISDIR);
    openFolder(save, path);
    const auto asCreate = [&](int errorNumber) { return cannotCreate(path, errorNumber); };

    struct stat entry;
    if (::fstatat(save.folderFd.get(), save.name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            throw folderUnreachable(path, errno);
        replaceByRename(save, nullptr, bytes, path);
        return;
    }
    if (S_ISLNK(entry.st_mode)) {
        writeThroughLink(save, entry, bytes, path);
        return;
    }

    requireRegularFile(entry, asCreate, path);
    refuseProtectedFile(save, path);
    // A file the user may not write stays as it is, although its folder may allow replacing it.
    if (::faccessat(save.folderFd.get(), save.name.constData(), W_OK, AT_EACCESS) != 0)
        throw cannotCreate(path, errno);
    const bool replaceable = entry.st_nlink == 1 && entry.st_uid == ::geteuid()
        && ::faccessat(AT_FDCWD, save.folder.constData(), W_OK | X_OK, AT_EACCESS) == 0;
    if (replaceable && replaceByRename(save, &entry, bytes, path) == Replaced::Done)
        return;
    writeInPlace(save, nullptr, bytes, path);
}

namespace {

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
    bool isUtf8 = true;
    const auto add = [&](QByteArrayView piece) {
        if (!decoder.add(piece))
            return isUtf8 = false;
        // Every byte gives at least one character in Windows-1252, so this also bounds what is read.
        if (decoder.length() > transcriptCapacity)
            throw overCapacity();
        return true;
    };
    if (readPieces(fd, 1024 * 1024, add) == ReadEnd::Failed)
        throw cannotOpen(path, errno);
    return isUtf8;
}

// The first bytes of a file, which tell a UTF-16 one; the file is read from its start again after.
QByteArray startOf(int fd, const QString &path)
{
    QByteArray start(1024, Qt::Uninitialized);
    ssize_t count;
    do
        count = ::pread(fd, start.data(), size_t(start.size()), 0);
    while (count < 0 && errno == EINTR);
    if (count < 0)
        throw cannotOpen(path, errno);
    start.truncate(count);
    return start;
}

// A UTF-16 file is small beside the capacity checks of the others: read whole, then decoded.
DecodedTranscript readUtf16(int fd, qint64 size, TranscriptEncoding encoding, const QString &path)
{
    if (size > 2 * transcriptCapacity + 2)
        throw overCapacity();
    QByteArray bytes;
    bytes.reserve(qsizetype(size));
    if (!readAll(fd, bytes, 2 * transcriptCapacity + 2))
        throw cannotOpen(path, errno);
    if (bytes.size() > 2 * transcriptCapacity + 2)
        throw overCapacity();
    DecodedTranscript decoded = decodeTranscript(bytes, encoding);
    if (decoded.text.size() > transcriptCapacity)
        throw overCapacity();
    return decoded;
}

Failure utf16WithoutMark(const QString &path)
{
    return Failure(QStringLiteral("Datei \"%1\" kann nicht geladen werden. Sie ist offenbar in UTF-16 ohne "
                                  "Byte-Order-Mark gespeichert; bitte in UTF-8 oder mit Byte-Order-Mark speichern")
                       .arg(fullPath(path)));
}

Failure notText(const QString &path, const QString &what)
{
    return Failure(QStringLiteral("Datei \"%1\" kann nicht geladen werden. „%2“ ist %3, kein Text")
                       .arg(fullPath(path), QFileInfo(path).fileName(), what));
}

// Such a name could not be saved back under, kept in the list of recent files or written into the
// note of an overwrite, all of which keep names as UTF-8 text.
Failure nameNotUtf8(const QString &path)
{
    return Failure(QStringLiteral("Datei \"%1\" kann nicht geladen werden. Ihr Name ist kein gültiges UTF-8 "
                                  "(angezeigt als „\uFFFD“); Hearback lädt und speichert Texte nur unter Namen "
                                  "in UTF-8, bitte die Datei umbenennen")
                       .arg(displayLocalPath(fullPath(path))));
}

// Opens a regular file for reading into `file`, and tells what it is.
void openForReading(const QString &path, struct stat &info, FileDescriptor &file)
{
    if (holdsUndecodableBytes(path))
        throw nameNotUtf8(path);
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

DecodedTranscript decodeTranscriptFile(const QString &path)
{
    struct stat info;
    FileDescriptor file;
    openForReading(path, info, file);
    // Normalising line breaks only adds characters, and UTF-8 takes at most three bytes for a
    // character, so a larger file never fits.
    if (info.st_size > 3 * transcriptCapacity)
        throw overCapacity();
    const QByteArray start = startOf(file.get(), path);
    if (const std::optional<TranscriptEncoding> utf16 = utf16ByteOrderMark(start))
        return readUtf16(file.get(), qint64(info.st_size), *utf16, path);
    if (looksLikeUtf16(start))
        throw utf16WithoutMark(path);
    // Whatever its name: a recording shown as text would fill the area with megabytes of signs.
    if (const QString what = contentKindInSentence(contentKind(start)); !what.isEmpty())
        throw notText(path, what);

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

} // namespace

DecodedTranscript readTranscript(const QString &path)
{
    DecodedTranscript transcript = decodeTranscriptFile(path);
    requireLayableLines(transcript.text, path);
    return transcript;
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
    if (!readAll(file.get(), bytes, limit))
        throw cannotOpen(path, errno);
    if (bytes.size() > limit)
        return std::nullopt;
    return bytes;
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
