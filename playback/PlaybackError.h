#pragma once

#include "core/Failure.h"

// A failure of the media player: a refused file, or an operation that needs a medium while none is open.
class PlaybackError : public Failure {
public:
    using Failure::Failure;

    static PlaybackError noDeviceOpen() { return PlaybackError(QStringLiteral("Kein MCI-Gerät geöffnet")); }
    static PlaybackError unknownCode() { return PlaybackError(QStringLiteral("Unbekannter Fehler-Code")); }
};
