#pragma once

#include <QKeySequence>
#include <QString>
#include <optional>
#include <span>

// The commands that work while typing in the text area, each on its fixed key; a second key of the user's
// choosing and a foot pedal can run them too.
enum class TypingCommand {
    StepForward,
    StepBack,
    PauseResume,
    Slower,
    Faster,
    InsertTimeMark,
    JumpToTimeMark,
    NextMark,
    PreviousMark,
    ChangeSpeaker,
    NextUnsure,
};

struct TypingCommandInfo {
    TypingCommand command;
    // Stored in the settings.
    const char *id;
    QString title;
    QKeySequence fixedKey;
    // The menu command that runs it, by object name; none for the steps, which the keys under the
    // buttons run directly.
    const char *action;
};

std::span<const TypingCommandInfo> typingCommands();
const TypingCommandInfo &infoOf(TypingCommand command);
std::optional<TypingCommand> typingCommandById(const QString &id);
