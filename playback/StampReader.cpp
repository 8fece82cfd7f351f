#include "playback/StampReader.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// What the reader and its thread share; the thread keeps it alive after the reader is gone.
struct StampReader::Shared {
    Take take;
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<QString> question;
    StampReader *owner = nullptr; // null once the reader is gone
    bool threadStarted = false;

    void serve();
};

void StampReader::Shared::serve()
{
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return !owner || question; });
        if (!owner)
            return;
        const QString path = *std::exchange(question, std::nullopt);
        lock.unlock();
        const FileStamp stamp = take(path);
        lock.lock();
        // Posted under the lock, so the reader cannot go in between; a reader gone before the call is
        // delivered takes its posted calls with it.
        if (owner)
            QMetaObject::invokeMethod(
                owner, [reader = owner, path, stamp] { reader->takeAnswer(path, stamp); }, Qt::QueuedConnection);
    }
}

StampReader::StampReader(Take take, QObject *parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->take = std::move(take);
    m_shared->owner = this;
}

StampReader::~StampReader()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->owner = nullptr;
    m_shared->wake.notify_one();
}

bool StampReader::ask(const QString &path)
{
    if (m_asking)
        return false;
    m_asking = true;
    const std::lock_guard lock(m_shared->mutex);
    m_shared->question = path;
    if (!m_shared->threadStarted) {
        // Started at the first question, so a reader that never asks costs no thread.
        std::thread([shared = m_shared] { shared->serve(); }).detach();
        m_shared->threadStarted = true;
    }
    m_shared->wake.notify_one();
    return true;
}

void StampReader::takeAnswer(const QString &path, const FileStamp &stamp)
{
    m_asking = false;
    emit answered(path, stamp);
}
