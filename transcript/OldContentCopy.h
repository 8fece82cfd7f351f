#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QString>

#include <optional>
#include <sys/stat.h>

#include "core/FileToolkit.h"
#include "transcript/StateFolder.h"

// While a file is written in place (see writeTranscript()), its old content waits in the state folder,
// so that a kill or a power cut in the middle, which leaves the file part old and part new, loses
// nothing (see UnfinishedSave.h for the next start).
//
// A copy is laid out so that it proves itself whole, and tells what the save was about to write:
//   header: magic, the lengths of the path, the old and the new content, the block size, and the
//           file's size, time, inode and device before the write
//   the target's path, then the old bytes exactly as they were
//   a short hash of each block of the new content
//   trailer, written last: the length of all before it, its checksum (BLAKE2b-256), a magic
namespace OldContentLayout {

constexpr qsizetype headerSize = 16 + 9 * 8;
constexpr qsizetype trailerSize = 8 + 32 + 8;
constexpr qsizetype blockSize = 4096;
constexpr qsizetype blockHashSize = 8;
// Of the whole copy and of each block: fast (several times SHA-256's speed here), and 32 bytes.
constexpr QCryptographicHash::Algorithm checksumAlgorithm = QCryptographicHash::Blake2b_256;

struct Header {
    quint64 pathLength = 0;
    quint64 oldLength = 0;
    quint64 newLength = 0;
    quint64 blockSize = OldContentLayout::blockSize;
    qint64 sizeBefore = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    quint64 inode = 0;
    quint64 device = 0;
};

QByteArray encodeHeader(const Header &header);
// Nothing where the bytes are no header of this layout (a copy of an older program, a cut one).
std::optional<Header> decodeHeader(QByteArrayView bytes);
// Whether the bytes are the start of a header cut short: a copy that holds nothing yet.
bool isCutHeader(QByteArrayView bytes);
// The trailer that proves the bytes before it whole.
QByteArray trailerFor(qint64 lengthBefore, QByteArrayView checksum);
bool isTrailerOf(QByteArrayView trailer, qint64 lengthBefore, QByteArrayView checksum);

quint64 blockCount(quint64 length);
// The short hash of a block, and of every block of a content in turn.
QByteArray blockHash(QByteArrayView block);
QByteArray blockHashes(QByteArrayView content);

} // namespace OldContentLayout

// For writeTranscript(): the old content of a file about to be written in place, kept (0600, synced)
// in the state folder until remove(). Without it the file is not written in place: why() tells why
// there is none (German, for the end of a message).
class OldContentCopy {
public:
    // `file` is the open file about to be written, `info` its state, `target` its path as shown in the
    // copy, `newContent` what the save writes.
    // Reports "old content copy started" and "old content copied" (for tests that interrupt it).
    OldContentCopy(int file, const struct stat &info, const QByteArray &target, QByteArrayView newContent,
                   const ReplacementFile::StepObserver &stepDone, const QString &folder = stateFolder());
    OldContentCopy(const OldContentCopy &) = delete;
    OldContentCopy &operator=(const OldContentCopy &) = delete;

    bool exists() const { return m_file.isOpen(); }
    QString why() const { return m_why; }
    // The write is complete and synced: the copy goes.
    void remove();

private:
    bool write(int old, const struct stat &info, const QByteArray &target, QByteArrayView newContent,
               const ReplacementFile::StepObserver &stepDone);
    bool fail(const QString &why);

    FileDescriptor m_folder;
    FileDescriptor m_file; // locked while the save runs
    QByteArray m_name;
    QString m_folderPath;
    QString m_why;
};
