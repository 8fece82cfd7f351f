/*
 * Runs typing commands from second keys and foot pedals, and lets the user change both
 * assignments. Keys come in through takeSecondKey(), pedals through the monitor and PedalControl,
 * and both end in run(), which steps the recording's loop or triggers the window's action. The
 * dialogs edit settings apart from those in force; only accepting one applies the result and
 * stores it.
 */
#include "app/InputCommands.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "app/FailureDisplay.h"
#include "app/KeyBindingDialog.h"
#include "app/Named.h"
#include "app/PedalControl.h"
#include "app/PedalDialog.h"
#include "app/Settings.h"
#include "input/PedalMonitor.h"
#include "playback/Recording.h"

namespace {

// The name as the user reads it: "&Gehe zu…" becomes "Gehe zu".
QString withoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&')).remove(QStringLiteral("…"));
}

} // namespace

InputCommands::InputCommands(QWidget &window, Recording &recording, Settings &settings)
    : QObject(&window), m_window(window), m_recording(recording), m_settings(settings),
      m_keys(KeyBindings::load(settings)),
      m_pedals(named(new PedalMonitor(this), QStringLiteral("pedalMonitor"))),
      m_pedalControl(new PedalControl(recording, [this](TypingCommand command) { run(command); }, this))
{
    m_pedalControl->setAssignment(PedalAssignment::load(settings));
    connect(m_pedals, &PedalMonitor::pedalChanged, m_pedalControl, &PedalControl::pedalChanged);
    // Started last, so that the first pedal change already meets an assignment and a connected
    // receiver.
    m_pedals->start();
}

void InputCommands::addMenuCommands(QMenu *menu)
{
    QAction *keys = named(menu->addAction(QStringLiteral("Tastenkürzel…")), QStringLiteral("keyBindingsAction"));
    connect(keys, &QAction::triggered, this, FailureDisplay::guarded([this] { editKeys(); }));
    QAction *pedals = named(menu->addAction(QStringLiteral("Fußschalter…")), QStringLiteral("pedalsAction"));
    connect(pedals, &QAction::triggered, this, FailureDisplay::guarded([this] { editPedals(); }));
}

bool InputCommands::takeSecondKey(QKeyCombination key)
{
    // False tells the caller that the key is still unused and may be typed.
    const std::optional<TypingCommand> command = m_keys.commandFor(key);
    if (!command)
        return false;
    run(*command);
    return true;
}

void InputCommands::run(TypingCommand command)
{
    // Exactly what the fixed key does: the steps as the keys under the buttons, the rest as the menu.
    FailureDisplay::run([&] {
        if (command == TypingCommand::StepForward)
            m_recording.loop().stepForward();
        else if (command == TypingCommand::StepBack)
            m_recording.loop().stepBack();
        else if (auto *action = m_window.findChild<QAction *>(QLatin1String(infoOf(command).action)))
            action->trigger();
    });
}

void InputCommands::setKeyBindings(const KeyBindings &bindings)
{
    m_keys = bindings;
    m_keys.store(m_settings);
}

QList<UsedKey> InputCommands::usedKeys() const
{
    QList<UsedKey> used;
    // Gathered afresh at each call and through all levels below the window, so shortcuts changed
    // since the last time count.
    for (const QAction *action : m_window.findChildren<QAction *>()) {
        const QString name = withoutMnemonic(action->text());
        for (const QKeySequence &key : action->shortcuts())
            used.append({key, name.isEmpty() ? key.toString(QKeySequence::NativeText) : name});
        // The menu titles open with Alt and their letter.
        if (action->menu() && !QKeySequence::mnemonic(action->text()).isEmpty())
            used.append({QKeySequence::mnemonic(action->text()), QStringLiteral("Menü ") + name});
    }
    for (const QAbstractButton *button : m_window.findChildren<QAbstractButton *>()) {
        const QKeySequence key = QKeySequence::mnemonic(button->text());
        if (!key.isEmpty())
            used.append({key, withoutMnemonic(button->text()).trimmed()});
    }
    return used;
}

void InputCommands::editKeys()
{
    auto *dialog = new KeyBindingDialog(m_keys, usedKeys(), &m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the result arrives by signal. WA_DeleteOnClose deletes the dialog
    // only later through the event loop, so it can still be read here.
    connect(dialog, &QDialog::accepted, this, [this, dialog] { setKeyBindings(dialog->bindings()); });
    dialog->open();
}

void InputCommands::editPedals()
{
    auto *dialog =
        new PedalDialog(m_pedalControl->assignment(), *m_pedals, m_recording.loop().resumeBackMs(), &m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // Read once, so that the pedals in use and the stored settings get the same assignment.
        const PedalAssignment assignment = dialog->assignment();
        m_pedalControl->setAssignment(assignment);
        assignment.store(m_settings);
    });
    dialog->open();
}
