#include "playback/Player.h"

#include "playback/PlaybackError.h"

Player::Player(std::unique_ptr<MediaEngine> engine, QObject *parent) : QObject(parent), m_engine(std::move(engine))
{
    m_engine->setParent(nullptr); // owned here, destroyed with the player
    connect(m_engine.get(), &MediaEngine::stateChanged, this, &Player::noteMode);
    connect(m_engine.get(), &MediaEngine::openFinished, this, &Player::openFinished);
}

void Player::noteMode()
{
    const Mode now = m_engine->mode();
    if (now != Mode::Stopped)
        m_ranToEnd = false;
    else if (m_lastMode == Mode::Playing && !m_inCommand)
        m_ranToEnd = true; // no one asked it to stand still
    m_lastMode = now;
    emit stateChanged();
}

template <typename Command> void Player::command(Command run, bool endsRun)
{
    const bool wasAtEnd = m_ranToEnd;
    if (endsRun)
        m_ranToEnd = false;
    m_inCommand = true;
    try {
        run();
    } catch (...) {
        m_inCommand = false;
        throw;
    }
    m_inCommand = false;
    m_lastMode = m_engine->mode();
    if (wasAtEnd != m_ranToEnd)
        emit stateChanged();
}

Player::~Player()
{
    // Closes while m_engine still exists and its signal is still connected.
    m_engine->close();
}

// While a file loads in the background there is no medium yet, but one is coming: a command meanwhile does
// nothing, as the engine does without a medium, and tells the user nothing.
void Player::requireOpen() const
{
    if (!m_engine->isOpen() && !m_engine->isOpening())
        throw PlaybackError::noDeviceOpen();
}

void Player::open(const QString &path)
{
    command([&] { m_engine->open(path); });
}

void Player::startOpening(const QString &path)
{
    m_engine->startOpening(path);
}

bool Player::isOpening() const
{
    return m_engine->isOpening();
}

void Player::close()
{
    command([&] { m_engine->close(); });
}

bool Player::isOpen() const
{
    return m_engine->isOpen();
}

int Player::length() const
{
    requireOpen();
    return m_engine->length();
}

int Player::position() const
{
    // Gives 0 rather than throwing, so a display may poll it with no medium open.
    return m_engine->isOpen() ? m_engine->position() : 0;
}

void Player::seek(int ms)
{
    requireOpen();
    command([&] { m_engine->seek(ms); });
}

void Player::play()
{
    requireOpen();
    command([this] { m_engine->play(); }, false);
}

void Player::pause()
{
    command([&] { m_engine->pause(); });
}

void Player::stop()
{
    command([&] { m_engine->stop(); });
}

void Player::togglePause()
{
    if (m_ranToEnd)
        stop(); // the repetition at the end is what runs
    else if (m_engine->mode() == Mode::Playing)
        pause();
    else if (m_engine->mode() == Mode::Paused)
        play();
}

void Player::setSpeed(double factor)
{
    m_engine->setSpeed(factor);
}

Player::Mode Player::mode() const
{
    return m_engine->mode();
}
