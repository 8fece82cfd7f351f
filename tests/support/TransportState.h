#pragma once

#include <QString>
#include <QToolButton>

#include "app/TMediaPlayer.h"

// The transport enables Play while a medium is open and not playing, Pause and Stop while it runs.
inline bool buttonsFollowPlayer(const TMediaPlayer &player)
{
    using Mode = MediaEngine::Mode;
    const Mode mode = player.Mode();
    const bool running = mode == Mode::Playing || mode == Mode::Paused;
    return player.playButton()->isEnabled() == (player.engine().isOpen() && mode != Mode::Playing)
        && player.pauseButton()->isEnabled() == running && player.stopButton()->isEnabled() == running;
}

// The player's state and its buttons, for a failure message.
inline QString buttonStates(const TMediaPlayer &player)
{
    return QStringLiteral("mode %1, open %2, play %3, pause %4, stop %5")
        .arg(int(player.Mode()))
        .arg(player.engine().isOpen())
        .arg(player.playButton()->isEnabled())
        .arg(player.pauseButton()->isEnabled())
        .arg(player.stopButton()->isEnabled());
}
