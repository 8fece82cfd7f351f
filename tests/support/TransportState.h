#pragma once

#include <QString>
#include <QToolButton>

#include "app/TransportBar.h"
#include "playback/Player.h"

// The transport enables Play while a medium is open and not playing, Pause and Stop while it runs
// (also while it stands at the end after playing there, where the stretch repeats).
inline bool buttonsFollowPlayer(const TransportBar &transport, const Player &player)
{
    using Mode = Player::Mode;
    const Mode mode = player.mode();
    const bool running = mode == Mode::Playing || mode == Mode::Paused || player.ranToEnd();
    return transport.playButton()->isEnabled() == (player.isOpen() && mode != Mode::Playing)
        && transport.pauseButton()->isEnabled() == running && transport.stopButton()->isEnabled() == running;
}

// The player's state and its buttons, for a failure message.
inline QString buttonStates(const TransportBar &transport, const Player &player)
{
    return QStringLiteral("mode %1, open %2, play %3, pause %4, stop %5")
        .arg(int(player.mode()))
        .arg(player.isOpen())
        .arg(transport.playButton()->isEnabled())
        .arg(transport.pauseButton()->isEnabled())
        .arg(transport.stopButton()->isEnabled());
}
