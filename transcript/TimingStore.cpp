/*
 * Keeps each transcript's timings as files in one folder, finds them again and clears out old
 * ones. Writing puts the new file in place and then removes the files kept for earlier texts of
 * the same path. There are three ways to look up, by path, by the exact text and by how much of
 * the kept segments a text still holds; the first two share one helper that returns the newest
 * file that decodes and passes a check. Reads, writes and removals go through a descriptor of the
 * opened folder, while listings go by its path. No state is held besides the folder's name.
 */
#include "transcript/TimingStore.h"

#include "core/FileToolkit.h"
#include "core/SystemErrorText.h"
#include "transcript/StateFolder.h"
#include "transcript/TimingPutBack.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSuffix = QStringLiteral(".zeiten");
// Far beyond any transcript's timings: a file larger than this is no file of ours.
constexpr qsizetype kLargestFile = 256 * 1024 * 1024;

// Lookups build wildcards on this shape: "<path>-*" finds the files of one transcript, "*-<text>"
// those of one text. A change here must be made in those patterns too.
QString fileName(const QString &pathKey, const QByteArray &textKey)
{
    return pathKey + QLatin1Char('-') + QString::fromLatin1(textKey) + kSuffix;
}

// The matching files, newest first. Names beginning with a dot (a write not yet complete) are left out.
QStringList listed(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::NoSymLinks, QDir::Time);
}

// Up to `limit` bytes of the file, if the folder is the user's own and the file no link.
std::optional<QByteArray> readKept(int folderFd, const QString &name, qsizetype limit)
{
    // Opened relative to the folder's descriptor, so the file comes from the very folder that was
    // opened; O_NOFOLLOW makes the open fail on a link.
    FileDescriptor file(::openat(folderFd, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    QByteArray bytes;
    if (!file.isOpen() || !readAll(file.get(), bytes, limit))
        return std::nullopt;
    return bytes;
}

// The first of the names whose timings can be read and pass the check.
template <typename Check>
std::optional<KeptTimings> firstReadable(const QString &folder, const QStringList &names, Check check)
{
    if (names.isEmpty())
        return std::nullopt;
    QString why;
    const FileDescriptor folderFd(openOwnStateFolder(folder, false, &why));
    if (!folderFd.isOpen())
        return std::nullopt;
    for (const QString &name : names) {
        const std::optional<QByteArray> bytes = readKept(folderFd.get(), name, kLargestFile);
        // A file that cannot be read or decoded is passed over, and the next older one gets its
        // turn.
        std::optional<KeptTimings> kept = bytes ? decodeTimings(*bytes) : std::nullopt;
        if (kept && check(*kept))
            return kept;
    }
    return std::nullopt;
}

void removeAll(int folderFd, const QStringList &names)
{
    for (const QString &name : names)
        ::unlinkat(folderFd, QFile::encodeName(name).constData(), 0);
    // Makes the removals last through a crash; with no names there is nothing to sync.
    if (!names.isEmpty())
        syncFolder(folderFd);
}

} // namespace

TimingStore::TimingStore(QString folder) : m_folder(std::move(folder)) {}

QString TimingStore::defaultFolder()
{
    return stateFolder() + QStringLiteral("/zeiten");
}

QString TimingStore::pathKey(const QString &transcriptPath)
{
    // Made absolute first, so that a relative and a full spelling of a path give the same key.
    // Links are not resolved: a transcript reached through one has a key of its own. The hex
    // digits hold neither a dash nor a wildcard character.
    return QString::fromLatin1(QCryptographicHash::hash(QFileInfo(transcriptPath).absoluteFilePath().toUtf8(),
                                                        QCryptographicHash::Sha1)
                                   .toHex());
}

std::optional<QString> TimingStore::keep(const KeptTimings &kept) const
{
    QString why;
    if (!makeStateFolders(m_folder))
        return systemErrorText(errno);
    // Personal data, as the text it belongs to: the user's alone.
    const FileDescriptor folderFd(openOwnStateFolder(m_folder, true, &why));
    if (!folderFd.isOpen())
        return why;
    const QString key = pathKey(kept.transcriptPath);
    const QString name = fileName(key, kept.textKey);
    const QByteArray target = QFile::encodeName(name);
    struct stat existing;
    // A link under the name counts as existing itself, whatever it points to.
    const bool exists = ::fstatat(folderFd.get(), target.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    ReplacementFile file(folderFd.get(), target, '.' + target + ".neu");
    // The umask can only take rights away, but an unusual one could leave the owner unable to read.
    if (!file.create(0600) || ::fchmod(file.fd(), 0600) != 0 || !writeAll(file.fd(), encodeTimings(kept))
        || ::fsync(file.fd()) != 0 || !file.replaceTarget(exists))
        return systemErrorText(errno);
    // What was kept for an earlier text of the transcript.
    QStringList older = listed(m_folder, key + QStringLiteral("-*") + kSuffix);
    // The file just written matches the pattern too and must be taken out before the rest goes.
    // This comes after the replacement, so a failed write returns earlier and leaves the older
    // timings in place.
    older.removeAll(name);
    removeAll(folderFd.get(), older);
    return std::nullopt;
}

void TimingStore::forget(const QString &transcriptPath) const
{
    QString why;
    const FileDescriptor folderFd(openOwnStateFolder(m_folder, false, &why));
    if (folderFd.isOpen())
        removeAll(folderFd.get(), listed(m_folder, pathKey(transcriptPath) + QStringLiteral("-*") + kSuffix));
}

std::optional<KeptTimings> TimingStore::byPath(const QString &transcriptPath) const
{
    // The path in the name is enough here: the text may have changed since, so its hash is not
    // compared.
    return firstReadable(m_folder, listed(m_folder, pathKey(transcriptPath) + QStringLiteral("-*") + kSuffix),
                         [](const KeptTimings &) { return true; });
}

std::optional<KeptTimings> TimingStore::byText(const QString &text) const
{
    const QStringList named = listed(m_folder, QStringLiteral("*-") + QString::fromLatin1(textKey(text)) + kSuffix);
    if (named.isEmpty())
        return std::nullopt;
    const QByteArray hash = textHash(text);
    // The key in the name only narrows the choice; the hash of the whole text decides.
    return firstReadable(m_folder, named, [&hash](const KeptTimings &kept) { return kept.textHash == hash; });
}

std::optional<KeptTimings> TimingStore::byContent(const QString &text) const
{
    QString why;
    const FileDescriptor folderFd(openOwnStateFolder(m_folder, false, &why));
    if (!folderFd.isOpen())
        return std::nullopt;
    const QByteArray hash = textHash(text);
    std::optional<KeptTimings> best;
    qsizetype bestPlaced = 0;
    for (const QString &name : listed(m_folder, QStringLiteral("*") + kSuffix)) {
        const std::optional<QByteArray> head = readKept(folderFd.get(), name, kTimingsHeadBytes);
        const std::optional<KeptTimings> start = head ? decodeTimingsHead(*head) : std::nullopt;
        // Timings whose transcript is still at its path belong to that one and are not offered to
        // another text.
        if (!start || QFileInfo::exists(start->transcriptPath))
            continue;
        // A head without segments cannot rule the file out, as holdsMostOf() is false for nothing
        // kept, so such a file is read whole.
        if (!start->segments.isEmpty() && !holdsMostOf(text, hash, *start))
            continue;
        const std::optional<QByteArray> bytes = readKept(folderFd.get(), name, kLargestFile);
        std::optional<KeptTimings> kept = bytes ? decodeTimings(*bytes) : std::nullopt;
        qsizetype placed = 0;
        // Strictly greater, so on a tie the newer file stays: with 400, 900 and 900 placed, the
        // second is returned.
        if (kept && holdsMostOf(text, hash, *kept, &placed) && placed > bestPlaced) {
            best = std::move(kept);
            bestPlaced = placed;
        }
    }
    return best;
}

int TimingStore::prune(const QDateTime &now, int keepCount, int maxAgeDays) const
{
    QString why;
    const FileDescriptor folderFd(openOwnStateFolder(m_folder, false, &why));
    if (!folderFd.isOpen())
        return 0;
    const QDir dir(m_folder);
    int orphans = 0;
    QStringList gone;
    for (const QFileInfo &file : dir.entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files | QDir::NoSymLinks,
                                                   QDir::Time)) {
        const std::optional<QByteArray> head = readKept(folderFd.get(), file.fileName(), kTimingsHeadBytes);
        const std::optional<QString> transcript = head ? keptTranscriptPath(*head) : std::nullopt;
        // A file whose head gives no path is treated like one whose transcript is gone.
        if (transcript && QFileInfo::exists(*transcript))
            continue;
        // Newest come first, so the count spares the latest: with keepCount 200 the 201st goes
        // whatever its age. With maxAgeDays 180, a file 180 days old stays and one of 181 goes.
        if (++orphans > keepCount || file.lastModified().daysTo(now) > maxAgeDays)
            gone.append(file.fileName());
    }
    removeAll(folderFd.get(), gone);
    return int(gone.size());
}
