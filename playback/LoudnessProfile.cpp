#include "playback/LoudnessProfile.h"

#include "playback/LoudnessDecoder.h"

#include "core/LocalPath.h"

#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

std::atomic_int runningCount{0};
std::atomic_int cancelledCount{0};

// Sends a worker's results to the profile. It lives on the profile's thread and is emitted from the worker:
// a queued signal is the one way across that stays safe when the profile is deleted meanwhile.
class LoudnessMessenger : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void duration(quint64 generation, int durationMs);
    void levels(quint64 generation, const QList<qint16> &levels);
    void ended(quint64 generation, bool decoded);
};

} // namespace

LoudnessProfile::LoudnessProfile(QObject *parent) : QObject(parent) {}

LoudnessProfile::~LoudnessProfile()
{
    stopWorker();
    for (QThread *thread : std::as_const(m_threads)) {
        thread->wait();
        delete thread;
    }
}

int LoudnessProfile::runningWorkers()
{
    return runningCount.load();
}

int LoudnessProfile::cancelledWorkers()
{
    return cancelledCount.load();
}

void LoudnessProfile::stopWorker()
{
    if (m_cancel)
        m_cancel->store(true);
    m_cancel.reset();
    ++m_generation;
}

void LoudnessProfile::clear()
{
    const bool hadProfile = m_state != State::Empty;
    forget();
    if (hadProfile)
        emit reset();
}

void LoudnessProfile::forget()
{
    stopWorker();
    m_state = State::Empty;
    m_path.clear();
    m_levels = {};
    m_durationMs = 0;
}

void LoudnessProfile::analyse(const QString &path)
{
    forget();
    const LocalFileInfo info(path);
    m_path = info.absoluteFilePath();
    // Only a regular file: reading a pipe or a device could block the worker beyond cancelling.
    if (!info.isFile()) {
        m_state = State::Unavailable;
        emit reset();
        emit finished();
        return;
    }
    m_state = State::Analysing;

    const quint64 generation = m_generation;
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_cancel = cancel;
    auto *messenger = new LoudnessMessenger;
    connect(messenger, &LoudnessMessenger::duration, this, &LoudnessProfile::receiveDuration);
    connect(messenger, &LoudnessMessenger::levels, this, &LoudnessProfile::receiveLevels);
    connect(messenger, &LoudnessMessenger::ended, this, &LoudnessProfile::receiveEnd);

    ++runningCount;
    QThread *thread = QThread::create([messenger, generation, cancel, absolutePath = m_path] {
        // Below the GUI thread and the player's threads when they compete for a core (Linux gives each
        // thread its own nice value; Qt's thread priorities do nothing for ordinary threads there).
        setpriority(PRIO_PROCESS, id_t(gettid()), 10);
        LoudnessDecoder decoder;
        decoder.onDuration = [&](int durationMs) { emit messenger->duration(generation, durationMs); };
        decoder.onLevels = [&](QList<qint16> &&levels) { emit messenger->levels(generation, levels); };
        const bool decoded = decoder.run(absolutePath, *cancel);
        if (cancel->load())
            ++cancelledCount;
        else
            emit messenger->ended(generation, decoded);
        --runningCount;
    });
    thread->setObjectName(QStringLiteral("loudness"));
    messenger->setParent(thread); // deleted with the thread, on this thread, after the worker is done
    m_threads.append(thread);
    connect(thread, &QThread::finished, this, [this, thread] {
        m_threads.removeOne(thread);
        thread->deleteLater();
    });
    thread->start();
    // Last, so that a receiver may start or clear again.
    emit reset();
}

void LoudnessProfile::receiveDuration(quint64 generation, int durationMs)
{
    if (generation != m_generation)
        return;
    m_durationMs = durationMs;
    // A stated length that is far too long must not reserve memory for it.
    m_levels.reserve(qMin(durationMs, 24 * 3600 * 1000) / stepMs + 1);
}

void LoudnessProfile::receiveLevels(quint64 generation, const QList<qint16> &levels)
{
    if (generation != m_generation)
        return;
    m_levels.append(levels);
    emit progressed(analysedMs());
}

void LoudnessProfile::receiveEnd(quint64 generation, bool decoded)
{
    if (generation != m_generation)
        return;
    m_cancel.reset();
    if (decoded) {
        m_state = State::Complete;
        m_durationMs = analysedMs();
        m_levels.squeeze();
    } else {
        m_state = State::Unavailable;
        m_levels = {};
        m_durationMs = 0;
    }
    emit finished();
}

#include "LoudnessProfile.moc"
