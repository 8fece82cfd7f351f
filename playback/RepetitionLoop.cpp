#include "playback/RepetitionLoop.h"

#include "core/FailureReport.h"
#include "playback/Player.h"
#include "playback/PositionFollower.h"

RepetitionLoop::RepetitionLoop(Player &player, const PositionFollower &follower, QObject *parent)
    : QObject(parent), m_player(player), m_follower(follower)
{
    m_timer.setObjectName(QStringLiteral("repeatTimer"));
    m_timer.setParent(this);
    // A coarse timer may fire up to 5 % late, 300 ms of a 6-second stretch: audible as a stretch that
    // sometimes runs on into the next words.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(fullPeriodMs());
    connect(&m_timer, &QTimer::timeout, this, &RepetitionLoop::onTimeout);
}

int RepetitionLoop::fullPeriodMs() const
{
    const qint64 stretchMs = m_segmentStretchMs > 0 ? m_segmentStretchMs : qint64(m_durationSeconds) * 1000;
    return int(stretchMs * 100 / m_tempoPercent);
}

void RepetitionLoop::onTimeout()
{
    // After a tempo change the period in progress ran shortened or stretched; the next ones are full.
    if (m_timer.interval() != fullPeriodMs())
        m_timer.setInterval(fullPeriodMs());
    FailureReport::guard([this] { repeatStretch(); });
}

void RepetitionLoop::setLoopStart(int ms)
{
    m_loopStart = ms;
    ++m_loopStartsSet;
    emit loopStartChanged(ms);
}

void RepetitionLoop::setDurationSeconds(int seconds)
{
    m_timer.stop();
    m_segmentStretchMs = 0;
    m_durationSeconds = seconds;
    m_timer.setInterval(fullPeriodMs());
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
    m_timer.start(fullPeriodMs());
}

void RepetitionLoop::setTempoPercent(int percent)
{
    percent = qBound(slowestTempo, percent, fastestTempo);
    if (percent == m_tempoPercent)
        return;
    const int previous = m_tempoPercent;
    m_tempoPercent = percent;
    m_player.setSpeed(percent / 100.0);
    if (m_timer.isActive()) {
        // What remains of this period is recording time played at the new tempo.
        const int remaining = int(qint64(m_timer.remainingTime()) * previous / percent);
        m_timer.start(qMax(remaining, 0)); // onTimeout() restores the full period after it
    } else {
        m_timer.setInterval(fullPeriodMs());
    }
    emit tempoChanged(percent);
}

void RepetitionLoop::repeatStretch()
{
    // At the end of the medium the stretch is heard again as anywhere else, until the user stops it.
    if ((m_player.isPlaying() || m_player.ranToEnd()) && !m_follower.isSliderHeld() && m_repeating) {
        const quint64 before = m_loopStartsSet;
        emit passHeard();
        if (m_loopStartsSet != before)
            return; // a listener went on to another stretch, which plays already
        m_player.seek(m_loopStart);
        m_player.play();
    }
}

void RepetitionLoop::stepForward()
{
    m_timer.stop();
    m_segmentStretchMs = 0;
    const int candidate = m_durationSeconds * 1000 + m_loopStart - m_overlapSeconds * 1000;
    // Asked first: without a medium the step fails here, before anything has changed.
    if (candidate < m_player.length())
        m_loopStart = aligned(candidate);
    setLoopStart(m_loopStart);
    jumpToLoopStart();
    startPeriod();
}

void RepetitionLoop::stepBack()
{
    m_timer.stop();
    m_segmentStretchMs = 0;
    // No check against the length: with an overlap above the duration a step back moves forward.
    const int candidate = m_loopStart - m_durationSeconds * 1000 + m_overlapSeconds * 1000;
    setLoopStart(candidate >= 0 ? aligned(candidate) : 0);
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

void RepetitionLoop::jumpToStretch(int ms, int lengthMs)
{
    m_player.seek(ms); // fails before anything changes when no medium is open
    m_timer.stop();
    m_segmentStretchMs = qMax(0, lengthMs);
    setLoopStart(ms);
    m_player.play();
    startPeriod();
}

void RepetitionLoop::jumpTo(int ms)
{
    m_player.seek(ms); // fails before anything changes when no medium is open
    m_timer.stop();
    m_segmentStretchMs = 0;
    setLoopStart(ms);
    m_player.play();
    startPeriod();
}

void RepetitionLoop::pauseOrResume()
{
    if (!m_player.isOpen())
        return;
    switch (m_player.mode()) {
    case Player::Mode::Paused:
        // Back a little first, so that the words cut off by the pause are heard whole.
        if (m_resumeBackMs > 0)
            m_player.seek(qMax(0, m_player.position() - m_resumeBackMs));
        m_player.play();
        break;
    case Player::Mode::Playing:
        m_player.pause();
        break;
    case Player::Mode::Stopped:
        if (m_player.ranToEnd()) {
            m_player.stop(); // the stretch repeating at the end counts as playing
            break;
        }
        [[fallthrough]];
    default:
        m_timer.stop();
        jumpToLoopStart();
        startPeriod();
        break;
    }
}

int RepetitionLoop::aligned(int candidateMs) const
{
    if (!m_aligner)
        return candidateMs;
    return m_aligner(candidateMs).value_or(candidateMs);
}

void RepetitionLoop::jumpToLoopStart()
{
    m_player.seek(m_loopStart);
    m_player.play();
}
