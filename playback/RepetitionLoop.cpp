#include "playback/RepetitionLoop.h"

#include "core/FailureReport.h"
#include "playback/Player.h"
#include "playback/PositionFollower.h"

RepetitionLoop::RepetitionLoop(Player &player, const PositionFollower &follower, QObject *parent)
    : QObject(parent), m_player(player), m_follower(follower)
{
    m_timer.setObjectName(QStringLiteral("repeatTimer"));
    m_timer.setParent(this);
    m_timer.setInterval(m_durationSeconds * 1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { FailureReport::guard([this] { restart(); }); });
}

void RepetitionLoop::setLoopStart(int ms)
{
    m_loopStart = ms;
    emit loopStartChanged(ms);
}

void RepetitionLoop::setDurationSeconds(int seconds)
{
    m_timer.stop();
    m_timer.setInterval(seconds * 1000);
    m_durationSeconds = seconds;
    emit durationChanged(seconds);
    startPeriod();
}

void RepetitionLoop::setOverlapSeconds(int seconds)
{
    m_overlapSeconds = seconds;
    emit overlapChanged(seconds);
}

void RepetitionLoop::startPeriod()
{
    m_timer.start();
}

void RepetitionLoop::restart()
{
    if (m_player.isPlaying() && !m_follower.isEngaged() && m_repeating) {
        m_player.seek(m_loopStart);
        m_player.play();
    }
}

void RepetitionLoop::stepForward()
{
    m_timer.stop();
    const int candidate = m_durationSeconds * 1000 + m_loopStart - m_overlapSeconds * 1000;
    // Asked first: without a medium the step fails here, before anything has changed.
    if (candidate < m_player.length())
        m_loopStart = candidate;
    setLoopStart(m_loopStart);
    jumpToLoopStart();
    startPeriod();
}

void RepetitionLoop::stepBack()
{
    m_timer.stop();
    // No check against the length: with an overlap above the duration a step back moves forward.
    const int candidate = m_loopStart - m_durationSeconds * 1000 + m_overlapSeconds * 1000;
    setLoopStart(candidate >= 0 ? candidate : 0);
    jumpToLoopStart();
    startPeriod();
}

void RepetitionLoop::jumpToSecond(int second)
{
    const int position = second * 1000;
    m_player.seek(position); // fails before anything changes when no medium is open
    setLoopStart(position);
    m_player.play();
}

void RepetitionLoop::jumpToLoopStart()
{
    m_player.seek(m_loopStart);
    m_player.play();
}
