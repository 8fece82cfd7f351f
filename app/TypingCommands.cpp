/*
 * Keeps one fixed table that ties each typing command to its stored id, German title, fixed key
 * and, where it has one, menu action. The three public functions read that same table: as a whole,
 * by command, or by id. Lookup by command uses the enum value as an index, so the rows must stand
 * in the order in which TypingCommand declares its values.
 */
#include "app/TypingCommands.h"

#include <array>

namespace {

// Built on the first call and kept until the program ends, so the spans and references handed out
// stay valid meanwhile.
const std::array<TypingCommandInfo, 11> &commands()
{
    // In the order of the keys under the buttons, then of the Wiedergabe and Text menus.
    static const std::array<TypingCommandInfo, 11> all{{
        {TypingCommand::StepForward, "stepForward", QStringLiteral("Loop vorwärts"),
         QKeySequence(Qt::CTRL | Qt::Key_Space), nullptr},
        {TypingCommand::StepBack, "stepBack", QStringLiteral("Loop zurück"),
         QKeySequence(Qt::SHIFT | Qt::Key_Space), nullptr},
        {TypingCommand::PauseResume, "pauseOrResume", QStringLiteral("Pause / Weiter"),
         QKeySequence(Qt::Key_Escape), "pauseOrResumeAction"},
        {TypingCommand::Slower, "slower", QStringLiteral("Langsamer"), QKeySequence(Qt::Key_F3), "slowerAction"},
        {TypingCommand::Faster, "faster", QStringLiteral("Schneller"), QKeySequence(Qt::Key_F4), "fasterAction"},
        {TypingCommand::InsertTimeMark, "insertTimeMark", QStringLiteral("Zeitmarke einfügen"),
         QKeySequence(Qt::CTRL | Qt::Key_J), "insertTimeMarkAction"},
        {TypingCommand::JumpToTimeMark, "jumpToTimeMark", QStringLiteral("Zur Zeitmarke springen"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J), "jumpToTimeMarkAction"},
        {TypingCommand::NextMark, "nextMark", QStringLiteral("Nächste Zeitmarke als Loop-Anfang"),
         QKeySequence(Qt::ALT | Qt::Key_Down), "nextMarkAction"},
        {TypingCommand::PreviousMark, "previousMark", QStringLiteral("Vorige Zeitmarke als Loop-Anfang"),
         QKeySequence(Qt::ALT | Qt::Key_Up), "previousMarkAction"},
        {TypingCommand::ChangeSpeaker, "changeSpeaker", QStringLiteral("Sprecherwechsel"),
         QKeySequence(Qt::Key_F2), "changeSpeakerAction"},
        {TypingCommand::NextUnsure, "nextUnsure", QStringLiteral("Nächste unsichere Stelle"),
         QKeySequence(Qt::ALT | Qt::Key_U), "nextUnsureAction"},
    }};
    return all;
}

} // namespace

std::span<const TypingCommandInfo> typingCommands()
{
    return commands();
}

const TypingCommandInfo &infoOf(TypingCommand command)
{
    // No search and no range check: NextUnsure has the value 10 and so reads the eleventh and last
    // row.
    return commands()[std::size_t(command)];
}

std::optional<TypingCommand> typingCommandById(const QString &id)
{
    for (const TypingCommandInfo &info : commands()) {
        // The match is exact, case included; an unknown or empty id runs through all rows and
        // gives nullopt.
        if (id == QLatin1String(info.id))
            return info.command;
    }
    return std::nullopt;
}
