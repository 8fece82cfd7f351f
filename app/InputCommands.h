#pragma once

#include <QKeyCombination>
#include <QObject>

#include "app/KeyBindings.h"

class PedalControl;
class PedalMonitor;
class QMenu;
class QWidget;
class Recording;
class Settings;

// The ways beside the fixed keys to run the commands that work while typing: a second key per command
// and the foot pedals. Owns their settings, the pedal monitor and the two dialogs of the Wiedergabe menu.
class InputCommands : public QObject {
    Q_OBJECT
public:
    // The window's menus and buttons must exist: commands run through them, and their keys are taken.
    InputCommands(QWidget &window, Recording &recording, Settings &settings);

    // "Tastenkürzel…" and "Fußschalter…".
    void addMenuCommands(QMenu *menu);
    // Runs the command whose second key this is; whether it was one (the key is then used up: nothing is
    // typed).
    bool takeSecondKey(QKeyCombination key);
    void run(TypingCommand command);

    const KeyBindings &keyBindings() const { return m_keys; }
    void setKeyBindings(const KeyBindings &bindings);
    PedalMonitor &pedals() const { return *m_pedals; }
    PedalControl &pedalControl() const { return *m_pedalControl; }
    // The keys of the window's menus and buttons, which a second key may not take.
    QList<UsedKey> usedKeys() const;

    void editKeys();
    void editPedals();

private:
    QWidget &m_window;
    Recording &m_recording;
    Settings &m_settings;
    KeyBindings m_keys;
    PedalMonitor *m_pedals;
    PedalControl *m_pedalControl;
};
