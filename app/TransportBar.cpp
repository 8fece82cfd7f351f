#include "app/TransportBar.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

#include "app/FailureDisplay.h"
#include "playback/Player.h"

namespace {
QToolButton *transportButton(QWidget *parent, const QString &name, QStyle::StandardPixmap icon,
                             const QString &toolTip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(toolTip);
    // Reachable with Tab, but a click leaves the focus where it is, so typing goes on after Play.
    button->setFocusPolicy(Qt::TabFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Disabled until updateButtons, at the end of the constructor, enables what the player's state
    // allows.
    button->setEnabled(false);
    return button;
}
} // namespace

TransportBar::TransportBar(Player &player, QWidget *parent) : QWidget(parent), m_player(player)
{
    m_play = transportButton(this, QStringLiteral("playButton"), QStyle::SP_MediaPlay, QStringLiteral("Wiedergabe"));
    m_pause = transportButton(this, QStringLiteral("pauseButton"), QStyle::SP_MediaPause, QStringLiteral("Pause"));
    m_stop = transportButton(this, QStringLiteral("stopButton"), QStyle::SP_MediaStop, QStringLiteral("Stopp"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_play);
    layout->addWidget(m_pause);
    layout->addWidget(m_stop);
    setTabOrder(m_play, m_pause);
    setTabOrder(m_pause, m_stop);

    connect(m_play, &QToolButton::clicked, this, [this] { FailureDisplay::run([this] { m_player.play(); }); });
    connect(m_pause, &QToolButton::clicked, this, [this] { FailureDisplay::run([this] { m_player.togglePause(); }); });
    connect(m_stop, &QToolButton::clicked, this, [this] { FailureDisplay::run([this] { m_player.stop(); }); });
    connect(&m_player, &Player::stateChanged, this, &TransportBar::updateButtons);
    // The signal tells only of later changes, so the state the player is in already is taken over
    // here.
    updateButtons();
}

void TransportBar::updateButtons()
{
    const Player::Mode mode = m_player.mode();
    const bool playing = mode == Player::Mode::Playing;
    // Standing at the end after playing there, the stretch still repeats: Pause and Stop end that.
    const bool running = playing || mode == Player::Mode::Paused || m_player.ranToEnd();
    // A focused button that turns disabled would hand the focus to the next control in the tab order,
    // the position slider, and engage it; keep the focus inside the strip instead.
    const std::pair<QToolButton *, bool> states[] = {
        {m_play, m_player.isOpen() && !playing}, {m_pause, running}, {m_stop, running}};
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
    if (focusLeaving && focusTarget)
        focusTarget->setFocus(Qt::OtherFocusReason);
    for (const auto &[button, enabled] : states)
        if (!enabled)
            button->setEnabled(false);
}
