#include "playback/MediumWatch.h"

MediumWatch::MediumWatch(QObject *parent, StampReader::Take take) : QObject(parent), m_reader(std::move(take))
{
    m_timer.setObjectName(QStringLiteral("mediumWatchTimer"));
    m_timer.setParent(this);
    m_reader.setParent(this);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &MediumWatch::look);
    connect(&m_reader, &StampReader::answered, this, [this](const QString &, const FileStamp &stamp) {
        takeStamp(stamp);
    });
}

void MediumWatch::watch(const QString &path)
{
    m_path = path;
    ++m_watchNumber;
    m_haveOpened = false;
    m_timer.start();
    look();
}

void MediumWatch::stop()
{
    m_timer.stop();
    m_path.clear();
    ++m_watchNumber;
    m_haveOpened = false;
}

void MediumWatch::look()
{
    if (!m_path.isEmpty() && m_reader.ask(m_path))
        m_askedFor = m_watchNumber;
}

void MediumWatch::takeStamp(const FileStamp &now)
{
    if (m_askedFor != m_watchNumber) {
        // A look at what was watched before: the file now watched is looked at at once.
        look();
        return;
    }
    if (!m_haveOpened) {
        m_opened = now;
        m_lastSeen = now;
        m_haveOpened = true;
        emit looked();
        return;
    }
    // A file gone from its place still plays from the player's own handle: nothing to take anew.
    const bool settled = now == m_lastSeen;
    m_lastSeen = now;
    if (now.exists && now != m_opened && settled) {
        m_opened = now;
        emit changed();
    }
    emit looked();
}
