#pragma once

#include "app/Failure.h"

// A failure of the media player: a refused file, or an operation that needs a medium while none is open.
class EMCIDeviceError : public Failure {
public:
    using Failure::Failure;

    static EMCIDeviceError noDeviceOpen() { return EMCIDeviceError(QStringLiteral("Kein MCI-Gerät geöffnet")); }
    static EMCIDeviceError unknownCode() { return EMCIDeviceError(QStringLiteral("Unbekannter Fehler-Code")); }
};
