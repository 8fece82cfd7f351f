#pragma once

#include <QString>
#include <array>
#include <optional>

#include "app/TypingCommands.h"
#include "input/PedalModels.h"

class Settings;

// What each foot pedal does: one command each, run when it goes down. The middle pedal on "Pause / Weiter"
// either plays while held and pauses when let go (the usual way, at first start) or toggles on each press.
struct PedalAssignment {
    std::array<std::optional<TypingCommand>, pedalCount> commands{TypingCommand::StepBack, TypingCommand::PauseResume,
                                                                  TypingCommand::StepForward};
    bool middleToggles = false;

    std::optional<TypingCommand> commandOf(Pedal pedal) const { return commands[std::size_t(pedal)]; }
    // Whether the pedal plays while it is held rather than running its command once.
    bool playsWhileHeld(Pedal pedal) const;

    static const char *idOf(Pedal pedal);
    static QString titleOf(Pedal pedal);
    static PedalAssignment load(const Settings &settings);
    void store(Settings &settings) const;
    bool operator==(const PedalAssignment &) const = default;
};
