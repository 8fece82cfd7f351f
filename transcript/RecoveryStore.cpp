#include "transcript/RecoveryStore.h"

#include "core/Failure.h"
#include "core/FileToolkit.h"
#include "core/SystemErrorText.h"
#include "transcript/LineLength.h"
#include "transcript/StateFolder.h"
#include "transcript/TranscriptFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTextDocument>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

const QString copyPrefix = QStringLiteral("hearback-");
const QString copySuffix = QStringLiteral(".txt");
const QString lockSuffix = QStringLiteral(".lock");
const QString temporarySuffix = QStringLiteral(".tmp");

QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

// Whether the program that owns a copy still runs: it holds an exclusive flock on its lock file. A
// process that ends for any reason, SIGKILL included, drops the lock.
bool ownerRuns(int folderFd, const QString &id)
{
    FileDescriptor lock(::openat(folderFd, encoded(id + lockSuffix).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!lock.isOpen())
        return false;
    return ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

qsizetype codePoints(const QString &text)
{
    qsizetype count = text.size();
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate())
            --count;
    }
    return count;
}

// The start and the end of a text, its breaks and runs of spaces as one space: copies of the same
// transcript begin alike and differ where typing stopped.
QString previewOf(const QString &text)
{
    constexpr qsizetype shown = 40;
    const QString start = text.left(4 * shown).simplified();
    if (text.size() <= 4 * shown && start.size() <= 2 * shown + 3)
        return start;
    const QString end = text.right(4 * shown).simplified();
    // Whole words where a word is near: a cut one reads as a typing error.
    qsizetype cut = qMax<qsizetype>(0, end.size() - shown);
    if (const qsizetype space = end.indexOf(u' ', cut); space >= 0 && space < cut + shown / 3)
        cut = space + 1;
    else if (cut < end.size() && end.at(cut).isLowSurrogate())
        ++cut;
    qsizetype kept = qMin(shown, start.size());
    if (const qsizetype space = start.lastIndexOf(u' ', kept); space > kept - shown / 3)
        kept = space;
    else if (kept > 0 && start.at(kept - 1).isHighSurrogate())
        --kept;
    return start.left(kept) + QStringLiteral(" … ") + end.mid(cut);
}

QString idOf(const QString &copyPath)
{
    const QString name = QFileInfo(copyPath).fileName();
    return name.left(name.size() - copySuffix.size());
}

// Opens a copy that may be offered: a regular file of the user's own, not a link. False with errno set
// (EPERM for a file of another user or of another kind).
bool openOwnCopy(int folderFd, const QByteArray &name, FileDescriptor &file, struct stat *info)
{
    file.reset(::openat(folderFd, name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (!file.isOpen() || ::fstat(file.get(), info) != 0)
        return false;
    if (!S_ISREG(info->st_mode) || info->st_uid != ::geteuid()) {
        errno = EPERM;
        return false;
    }
    return true;
}

// Reads an open file of the given size to its end; returns false with errno set.
bool readToEnd(int fd, qint64 size, QByteArray *bytes)
{
    bytes->clear();
    bytes->reserve(qsizetype(size));
    return readAll(fd, *bytes);
}

// A copy larger than the text area takes is never read: it would hold up the start for nothing.
bool isTooLarge(const struct stat &info)
{
    return qint64(info.st_size) > qint64(transcriptCapacity);
}

// Claims a left copy for this program with a lock on the copy itself, so that a second program
// started at the same time neither offers nor takes it. Null when its owner runs, another program
// claimed it first, or it is no copy of the user's own.
std::shared_ptr<FileDescriptor> claim(int folderFd, const QString &id, struct stat *info)
{
    if (ownerRuns(folderFd, id))
        return nullptr;
    const QByteArray name = encoded(id + copySuffix);
    auto copy = std::make_shared<FileDescriptor>();
    if (!openOwnCopy(folderFd, name, *copy, info) || ::flock(copy->get(), LOCK_EX | LOCK_NB) != 0)
        return nullptr;
    // The program that claimed it before may have removed it meanwhile: the claim counts on the file
    // that still carries the name.
    struct stat named;
    if (::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != info->st_ino
        || named.st_dev != info->st_dev)
        return nullptr;
    return copy;
}

QString cannotWrite(const QString &folder, const QString &why)
{
    return QStringLiteral("Sicherungskopie des ungespeicherten Textes kann nicht in \"%1\" geschrieben werden. %2")
        .arg(folder, why);
}

QString cannotWrite(const QString &folder, int errorNumber)
{
    return cannotWrite(folder, systemErrorText(errorNumber));
}

} // namespace

// What the copy should be: the text as of a change, or no copy at all.
struct RecoveryStore::Job {
    JobKind kind = JobKind::Write;
    QString text;
    bool paragraphsAsNewlines = false; // the raw text of a document, taken as is on the GUI thread
    qint64 changedMs = 0;
    quint64 changes = 0;
    quint64 number = 0; // order of submission; an older job never overwrites a newer one's result
};

// The folder, the lock and the worker thread. Files are touched only under m_fileMutex, by the worker
// or by a synchronous write on the GUI thread.
class RecoveryStore::Writer {
public:
    // A folder that cannot be prepared now is tried again, and reported, at the first write.
    Writer(const QString &folder, RecoveryStore *store) : m_folder(folder), m_store(store)
    {
        std::lock_guard files(m_fileMutex);
        QString error;
        if (prepare(&error))
            sweep();
        else
            reportLater(error); // the window shows it; writes try again
        m_thread = std::thread([this] { run(); });
    }

    ~Writer()
    {
        {
            std::lock_guard queue(m_queueMutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
        std::lock_guard files(m_fileMutex);
        // The copy, if any, stays; without the lock file it counts as left behind.
        if (m_folderFd.isOpen() && m_lockFd.isOpen())
            ::unlinkat(m_folderFd.get(), encoded(m_id + lockSuffix).constData(), 0);
    }

    QString copyPath()
    {
        std::lock_guard files(m_fileMutex);
        return m_id.isEmpty() ? QString() : m_folder + QLatin1Char('/') + m_id + copySuffix;
    }
    quint64 nextNumber() { return ++m_numbers; }

    // Hands a job to the worker; it replaces one that has not started yet.
    void submit(Job job)
    {
        {
            std::lock_guard queue(m_queueMutex);
            m_queued = std::move(job);
        }
        m_wake.notify_one();
    }

    // Carries out a job on the calling thread, after a write in progress has finished.
    bool performNow(const Job &job, QString *error)
    {
        {
            std::lock_guard queue(m_queueMutex);
            if (m_queued && m_queued->number < job.number)
                m_queued.reset();
        }
        return perform(job, error);
    }

private:
    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock queue(m_queueMutex);
                m_wake.wait(queue, [this] { return m_stop || m_queued; });
                if (!m_queued)
                    return; // stopping, and nothing left to do
                job = std::move(*m_queued);
                m_queued.reset();
            }
            QString error;
            const bool done = perform(job, &error);
            RecoveryStore *store = m_store;
            if (!done) {
                reportLater(error);
            } else if (job.kind == JobKind::Write) {
                const quint64 changes = job.changes;
                QMetaObject::invokeMethod(store, [store, changes] {
                    store->m_warned = false;
                    emit store->copyWritten(changes);
                }, Qt::QueuedConnection);
            } else {
                QMetaObject::invokeMethod(store, [store] { emit store->copyRemoved(); }, Qt::QueuedConnection);
            }
        }
    }

    // On the store's thread, once its event loop runs.
    void reportLater(const QString &error)
    {
        RecoveryStore *store = m_store;
        if (!error.isEmpty())
            QMetaObject::invokeMethod(store, [store, error] { store->reportFailure(error); }, Qt::QueuedConnection);
    }

    // Returns false with an empty error for a job that a newer one has made pointless.
    bool perform(const Job &job, QString *error)
    {
        std::lock_guard files(m_fileMutex);
        if (job.number < m_done)
            return false;
        m_done = job.number;
        if (job.kind == JobKind::Remove)
            return remove();
        if (!prepare(error))
            return false;
        const int result = write(job);
        if (result != 0)
            *error = cannotWrite(m_folder, result);
        return result == 0;
    }

    // The folder with 0700 and this program's locked lock file. Tried again at each write until it works.
    bool prepare(QString *error)
    {
        if (m_lockFd.isOpen())
            return true;
        if (!m_folderFd.isOpen()) {
            if (!QDir::isAbsolutePath(m_folder)) {
                *error = cannotWrite(m_folder, ENOENT);
                return false;
            }
            if (!makeStateFolders(m_folder)) {
                *error = cannotWrite(m_folder, errno);
                return false;
            }
            QString why;
            m_folderFd.reset(openOwnStateFolder(m_folder, true, &why));
            if (!m_folderFd.isOpen()) {
                *error = cannotWrite(m_folder, why);
                return false;
            }
        }
        const qint64 pid = QCoreApplication::applicationPid();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString id = copyPrefix + QString::number(pid) + QLatin1Char('-')
                + QString::number(QRandomGenerator::system()->generate64() & 0xffffffffffff, 36);
            const QByteArray lockName = encoded(id + lockSuffix);
            FileDescriptor lock(::openat(m_folderFd.get(), lockName.constData(),
                                     O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (!lock.isOpen()) {
                if (errno == EEXIST)
                    continue;
                *error = cannotWrite(m_folder, errno);
                return false;
            }
            // Another program's sweep may hold the new file for a moment and unlink it; the lock
            // counts only on the file that still carries the name.
            while (::flock(lock.get(), LOCK_EX) != 0) {
                if (errno != EINTR) {
                    *error = cannotWrite(m_folder, errno);
                    return false;
                }
            }
            struct stat held, named;
            if (::fstat(lock.get(), &held) != 0
                || ::fstatat(m_folderFd.get(), lockName.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0
                || held.st_ino != named.st_ino || held.st_dev != named.st_dev)
                continue;
            m_lockFd.reset(lock.release());
            m_id = id;
            return true;
        }
        *error = cannotWrite(m_folder, EEXIST);
        return false;
    }

    // Removes what crashed programs left besides their copies: lock files without a copy, and
    // temporary files of an interrupted write.
    void sweep()
    {
        const QStringList names = QDir(m_folder).entryList({copyPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
        for (const QString &name : names) {
            const bool isLock = name.endsWith(lockSuffix);
            if (!isLock && !name.endsWith(temporarySuffix))
                continue;
            const QString id = name.left(name.size() - (isLock ? lockSuffix : temporarySuffix).size());
            if (id == m_id)
                continue;
            if (isLock) {
                if (names.contains(id + copySuffix))
                    continue;
                FileDescriptor lock(::openat(m_folderFd.get(), encoded(name).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
                if (lock.isOpen() && ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0)
                    ::unlinkat(m_folderFd.get(), encoded(name).constData(), 0);
            } else if (!ownerRuns(m_folderFd.get(), id)) {
                ::unlinkat(m_folderFd.get(), encoded(name).constData(), 0);
            }
        }
    }

    // Returns 0 or the error number.
    int write(const Job &job)
    {
        QString text = job.text;
        if (job.paragraphsAsNewlines)
            text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        const QByteArray bytes = text.toUtf8();
        text.clear();

        ReplacementFile file(m_folderFd.get(), encoded(m_id + copySuffix), encoded(m_id + temporarySuffix));
        if (!file.create(0600))
            return errno;
        struct stat info;
        if (::fstat(file.fd(), &info) != 0)
            return errno;
        // The umask can only take rights away, but an unusual one could leave the owner unable to read.
        if ((info.st_mode & 07777) != 0600 && ::fchmod(file.fd(), 0600) != 0)
            return errno;
        const struct timespec changed = {time_t(job.changedMs / 1000), long(job.changedMs % 1000) * 1000000};
        const struct timespec times[2] = {changed, changed};
        if (!writeAll(file.fd(), bytes) || ::futimens(file.fd(), times) != 0 || ::fsync(file.fd()) != 0)
            return errno;
        if (!file.replaceTarget(false))
            return errno;
        return 0;
    }

    bool remove()
    {
        if (!m_folderFd.isOpen() || m_id.isEmpty())
            return true;
        const bool removed = ::unlinkat(m_folderFd.get(), encoded(m_id + copySuffix).constData(), 0) == 0;
        ::unlinkat(m_folderFd.get(), encoded(m_id + temporarySuffix).constData(), 0);
        if (removed)
            ::fsync(m_folderFd.get());
        return true;
    }

    const QString m_folder;
    RecoveryStore *const m_store;
    quint64 m_numbers = 0; // GUI thread only

    std::mutex m_fileMutex;
    FileDescriptor m_folderFd;
    FileDescriptor m_lockFd;
    QString m_id;
    quint64 m_done = 0;

    std::mutex m_queueMutex;
    std::condition_variable m_wake;
    std::optional<Job> m_queued;
    bool m_stop = false;
    std::thread m_thread;
};

QString RecoveryStore::defaultFolder()
{
    return stateFolder();
}

RecoveryStore::RecoveryStore(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(QDir::cleanPath(folder))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RecoveryStore::handOver);
    m_writer = std::make_unique<Writer>(m_folder, this);
}

RecoveryStore::~RecoveryStore()
{
    if (m_timer.isActive())
        writeNow();
    m_writer.reset();
}

void RecoveryStore::watch(QTextDocument *document)
{
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    m_text.clear();
    // A document reports a change also when only its look changes (a highlighter underlining a word);
    // what it holds differs from what was saved only while it counts as modified.
    if (document) {
        connect(document, &QTextDocument::contentsChanged, this, [this] {
            if (m_document && m_document->isModified())
                noteChange();
        });
        // A text can also become unsaved with no edit of its own: an imported draft, once all of it is in.
        connect(document, &QTextDocument::modificationChanged, this, [this](bool modified) {
            if (modified)
                noteChange();
        });
    }
}

void RecoveryStore::setUnsavedText(const QString &text)
{
    m_text = text;
    noteChange();
}

void RecoveryStore::noteChange()
{
    if (m_held)
        return;
    m_dirty = true;
    ++m_changes;
    m_lastChangeMs = QDateTime::currentMSecsSinceEpoch();
    // Throttled, not debounced: steady typing still gets a copy every delay(). Taking the text of a
    // huge document costs the GUI thread milliseconds; copies then come less often, so that taking
    // them stays below 2 % of the time.
    if (!m_timer.isActive())
        m_timer.start(std::max(m_delay, int(std::min<qint64>(m_snapshotNs / 20000, 60000))));
}

RecoveryStore::Job RecoveryStore::newJob(JobKind kind)
{
    Job job;
    job.kind = kind;
    job.changedMs = m_lastChangeMs;
    job.changes = m_changes;
    job.number = m_writer->nextNumber();
    return job;
}

RecoveryStore::Job RecoveryStore::snapshotJob()
{
    Job job = newJob(JobKind::Write);
    QElapsedTimer taking;
    taking.start();
    job.text = m_document ? m_document->toRawText() : m_text;
    m_snapshotNs = taking.nsecsElapsed();
    job.paragraphsAsNewlines = bool(m_document);
    return job;
}

bool RecoveryStore::writeOnThisThread(const Job &job)
{
    QString error;
    if (!m_writer->performNow(job, &error)) {
        reportFailure(error);
        return false;
    }
    m_warned = false;
    emit copyWritten(job.changes);
    return true;
}

void RecoveryStore::handOver()
{
    if (m_dirty)
        m_writer->submit(snapshotJob());
}

void RecoveryStore::markClean()
{
    if (m_held)
        return;
    m_timer.stop();
    m_dirty = false;
    m_writer->submit(newJob(JobKind::Remove));
}

bool RecoveryStore::writeNow()
{
    m_timer.stop();
    return m_held || !m_dirty || writeOnThisThread(snapshotJob());
}

void RecoveryStore::holdCopy(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    if (held)
        m_timer.stop();
    else if (m_document && m_document->isModified())
        noteChange();
}

QString RecoveryStore::takeOver(const Leftover &leftover)
{
    bool exact = false;
    const QString text = restore(leftover, &exact);
    m_text = text;
    m_dirty = true;
    ++m_changes;
    m_lastChangeMs = leftover.changedAt.isValid() ? leftover.changedAt.toMSecsSinceEpoch()
                                                  : QDateTime::currentMSecsSinceEpoch();
    m_timer.stop();
    Job job = newJob(JobKind::Write);
    job.text = text;
    // A copy that did not decode exactly (not UTF-8 throughout) stays for an editor to rescue the rest.
    if (writeOnThisThread(job) && exact)
        discard(leftover);
    return text;
}

QString RecoveryStore::copyPath() const
{
    return m_writer->copyPath();
}

void RecoveryStore::reportFailure(const QString &message)
{
    if (message.isEmpty() || m_warned)
        return;
    m_warned = true;
    qWarning("Hearback: %s", qUtf8Printable(message));
    emit failed(message);
}

QList<RecoveryStore::Leftover> RecoveryStore::leftovers(const QString &folder)
{
    QList<Leftover> found;
    FileDescriptor folderFd;
    for (const QString &path : filesInOwnStateFolder(folder, copyPrefix, copySuffix, folderFd)) {
        Leftover leftover;
        leftover.path = path;
        struct stat info;
        leftover.claim = claim(folderFd.get(), idOf(leftover.path), &info);
        if (!leftover.claim)
            continue; // its program runs, another program offers it, or it is not ours
        leftover.tooLarge = isTooLarge(info);
        if (!leftover.tooLarge) {
            QByteArray bytes;
            if (!readToEnd(leftover.claim->get(), info.st_size, &bytes))
                continue;
            QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            const QString text = utf8(bytes);
            leftover.characters = codePoints(text);
            leftover.exactUtf8 = !utf8.hasError();
            leftover.preview = previewOf(text);
        }
        leftover.changedAt = QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
        found.append(leftover);
    }
    std::sort(found.begin(), found.end(), [](const Leftover &a, const Leftover &b) { return a.changedAt > b.changedAt; });
    return found;
}

QString RecoveryStore::restore(const Leftover &leftover, bool *exact)
{
    const QFileInfo where(leftover.path);
    FileDescriptor folderFd(::open(encoded(where.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FileDescriptor file;
    struct stat info;
    QByteArray bytes;
    if (!folderFd.isOpen() || !openOwnCopy(folderFd.get(), encoded(where.fileName()), file, &info) || (!isTooLarge(info) && !readToEnd(file.get(), info.st_size, &bytes)))
        throw Failure(QStringLiteral("Der gerettete Text in \"%1\" kann nicht gelesen werden. %2")
                          .arg(leftover.path, systemErrorText(errno)));
    if (isTooLarge(info))
        throw Failure(QStringLiteral("Der gerettete Text in \"%1\" ist größer, als das Textfeld fasst, und wird "
                                     "nicht geladen")
                          .arg(leftover.path));
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    if (exact)
        *exact = !utf8.hasError();
    requireLayableLines(text, leftover.path);
    return text;
}

bool RecoveryStore::discard(const Leftover &leftover)
{
    const QString folder = QFileInfo(leftover.path).absolutePath();
    const QString id = idOf(leftover.path);
    FileDescriptor folderFd(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.isOpen())
        return false;
    // Holding the owner's lock while removing, so that a running program's copy is never taken.
    FileDescriptor lock(::openat(folderFd.get(), encoded(id + lockSuffix).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (lock.isOpen() && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    const bool removed = ::unlinkat(folderFd.get(), encoded(id + copySuffix).constData(), 0) == 0 || errno == ENOENT;
    if (lock.isOpen())
        ::unlinkat(folderFd.get(), encoded(id + lockSuffix).constData(), 0);
    ::fsync(folderFd.get());
    return removed;
}
