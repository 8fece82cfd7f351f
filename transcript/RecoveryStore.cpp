#include "transcript/RecoveryStore.h"

#include "core/Failure.h"
#include "core/SystemErrorText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTextDocument>

#include <algorithm>
#include <cerrno>
#include <climits>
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

// A file descriptor that is closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { reset(); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int release() { return std::exchange(m_fd, -1); }
    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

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

// Creates every missing folder of an absolute path with 0700: the state folder holds personal data,
// and a base folder that the program creates is the user's alone.
bool makeFolders(const QString &folder)
{
    const QByteArray path = encoded(QDir::cleanPath(folder));
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? path : path.left(slash);
        if (::mkdir(part.constData(), 0700) == 0) {
            // A narrow umask could have left the owner without the right to write in it.
            if (::chmod(part.constData(), 0700) != 0)
                return false;
        } else if (errno != EEXIST) {
            return false;
        }
        if (slash < 0)
            return true;
    }
}

// Whether the program that owns a copy still runs: it holds an exclusive flock on its lock file. A
// process that ends for any reason, SIGKILL included, drops the lock.
bool ownerRuns(int folderFd, const QString &id)
{
    Descriptor lock(::openat(folderFd, encoded(id + lockSuffix).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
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

QString idOf(const QString &copyPath)
{
    const QString name = QFileInfo(copyPath).fileName();
    return name.left(name.size() - copySuffix.size());
}

// Reads a whole file; returns false with errno set.
bool readFile(const QString &path, QByteArray *bytes)
{
    Descriptor file(::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.isOpen())
        return false;
    struct stat info;
    if (::fstat(file.get(), &info) != 0)
        return false;
    bytes->clear();
    bytes->reserve(qsizetype(info.st_size));
    char piece[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), piece, sizeof piece);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (count == 0)
            return true;
        bytes->append(piece, count);
    }
}

QString cannotWrite(const QString &folder, int errorNumber)
{
    return QStringLiteral("Sicherungskopie des ungespeicherten Textes kann nicht in \"%1\" geschrieben werden. %2")
        .arg(folder, systemErrorText(errorNumber));
}

} // namespace

// What the copy should be: the text as of a change, or no copy at all.
struct RecoveryStore::Job {
    enum Kind { Write, Remove } kind = Write;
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
                if (!error.isEmpty())
                    QMetaObject::invokeMethod(store, [store, error] { store->reportFailure(error); }, Qt::QueuedConnection);
            } else if (job.kind == Job::Write) {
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

    // Returns false with an empty error for a job that a newer one has made pointless.
    bool perform(const Job &job, QString *error)
    {
        std::lock_guard files(m_fileMutex);
        if (job.number < m_done)
            return false;
        m_done = job.number;
        if (job.kind == Job::Remove)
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
            if (!makeFolders(m_folder)) {
                *error = cannotWrite(m_folder, errno);
                return false;
            }
            m_folderFd.reset(::open(encoded(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat info;
            if (!m_folderFd.isOpen() || ::fstat(m_folderFd.get(), &info) != 0) {
                *error = cannotWrite(m_folder, errno);
                m_folderFd.reset();
                return false;
            }
            // A folder made earlier with other rights is set to 0700; one of another user is refused.
            if ((info.st_mode & 07777) != 0700 && ::fchmod(m_folderFd.get(), 0700) != 0) {
                *error = cannotWrite(m_folder, errno);
                m_folderFd.reset();
                return false;
            }
        }
        const qint64 pid = QCoreApplication::applicationPid();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString id = copyPrefix + QString::number(pid) + QLatin1Char('-')
                + QString::number(QRandomGenerator::system()->generate64() & 0xffffffffffff, 36);
            const QByteArray lockName = encoded(id + lockSuffix);
            Descriptor lock(::openat(m_folderFd.get(), lockName.constData(),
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
                Descriptor lock(::openat(m_folderFd.get(), encoded(name).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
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

        const QByteArray temporary = encoded(m_id + temporarySuffix);
        const QByteArray copy = encoded(m_id + copySuffix);
        const int folder = m_folderFd.get();
        Descriptor file(::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!file.isOpen())
            return errno;
        auto removeTemporary = qScopeGuard([&] { ::unlinkat(folder, temporary.constData(), 0); });
        struct stat info;
        if (::fstat(file.get(), &info) != 0)
            return errno;
        // The umask can only take rights away, but an unusual one could leave the owner unable to read.
        if ((info.st_mode & 07777) != 0600 && ::fchmod(file.get(), 0600) != 0)
            return errno;
        const struct timespec changed = {time_t(job.changedMs / 1000), long(job.changedMs % 1000) * 1000000};
        const struct timespec times[2] = {changed, changed};
        if (!writeAll(file.get(), bytes) || ::futimens(file.get(), times) != 0 || ::fsync(file.get()) != 0)
            return errno;
        if (::close(file.release()) != 0)
            return errno;
        if (::renameat(folder, temporary.constData(), folder, copy.constData()) != 0)
            return errno;
        removeTemporary.dismiss();
        ::fsync(folder); // the rename's durability; the copy is in place either way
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
    Descriptor m_folderFd;
    Descriptor m_lockFd;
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
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/hearback"));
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
    }
}

void RecoveryStore::textChanged(const QString &text)
{
    m_text = text;
    noteChange();
}

void RecoveryStore::noteChange()
{
    m_dirty = true;
    ++m_changes;
    m_lastChangeMs = QDateTime::currentMSecsSinceEpoch();
    // Throttled, not debounced: steady typing still gets a copy every delay(). Taking the text of a
    // huge document costs the GUI thread milliseconds; copies then come less often, so that taking
    // them stays below 2 % of the time.
    if (!m_timer.isActive())
        m_timer.start(std::max(m_delay, int(std::min<qint64>(m_snapshotNs / 20000, 60000))));
}

QString RecoveryStore::snapshot() const
{
    return m_document ? m_document->toRawText() : m_text;
}

void RecoveryStore::handOver()
{
    if (!m_dirty)
        return;
    Job job;
    QElapsedTimer taking;
    taking.start();
    job.text = snapshot();
    m_snapshotNs = taking.nsecsElapsed();
    job.paragraphsAsNewlines = bool(m_document);
    job.changedMs = m_lastChangeMs;
    job.changes = m_changes;
    job.number = m_writer->nextNumber();
    m_writer->submit(std::move(job));
}

void RecoveryStore::markClean()
{
    m_timer.stop();
    m_dirty = false;
    Job job;
    job.kind = Job::Remove;
    job.number = m_writer->nextNumber();
    m_writer->submit(std::move(job));
}

bool RecoveryStore::writeNow()
{
    m_timer.stop();
    if (!m_dirty)
        return true;
    Job job;
    job.text = snapshot();
    job.paragraphsAsNewlines = bool(m_document);
    job.changedMs = m_lastChangeMs;
    job.changes = m_changes;
    job.number = m_writer->nextNumber();
    QString error;
    if (!m_writer->performNow(job, &error)) {
        reportFailure(error);
        return false;
    }
    m_warned = false;
    emit copyWritten(job.changes);
    return true;
}

QString RecoveryStore::takeOver(const Leftover &leftover)
{
    const QString text = restore(leftover);
    m_text = text;
    m_dirty = true;
    ++m_changes;
    m_lastChangeMs = leftover.changedAt.isValid() ? leftover.changedAt.toMSecsSinceEpoch()
                                                  : QDateTime::currentMSecsSinceEpoch();
    Job job;
    job.text = text;
    job.changedMs = m_lastChangeMs;
    job.changes = m_changes;
    job.number = m_writer->nextNumber();
    QString error;
    m_timer.stop();
    if (m_writer->performNow(job, &error)) {
        m_warned = false;
        emit copyWritten(job.changes);
        discard(leftover);
    } else {
        reportFailure(error); // the leftover stays where it is
    }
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
    Descriptor folderFd(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.isOpen())
        return found;
    const QStringList names = QDir(folder).entryList({copyPrefix + QLatin1Char('*') + copySuffix}, QDir::Files);
    for (const QString &name : names) {
        const QString path = QDir(folder).filePath(name);
        if (ownerRuns(folderFd.get(), idOf(path)))
            continue;
        QByteArray bytes;
        struct stat info;
        if (!readFile(path, &bytes) || ::stat(encoded(path).constData(), &info) != 0)
            continue; // gone meanwhile, or not ours to read
        Leftover leftover;
        leftover.path = path;
        leftover.characters = codePoints(QString::fromUtf8(bytes));
        leftover.changedAt = QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
        found.append(leftover);
    }
    std::sort(found.begin(), found.end(), [](const Leftover &a, const Leftover &b) { return a.changedAt > b.changedAt; });
    return found;
}

QString RecoveryStore::restore(const Leftover &leftover)
{
    QByteArray bytes;
    if (!readFile(leftover.path, &bytes))
        throw Failure(QStringLiteral("Der gerettete Text in \"%1\" kann nicht gelesen werden. %2")
                          .arg(leftover.path, systemErrorText(errno)));
    return QString::fromUtf8(bytes);
}

bool RecoveryStore::discard(const Leftover &leftover)
{
    const QString folder = QFileInfo(leftover.path).absolutePath();
    const QString id = idOf(leftover.path);
    Descriptor folderFd(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.isOpen())
        return false;
    // Holding the owner's lock while removing, so that a running program's copy is never taken.
    Descriptor lock(::openat(folderFd.get(), encoded(id + lockSuffix).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (lock.isOpen() && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    const bool removed = ::unlinkat(folderFd.get(), encoded(id + copySuffix).constData(), 0) == 0 || errno == ENOENT;
    if (lock.isOpen())
        ::unlinkat(folderFd.get(), encoded(id + lockSuffix).constData(), 0);
    ::fsync(folderFd.get());
    return removed;
}

QString RecoveryStore::offerText(const Leftover &leftover)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    return QStringLiteral("Hearback wurde beendet, ohne dass der Text gespeichert wurde. Den geretteten Text "
                          "(%1 Zeichen, Stand: %2) wiederherstellen?")
        .arg(german.toString(qlonglong(leftover.characters)),
             leftover.changedAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

QString RecoveryStore::discardQuestion()
{
    return QStringLiteral("Den geretteten Text endgültig löschen?");
}

QString RecoveryStore::keptText(const Leftover &leftover)
{
    return QStringLiteral("Der gerettete Text bleibt erhalten unter: ") + QDir::toNativeSeparators(leftover.path);
}
