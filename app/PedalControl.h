#pragma once

#include <QObject>
#include <functional>

#include "app/PedalAssignment.h"

class Recording;

// Turns the pedals' downs and ups into the commands assigned to them. A pedal that plays while held
// resumes (or starts the stretch) when it goes down and pauses when it comes up, also when its device is
// unplugged while held: the reader lets go of every pedal at the end. Presses are ignored while a dialog
// or a message is open.
class PedalControl : public QObject {
    Q_OBJECT
public:
    using Runner = std::function<void(TypingCommand)>;

    PedalControl(Recording &recording, Runner run, QObject *parent = nullptr);

    const PedalAssignment &assignment() const { return m_assignment; }
    void setAssignment(const PedalAssignment &assignment) { m_assignment = assignment; }

    // Runs through the failure display.
    void pedalChanged(Pedal pedal, bool down);

private:
    void playWhileHeld(bool down);

    Recording &m_recording;
    Runner m_run;
    PedalAssignment m_assignment;
    // Which pedals went down under the assignment in force then: a change while one is held does not
    // turn its release into something else.
    std::array<bool, pedalCount> m_holdingToPlay{};
};
