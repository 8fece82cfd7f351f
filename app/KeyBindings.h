#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <array>
#include <optional>

#include "app/TypingCommands.h"

class Settings;

// A key the window already uses for something else, by the name the user knows it by.
struct UsedKey {
    QKeySequence key;
    QString name;
};

// Whether typing in the text area needs the key: letters, digits and signs, with or without Shift or
// AltGr, Space, Enter, Backspace, Tab, the cursor keys and Strg with them, and the editing keys.
bool typingNeeds(QKeyCombination key);

// The second key of each command that works while typing: empty at first start, set by the user.
// A value: the dialog edits a copy, the window keeps the one in force.
class KeyBindings {
public:
    QKeySequence secondKey(TypingCommand command) const { return m_keys[std::size_t(command)]; }
    // Why the key cannot be the command's second key (German, naming what it clashes with), or nothing
    // when it can. An empty key always can: it takes the second key away.
    std::optional<QString> refusal(TypingCommand command, const QKeySequence &key, const QList<UsedKey> &used) const;
    // Sets it without asking; check refusal() first.
    void setSecondKey(TypingCommand command, const QKeySequence &key);
    // "Zurücksetzen": no second keys.
    void clear();
    // The command whose second key this is.
    std::optional<TypingCommand> commandFor(QKeyCombination key) const;

    static KeyBindings load(const Settings &settings);
    void store(Settings &settings) const;

private:
    std::array<QKeySequence, 11> m_keys;
};
