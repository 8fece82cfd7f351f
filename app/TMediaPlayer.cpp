/*
 * Puts a Play, Pause and Stop strip in front of one media engine and passes the window's calls on
 * to it. No playback state is kept here: clicks and method calls go to the engine, its
 * stateChanged signal comes back to updateButtons, and the buttons are set from what the engine
 * then reports. Clicks run inside FailureDisplay::run, while the public methods let exceptions
 * pass to their caller.
 */
#include "app/TMediaPlayer.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

#include "app/FailureDisplay.h"
#include "playback/PlaybackError.h"

namespace {
// The button starts disabled, so it cannot be used before updateButtons has asked the engine what
// is possible.
QToolButton *transportButton(QWidget *parent, QStyle::StandardPixmap icon, const QString &toolTip)
{
    auto *button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(toolTip);
    // Reachable with Tab, but a click leaves the focus where it is, so typing goes on after Play.
    button->setFocusPolicy(Qt::TabFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setEnabled(false);
    return button;
}
} // namespace

TMediaPlayer::TMediaPlayer(std::unique_ptr<MediaEngine> engine, QWidget *parent)
    : QWidget(parent), m_engine(std::move(engine))
{
    m_engine->setParent(nullptr); // owned here, destroyed with the player
    m_play = transportButton(this, QStyle::SP_MediaPlay, QStringLiteral("Wiedergabe"));
    m_pause = transportButton(this, QStyle::SP_MediaPause, QStringLiteral("Pause"));
    m_stop = transportButton(this, QStyle::SP_MediaStop, QStringLiteral("Stopp"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_play);
    layout->addWidget(m_pause);
    layout->addWidget(m_stop);
    setTabOrder(m_play, m_pause);
    setTabOrder(m_pause, m_stop);

    connect(m_play, &QToolButton::clicked, this, [this] { FailureDisplay::run([this] { m_engine->play(); }); });
    connect(m_pause, &QToolButton::clicked, this, [this] { FailureDisplay::run([this] { onPauseClicked(); }); });
    connect(m_stop, &QToolButton::clicked, this, [this] { FailureDisplay::run([this] { m_engine->stop(); }); });
    connect(m_engine.get(), &MediaEngine::stateChanged, this, &TMediaPlayer::updateButtons);
    // stateChanged reports later changes only, so the starting state is read once by hand.
    updateButtons();
}

// Destroying the player closes the medium.
TMediaPlayer::~TMediaPlayer()
{
    m_engine->close();
}

// In a mode other than these two, a click leaves the engine alone.
void TMediaPlayer::onPauseClicked()
{
    // Pause pauses while playing and resumes while paused.
    if (m_engine->mode() == MediaEngine::Mode::Playing)
        m_engine->pause();
    else if (m_engine->mode() == MediaEngine::Mode::Paused)
        m_engine->play();
}

// Goes over the same table in steps: enable what is allowed, move the focus, then disable the
// rest. For example, when Play is pressed from the keyboard and the engine reports Playing, Pause
// and Stop are enabled first, Play is found to hold the focus, Pause takes it as the first enabled
// button, and only then is Play disabled.
void TMediaPlayer::updateButtons()
{
    const MediaEngine::Mode mode = m_engine->mode();
    const bool playing = mode == MediaEngine::Mode::Playing;
    const bool running = playing || mode == MediaEngine::Mode::Paused;
    // A focused button that turns disabled would hand the focus to the next control in the tab order,
    // the position slider, and engage it; keep the focus inside the strip instead.
    const std::pair<QToolButton *, bool> states[] = {
        {m_play, m_engine->isOpen() && !playing}, {m_pause, running}, {m_stop, running}};
    QToolButton *focusTarget = nullptr;
    bool focusLeaving = false;
    for (const auto &[button, enabled] : states) {
        if (enabled) {
            button->setEnabled(true);
            if (!focusTarget)
                focusTarget = button;
        } else if (button->hasFocus()) {
            focusLeaving = true;
        }
    }
    // When no button is enabled there is no target, and Qt moves the focus as usual.
    if (focusLeaving && focusTarget)
        focusTarget->setFocus(Qt::OtherFocusReason);
    for (const auto &[button, enabled] : states)
        if (!enabled)
            button->setEnabled(false);
}

void TMediaPlayer::requireOpen() const
{
    if (!m_engine->isOpen())
        throw PlaybackError::noDeviceOpen();
}

void TMediaPlayer::Open()
{
    m_engine->open(FileName);
}

void TMediaPlayer::Close()
{
    m_engine->close();
}

int TMediaPlayer::Length() const
{
    requireOpen();
    return m_engine->length();
}

// Unlike Length, this gives 0 without a medium instead of throwing, so it can be asked before
// anything is opened.
int TMediaPlayer::Position() const
{
    return m_engine->isOpen() ? m_engine->position() : 0;
}

void TMediaPlayer::setPosition(int ms)
{
    requireOpen();
    m_engine->seek(ms);
}

void TMediaPlayer::Play()
{
    requireOpen();
    m_engine->play();
}

MediaEngine::Mode TMediaPlayer::Mode() const
{
    return m_engine->mode();
}
