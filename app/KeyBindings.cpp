/*
 * Decides which keys may serve as second keys of the typing commands and finds the command a
 * pressed key belongs to. Keys are matched without the keypad flag: setSecondKey() stores them
 * that way, and refusal() and commandFor() take it off the key they are given. setSecondKey()
 * checks nothing, so refusal() has to be asked first, as load() does for each stored entry. An
 * empty sequence stands for "no second key" in the array as well as in the settings.
 */
#include "app/KeyBindings.h"

#include "app/Settings.h"

namespace {

// Qt marks keys of the number pad with KeypadModifier, so Ctrl+5 typed there and Ctrl+5 typed in
// the main row would otherwise compare as two different keys.
QKeyCombination withoutKeypad(QKeyCombination key)
{
    return QKeyCombination(key.keyboardModifiers() & ~Qt::KeypadModifier, key.key());
}

bool isTextKey(Qt::Key key)
{
    // Qt gives keys that write a character their Unicode value; the others lie above 0x01000000.
    return key < Qt::Key_Escape;
}

// Keys that move or edit but have no character value. They lie above Key_Escape, so isTextKey()
// does not catch them.
bool isEditingKey(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Insert:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

bool isModifierKey(Qt::Key key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr || key == Qt::Key_unknown;
}

QString shown(const QKeySequence &key)
{
    return key.toString(QKeySequence::NativeText);
}

} // namespace

bool typingNeeds(QKeyCombination given)
{
    const QKeyCombination key = withoutKeypad(given);
    // Shift does not free a key: Shift+A still writes, and Ctrl+Shift+Left is judged as Ctrl+Left,
    // which typing needs.
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers() & ~Qt::ShiftModifier;
    const Qt::Key code = key.key();
    // AltGr can also arrive as GroupSwitchModifier; such a key is judged like one pressed without
    // a modifier.
    if (modifiers == Qt::NoModifier || modifiers == Qt::GroupSwitchModifier)
        return isTextKey(code) || isEditingKey(code);
    if (modifiers == (Qt::ControlModifier | Qt::AltModifier)) // AltGr on many systems: @, €, {, …
        return isTextKey(code);
    if (modifiers == Qt::ControlModifier) {
        // Moving and deleting by words, and cutting, copying, pasting, undoing.
        static const QList<Qt::Key> editing{Qt::Key_A, Qt::Key_C, Qt::Key_V, Qt::Key_X, Qt::Key_Y, Qt::Key_Z};
        return isEditingKey(code) || editing.contains(code);
    }
    return false;
}

std::optional<QString> KeyBindings::refusal(TypingCommand command, const QKeySequence &key,
                                            const QList<UsedKey> &used) const
{
    // Comes first because key[0] below presupposes a sequence that holds a key.
    if (key.isEmpty())
        return std::nullopt;
    if (key.count() > 1)
        return QStringLiteral("„%1“ ist eine Folge von Tasten; als zweite Taste gilt nur eine Tastenkombination.")
            .arg(shown(key));
    const QKeyCombination combination = withoutKeypad(key[0]);
    if (isModifierKey(combination.key()))
        return QStringLiteral("„%1“ ist keine Taste für sich.").arg(shown(key));
    if (typingNeeds(combination))
        return QStringLiteral("„%1“ braucht das Schreiben im Textfeld.").arg(shown(key));
    const QKeySequence plain(combination);
    for (const TypingCommandInfo &info : typingCommands()) {
        // The command's own fixed key is refused too; a second key equal to it would add nothing.
        if (info.fixedKey == plain)
            return QStringLiteral("„%1“ ist schon die Taste von „%2“.").arg(shown(key), info.title);
        // The command itself is left out, so entering the second key it already has is no clash.
        if (info.command != command && secondKey(info.command) == plain)
            return QStringLiteral("„%1“ ist schon die zweite Taste von „%2“.").arg(shown(key), info.title);
    }
    for (const UsedKey &other : used) {
        if (other.key == plain)
            return QStringLiteral("„%1“ ist schon die Taste von „%2“.").arg(shown(key), other.name);
    }
    return std::nullopt;
}

void KeyBindings::setSecondKey(TypingCommand command, const QKeySequence &key)
{
    // The command's value is the index, so it must stay below the array's 11 entries. Of a longer
    // sequence only the first combination is kept.
    m_keys[std::size_t(command)] = key.isEmpty() ? QKeySequence() : QKeySequence(withoutKeypad(key[0]));
}

void KeyBindings::clear()
{
    m_keys.fill(QKeySequence());
}

std::optional<TypingCommand> KeyBindings::commandFor(QKeyCombination key) const
{
    const QKeySequence pressed(withoutKeypad(key));
    for (const TypingCommandInfo &info : typingCommands()) {
        // Commands without a second key are skipped, so that a key event with the value 0 cannot
        // match an empty entry.
        if (!secondKey(info.command).isEmpty() && secondKey(info.command) == pressed)
            return info.command;
    }
    return std::nullopt;
}

KeyBindings KeyBindings::load(const Settings &settings)
{
    KeyBindings bindings;
    // Each key is checked against those taken before it: if two commands have the same key stored,
    // the earlier one in typingCommands() keeps it and the later one stays empty.
    for (const TypingCommandInfo &info : typingCommands()) {
        const QKeySequence key =
            QKeySequence::fromString(settings.secondKey(QLatin1String(info.id)), QKeySequence::PortableText);
        // A file edited by hand can hold anything: what the dialog would refuse is not taken.
        if (!bindings.refusal(info.command, key, {}))
            bindings.setSecondKey(info.command, key);
    }
    return bindings;
}

void KeyBindings::store(Settings &settings) const
{
    // Commands without a second key are written as well, with an empty text, so that a key taken
    // away is passed on too. PortableText does not depend on the user's language and is what
    // load() parses.
    for (const TypingCommandInfo &info : typingCommands())
        settings.setSecondKey(QLatin1String(info.id), secondKey(info.command).toString(QKeySequence::PortableText));
}
