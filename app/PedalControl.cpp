#include "app/PedalControl.h"

#include <QApplication>

#include "app/FailureDisplay.h"
#include "playback/Recording.h"

PedalControl::PedalControl(Recording &recording, Runner run, QObject *parent)
    : QObject(parent), m_recording(recording), m_run(std::move(run))
{
}

void PedalControl::pedalChanged(Pedal pedal, bool down)
{
    // While a dialog or a message asks something, a foot does not reach past it (a failing step would
    // pile message on message); letting go of a pedal that plays still pauses.
    if (down && QApplication::activeModalWidget())
        return;
    FailureDisplay::run([&] {
        bool &holding = m_holdingToPlay[std::size_t(pedal)];
        if (down && m_assignment.playsWhileHeld(pedal)) {
            holding = true;
            playWhileHeld(true);
        } else if (!down && holding) {
            holding = false;
            playWhileHeld(false);
        } else if (down) {
            if (const std::optional<TypingCommand> command = m_assignment.commandOf(pedal))
                m_run(*command);
        }
    });
}

void PedalControl::playWhileHeld(bool down)
{
    // Pause / Weiter only where it moves the right way: resuming honours "Beim Fortsetzen zurückspringen".
    const bool playing = m_recording.player().isPlaying();
    if (down != playing)
        m_recording.loop().pauseOrResume();
}
