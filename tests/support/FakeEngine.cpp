/*
 * Keeps a position, a mode and a log of calls in place of real playback. Mode changes go through
 * setMode(), which stores the mode before it emits stateChanged(), so listeners already read the
 * new state.
 */
#include "support/FakeEngine.h"

void FakeEngine::open(const QString &path)
{
    calls << QStringLiteral("open ") + path;
    // A refused open is still logged, but leaves mode and position untouched.
    if (!refusal.isEmpty())
        throw PlaybackError(refusal);
    m_open = true;
    m_position = 0;
    setMode(Mode::Stopped);
}

void FakeEngine::close()
{
    calls << QStringLiteral("close");
    m_open = false;
    m_position = 0;
    setMode(Mode::NotOpen);
}

void FakeEngine::seek(int ms)
{
    calls << QStringLiteral("seek %1").arg(ms);
    if (ms >= 0 && ms <= mediumLength)
        m_position = ms;
    // Even a seek out of range stops playback, so callers must play() again afterwards.
    setMode(Mode::Stopped);
}

void FakeEngine::play()
{
    calls << QStringLiteral("play");
    setMode(m_position < mediumLength ? Mode::Playing : Mode::Stopped);
}

void FakeEngine::pause()
{
    calls << QStringLiteral("pause");
    setMode(Mode::Paused);
}

void FakeEngine::stop()
{
    calls << QStringLiteral("stop");
    setMode(Mode::Stopped);
}

void FakeEngine::setSpeed(double factor)
{
    calls << QStringLiteral("speed %1").arg(factor);
}

void FakeEngine::setSoundOutput(bool heard)
{
    m_soundOutput = heard;
    emit soundOutputChanged();
}

void FakeEngine::advance(int ms)
{
    if (m_mode != Mode::Playing)
        return;
    // With 10500 ms of medium, 1000 ms from 10000 end at 10500, stopped.
    m_position = qMin(m_position + ms, mediumLength);
    if (m_position == mediumLength)
        setMode(Mode::Stopped);
}

void FakeEngine::setMode(Mode mode)
{
    m_mode = mode;
    emit stateChanged();
}
