#include "playback/Player.h"

#include "playback/PlaybackError.h"

Player::Player(std::unique_ptr<MediaEngine> engine, QObject *parent) : QObject(parent), m_engine(std::move(engine))
{
    m_engine->setParent(nullptr); // owned here, destroyed with the player
    connect(m_engine.get(), &MediaEngine::stateChanged, this, &Player::stateChanged);
    connect(m_engine.get(), &MediaEngine::openFinished, this, &Player::openFinished);
}

Player::~Player()
{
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
    m_engine->open(path);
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
    m_engine->close();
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
    return m_engine->isOpen() ? m_engine->position() : 0;
}

void Player::seek(int ms)
{
    requireOpen();
    m_engine->seek(ms);
}

void Player::play()
{
    requireOpen();
    m_engine->play();
}

void Player::pause()
{
    m_engine->pause();
}

void Player::stop()
{
    m_engine->stop();
}

void Player::togglePause()
{
    if (m_engine->mode() == Mode::Playing)
        m_engine->pause();
    else if (m_engine->mode() == Mode::Paused)
        m_engine->play();
}

void Player::setSpeed(double factor)
{
    m_engine->setSpeed(factor);
}

Player::Mode Player::mode() const
{
    return m_engine->mode();
}
