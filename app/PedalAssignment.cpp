/*
 * Holds the rules for the pedals' commands and carries them to and from the settings as text ids.
 * load and store walk the pedals by number, so the values of Pedal must run from 0 to pedalCount −
 * 1 in the order of the commands array. A pedal without a command is stored as "none", which tells
 * it apart from one that was never chosen and keeps its default.
 */
#include "app/PedalAssignment.h"

#include "app/Settings.h"

namespace {
const QString none = QStringLiteral("none");
} // namespace

// True for the default assignment's middle pedal. The left pedal on PauseResume gives false, so it
// runs the command once per press.
bool PedalAssignment::playsWhileHeld(Pedal pedal) const
{
    return pedal == Pedal::Middle && !middleToggles && commandOf(pedal) == TypingCommand::PauseResume;
}

// These ids name the stored entries and are part of the combo boxes' object names in PedalDialog;
// a changed id would no longer find its stored choice.
const char *PedalAssignment::idOf(Pedal pedal)
{
    switch (pedal) {
    case Pedal::Left:
        return "left";
    case Pedal::Middle:
        return "middle";
    case Pedal::Right:
        return "right";
    }
    return "";
}

QString PedalAssignment::titleOf(Pedal pedal)
{
    switch (pedal) {
    case Pedal::Left:
        return QStringLiteral("Linkes Pedal");
    case Pedal::Middle:
        return QStringLiteral("Mittleres Pedal");
    case Pedal::Right:
        return QStringLiteral("Rechtes Pedal");
    }
    return {};
}

PedalAssignment PedalAssignment::load(const Settings &settings)
{
    PedalAssignment assignment;
    for (int i = 0; i < pedalCount; ++i) {
        const std::optional<QString> id = settings.pedalCommand(QLatin1String(idOf(Pedal(i))));
        if (!id)
            continue; // never chosen: the default stays
        assignment.commands[std::size_t(i)] = *id == none ? std::nullopt : typingCommandById(*id);
    }
    assignment.middleToggles = settings.middlePedalToggles();
    return assignment;
}

void PedalAssignment::store(Settings &settings) const
{
    for (int i = 0; i < pedalCount; ++i) {
        const std::optional<TypingCommand> command = commands[std::size_t(i)];
        settings.setPedalCommand(QLatin1String(idOf(Pedal(i))),
                                 command ? QLatin1String(infoOf(*command).id) : none);
    }
    settings.setMiddlePedalToggles(middleToggles);
}
