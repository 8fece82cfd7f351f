/*
 * Keeps the content of a file that is about to be written as a copy in a state folder. The
 * constructor does all the work: it checks the size, prepares the folder, opens the file anew for
 * reading and lets write() lay down header, path, old content, block hashes of the new content and
 * trailer. On failure the reason is in m_why and m_file stays closed; on success m_file holds the
 * copy open and locked until remove(). The layout functions write and read the same byte positions
 * and have to change together.
 */
#include "transcript/OldContentCopy.h"

#include "core/SystemErrorText.h"
#include "core/NonBlockingOpen.h"
#include "transcript/TranscriptFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace OldContentLayout {
namespace {

// The length is given because the text ends in a zero byte, which a plain C string would lose.
const QByteArray headerMagic("HEARBACK-ALT-2\n\0", 16);
const QByteArray trailerMagic("ALT-ENDE", 8);

void append64(QByteArray &bytes, quint64 value)
{
    char field[8];
    qToLittleEndian(value, field);
    bytes.append(field, 8);
}

// Does not check the length: callers make sure first that 8 bytes follow `at`.
quint64 field64(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint64>(bytes.constData() + at);
}

} // namespace

// Nine fields of 8 bytes follow the 16 of the magic, 88 bytes in all. The order is the one that
// decodeHeader() reads by fixed offsets; signed values pass through quint64 and are cast back
// there.
QByteArray encodeHeader(const Header &header)
{
    QByteArray bytes = headerMagic;
    for (const quint64 value : {header.pathLength, header.oldLength, header.newLength, header.blockSize,
                                quint64(header.sizeBefore), quint64(header.modifiedSeconds),
                                quint64(header.modifiedNanoseconds), header.inode, header.device})
        append64(bytes, value);
    return bytes;
}

std::optional<Header> decodeHeader(QByteArrayView bytes)
{
    if (bytes.size() < headerSize || bytes.first(16) != QByteArrayView(headerMagic))
        return std::nullopt;
    Header header;
    header.pathLength = field64(bytes, 16);
    header.oldLength = field64(bytes, 24);
    header.newLength = field64(bytes, 32);
    header.blockSize = field64(bytes, 40);
    header.sizeBefore = qint64(field64(bytes, 48));
    header.modifiedSeconds = qint64(field64(bytes, 56));
    header.modifiedNanoseconds = qint64(field64(bytes, 64));
    header.inode = field64(bytes, 72);
    header.device = field64(bytes, 80);
    // Hashes are counted and cut with the constant blockSize, so a copy made with another size
    // could not be compared block by block.
    if (header.blockSize != quint64(blockSize))
        return std::nullopt;
    return header;
}

// Tells a header whose writing broke off from foreign bytes. Ten bytes are compared with the first
// ten of the magic; from 16 on only the magic counts, not the fields. Empty input passes as cut
// too.
bool isCutHeader(QByteArrayView bytes)
{
    return bytes.size() < headerSize && QByteArrayView(headerMagic).startsWith(bytes.first(qMin<qsizetype>(16, bytes.size())));
}

QByteArray trailerFor(qint64 lengthBefore, QByteArrayView checksum)
{
    QByteArray trailer;
    append64(trailer, quint64(lengthBefore));
    trailer.append(checksum);
    trailer.append(trailerMagic);
    return trailer;
}

// The size is tested first, as the slices need it: 8 bytes of length, 32 of checksum, then the
// magic from 40. The length ties the trailer to its place in the file.
bool isTrailerOf(QByteArrayView trailer, qint64 lengthBefore, QByteArrayView checksum)
{
    return trailer.size() == trailerSize && field64(trailer, 0) == quint64(lengthBefore)
        && trailer.sliced(8, 32) == checksum && trailer.sliced(40) == QByteArrayView(trailerMagic);
}

// Rounds up: 0 bytes make no block, 1 byte and a full block make one, and one byte more makes two.
quint64 blockCount(quint64 length)
{
    return (length + blockSize - 1) / blockSize;
}

QByteArray blockHash(QByteArrayView block)
{
    return QCryptographicHash::hash(block, checksumAlgorithm).left(blockHashSize);
}

// The last block is hashed at its own length, without padding. The hashes stand in block order, so
// that of block n begins at n * blockHashSize.
QByteArray blockHashes(QByteArrayView content)
{
    QByteArray hashes;
    hashes.reserve(qsizetype(blockCount(quint64(content.size()))) * blockHashSize);
    for (qsizetype at = 0; at < content.size(); at += blockSize)
        hashes.append(blockHash(content.sliced(at, qMin(blockSize, content.size() - at))));
    return hashes;
}

} // namespace OldContentLayout

namespace {

const QString copyPrefix = QStringLiteral("ueberschreiben-");
const QString copySuffix = QStringLiteral(".alt");

// The file about to be written, opened again for reading: the same inode, whatever its name now is.
int openForReading(int file, const QByteArray &target, const struct stat &info)
{
    // Opening through /proc gives a descriptor with a read position of its own and reaches the
    // file even after it was renamed. Where that path does not exist, the name has to do.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file);
    int old = openWithoutWaiting(self, O_RDONLY);
    if (old < 0 && errno == ENOENT)
        old = openWithoutWaiting(target, O_RDONLY);
    struct stat opened;
    // By name another file could have been met. Inode numbers are unique only within a device, so
    // both are compared.
    if (old >= 0 && (::fstat(old, &opened) != 0 || opened.st_ino != info.st_ino || opened.st_dev != info.st_dev)) {
        ::close(old);
        // Set after the close, which may change errno; the constructor makes its message from it.
        errno = ESTALE;
        return -1;
    }
    return old;
}

} // namespace

OldContentCopy::OldContentCopy(int file, const struct stat &info, const QByteArray &target,
                               QByteArrayView newContent, const ReplacementFile::StepObserver &stepDone,
                               const QString &folder)
    : m_folderPath(folder)
{
    // No longer than a transcript can be: anything larger was never loaded as one.
    if (info.st_size > 3 * transcriptCapacity) {
        fail(QStringLiteral("Die Datei ist größer, als Hearback sichern kann"));
        return;
    }
    if (!makeStateFolders(folder)) {
        fail(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden: %2").arg(folder, systemErrorText(errno)));
        return;
    }
    QString why;
    m_folder.reset(openOwnStateFolder(folder, true, &why));
    if (!m_folder.isOpen()) {
        fail(QStringLiteral("Der Ordner „%1“ ist nicht zu gebrauchen: %2").arg(folder, why));
        return;
    }
    FileDescriptor old(openForReading(file, target, info));
    if (!old.isOpen()) {
        fail(QStringLiteral("Der bisherige Inhalt kann nicht gelesen werden: %1").arg(systemErrorText(errno)));
        return;
    }
    if (!write(old.get(), info, target, newContent, stepDone))
        return;
    // The fsync in write() covers the copy's content; its name is an entry of the folder.
    syncFolder(m_folder.get());
}

// Returns false so that write() can note the reason and leave in one statement.
bool OldContentCopy::fail(const QString &why)
{
    m_why = why;
    return false;
}

bool OldContentCopy::write(int old, const struct stat &info, const QByteArray &target, QByteArrayView newContent,
                           const ReplacementFile::StepObserver &stepDone)
{
    QByteArray oldContent;
    if (!readAll(old, oldContent, 3 * transcriptCapacity))
        return fail(QStringLiteral("Der bisherige Inhalt kann nicht gelesen werden: %1").arg(systemErrorText(errno)));
    // Process number and 48 random bits, at most ten digits in base 36. Should the name exist all
    // the same, O_EXCL makes the open fail instead of touching that file.
    m_name = QFile::encodeName(copyPrefix + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
                               + QString::number(QRandomGenerator::system()->generate64() & 0xffffffffffff, 36)
                               + copySuffix);
    FileDescriptor file(::openat(m_folder.get(), m_name.constData(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    const auto written = [&](QByteArrayView bytes) { return writeAll(file.get(), bytes); };
    // The lock is taken before the first byte is written, so another process that asks for it can
    // tell a copy in progress from an abandoned one. The mode is set again because the umask can
    // take bits from the one given at opening.
    if (!file.isOpen() || ::flock(file.get(), LOCK_EX) != 0 || ::fchmod(file.get(), 0600) != 0)
        return fail(QStringLiteral("In „%1“ kann keine Datei angelegt werden: %2").arg(m_folderPath, systemErrorText(errno)));

    OldContentLayout::Header header;
    header.pathLength = quint64(target.size());
    // Counts the bytes really read, while sizeBefore is what the file's status said earlier; the
    // two differ if the file changed in between.
    header.oldLength = quint64(oldContent.size());
    header.newLength = quint64(newContent.size());
    header.sizeBefore = qint64(info.st_size);
    header.modifiedSeconds = qint64(info.st_mtim.tv_sec);
    header.modifiedNanoseconds = qint64(info.st_mtim.tv_nsec);
    header.inode = quint64(info.st_ino);
    header.device = quint64(info.st_dev);
    const QByteArray start = OldContentLayout::encodeHeader(header) + target;
    const QByteArray hashes = OldContentLayout::blockHashes(newContent);
    // Covers everything before the trailer, in the order in which it is written.
    QCryptographicHash checksum(OldContentLayout::checksumAlgorithm);
    checksum.addData(start);
    checksum.addData(oldContent);
    checksum.addData(hashes);
    // Also the trailer's offset: a header of 88 bytes, a path of 20, old content of 1000 and
    // hashes of 64 put it at 1172.
    const qint64 lengthBefore = start.size() + oldContent.size() + hashes.size();

    // The trailer goes last: a copy cut short anywhere before it never passes for a whole one.
    bool whole = written(start);
    if (whole && stepDone)
        stepDone("old content copy started");
    // A failed step skips all that follow, so that errno still tells of it below, and the observer
    // hears only of steps that succeeded.
    whole = whole && written(oldContent);
    if (whole && stepDone)
        stepDone("old content copied");
    whole = whole && written(hashes) && written(OldContentLayout::trailerFor(lengthBefore, checksum.result()))
        && ::fsync(file.get()) == 0;
    if (!whole) {
        // Saved first, as removing the unfinished copy may change errno.
        const int errorNumber = errno;
        ::unlinkat(m_folder.get(), m_name.constData(), 0);
        return fail(QStringLiteral("Die Sicherung in „%1“ kann nicht geschrieben werden: %2")
                        .arg(m_folderPath, systemErrorText(errorNumber)));
    }
    // The lock belongs to the open file, so handing the descriptor to the member keeps it held
    // after write() returns.
    m_file.reset(file.release());
    return true;
}

// Does nothing without a copy or when called again, since m_file is closed by then. The name goes
// while the lock is still held, and closing comes last, so no one can lock a copy that is about to
// vanish.
void OldContentCopy::remove()
{
    if (!m_file.isOpen())
        return;
    ::unlinkat(m_folder.get(), m_name.constData(), 0);
    syncFolder(m_folder.get());
    m_file.close();
}
