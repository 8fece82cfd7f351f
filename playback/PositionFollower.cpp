/*
 * Turns timer ticks into reports of the play position in whole seconds. Holding the slider stops
 * the timer and also sets a flag, which silences tick() and reportNow() even if start() is called
 * meanwhile.
 */
#include "playback/PositionFollower.h"

#include "core/FailureReport.h"
#include "playback/Player.h"

PositionFollower::PositionFollower(const Player &player, QObject *parent) : QObject(parent), m_player(player)
{
    m_timer.setObjectName(QStringLiteral("followTimer"));
    m_timer.setParent(this);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { FailureReport::guard([this] { tick(); }); });
}

void PositionFollower::start()
{
    if (!m_timer.isActive())
        m_timer.start();
}

void PositionFollower::sliderTaken()
{
    m_timer.stop();
    m_sliderHeld = true;
}

void PositionFollower::sliderReleased()
{
    m_sliderHeld = false;
    // Counts a full second afresh, so the first tick comes 1000 ms after release.
    m_timer.start();
}

void PositionFollower::tick()
{
    if (!m_player.isPlaying() || m_sliderHeld)
        return;
    // Integer division drops the fraction: 61999 ms is reported as 61.
    emit positionFollowed(m_player.position() / 1000);
}

void PositionFollower::reportNow()
{
    if (!m_sliderHeld)
        emit positionFollowed(m_player.position() / 1000);
}
