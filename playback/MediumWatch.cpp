#include "playback/MediumWatch.h"

#include "core/LocalPath.h"

#include <sys/stat.h>

MediumWatch::MediumWatch(QObject *parent) : QObject(parent)
{
    m_timer.setObjectName(QStringLiteral("mediumWatchTimer"));
    m_timer.setParent(this);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &MediumWatch::look);
}

void MediumWatch::watch(const QString &path)
{
    m_path = path;
    m_opened = stampNow();
    m_lastSeen = m_opened;
    m_timer.start();
}

void MediumWatch::stop()
{
    m_timer.stop();
    m_path.clear();
}

MediumWatch::Stamp MediumWatch::stampNow() const
{
    struct stat info {};
    if (::stat(encodeLocalPath(m_path).constData(), &info) != 0)
        return {};
    return {true, qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

void MediumWatch::look()
{
    if (m_path.isEmpty())
        return;
    const Stamp now = stampNow();
    // A file gone from its place still plays from the player's own handle: nothing to take anew.
    if (!now.exists || now == m_opened) {
        m_lastSeen = now;
        return;
    }
    const bool settled = now == m_lastSeen;
    m_lastSeen = now;
    if (!settled)
        return;
    m_opened = now;
    emit changed();
}
