/*
 * Shows a pedal assignment in widgets and reads it back from them, beside a live list of connected
 * devices. The widgets are the only state: showAssignment fills them, enableMiddleModes follows
 * the middle pedal's command, and assignment() builds a new value from what is shown. Nothing is
 * stored here, so the caller has to fetch the result after the dialog is accepted.
 */
#include "app/PedalDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/Named.h"
#include "input/PedalMonitor.h"

// Keeps a reference to the monitor, which must outlive the dialog. The widgets are created first,
// because showAssignment and showDevices write into them.
PedalDialog::PedalDialog(const PedalAssignment &assignment, const PedalMonitor &monitor, int resumeBackMs,
                         QWidget *parent)
    : QDialog(parent), m_monitor(monitor)
{
    setObjectName(QStringLiteral("pedalDialog"));
    setWindowTitle(QStringLiteral("Fußschalter"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(createAssignment(resumeBackMs));

    auto *devices = new QGroupBox(QStringLiteral("Angeschlossen"), this);
    m_devices = named(new QLabel(devices), QStringLiteral("pedalDevices"));
    m_devices->setWordWrap(true);
    m_devices->setTextInteractionFlags(Qt::TextSelectableByMouse);
    (new QVBoxLayout(devices))->addWidget(m_devices);
    layout->addWidget(devices);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *reset = named(buttons->addButton(QStringLiteral("Zurücksetzen"), QDialogButtonBox::ResetRole),
                               QStringLiteral("resetPedalsButton"));
    // A default-constructed PedalAssignment holds the usual commands. This changes the display
    // alone, so Cancel still drops it.
    connect(reset, &QPushButton::clicked, this, [this] { showAssignment(PedalAssignment()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    showAssignment(assignment);
    showDevices();
    // The list was filled once just above; this refreshes it when a device comes or goes while the
    // dialog is open.
    connect(&monitor, &PedalMonitor::devicesChanged, this, &PedalDialog::showDevices);
    resize(620, sizeHint().height());
}

// Fills m_commands, m_holds and m_toggles, so it has to run before anything that reads or sets
// them.
QWidget *PedalDialog::createAssignment(int resumeBackMs)
{
    auto *box = new QGroupBox(QStringLiteral("Befehle"), this);
    auto *form = new QFormLayout(box);
    for (int i = 0; i < pedalCount; ++i) {
        const QString id = QLatin1String(PedalAssignment::idOf(Pedal(i)));
        auto *combo = named(new QComboBox(box), QStringLiteral("pedalCommand_") + id);
        // Each entry carries its command's id as data, and this one a null string. showAssignment
        // finds entries by that data and not by title or position.
        combo->addItem(QStringLiteral("Nichts"), QString());
        for (const TypingCommandInfo &info : typingCommands())
            combo->addItem(info.title, QLatin1String(info.id));
        m_commands[std::size_t(i)] = combo;
        form->addRow(PedalAssignment::titleOf(Pedal(i)) + QLatin1Char(':'), combo);
    }
    // Both radio buttons have the box as parent, which makes them exclude each other without a
    // button group.
    m_holds = named(new QRadioButton(QStringLiteral("Wiedergabe, solange es gedrückt ist; Loslassen hält an"), box),
                    QStringLiteral("middleHoldsButton"));
    m_toggles = named(new QRadioButton(QStringLiteral("Jeder Druck schaltet zwischen Wiedergabe und Pause um"), box),
                      QStringLiteral("middleTogglesButton"));
    form->addRow(QStringLiteral("Mittleres Pedal auf „Pause / Weiter“:"), m_holds);
    form->addRow(QString(), m_toggles);
    // Whole seconds by integer division: 2000 ms gives "2 s zurück", and 0 gives "Nicht
    // zurückspringen".
    const QString back = resumeBackMs > 0 ? QStringLiteral("%1 s zurück").arg(resumeBackMs / 1000)
                                          : QStringLiteral("Nicht zurückspringen");
    auto *resume = named(new QLabel(QStringLiteral("Beim Fortsetzen zurückspringen: %1 (einzustellen im Menü "
                                                   "Wiedergabe)").arg(back),
                                    box),
                         QStringLiteral("pedalResumeBack"));
    resume->setWordWrap(true);
    form->addRow(QString(), resume);
    // Connected only after the radio buttons exist: adding the first entry to a combo box moves
    // its index from −1 to 0, and that signal would reach enableMiddleModes while m_holds and
    // m_toggles are still unset.
    connect(m_commands[std::size_t(Pedal::Middle)], &QComboBox::currentIndexChanged, this,
            &PedalDialog::enableMiddleModes);
    return box;
}

void PedalDialog::showAssignment(const PedalAssignment &assignment)
{
    for (int i = 0; i < pedalCount; ++i) {
        const std::optional<TypingCommand> command = assignment.commandOf(Pedal(i));
        const QString id = command ? QLatin1String(infoOf(*command).id) : QString();
        // findData gives −1 for an id that is not in the list, which leaves the box with no entry
        // selected.
        m_commands[std::size_t(i)]->setCurrentIndex(m_commands[std::size_t(i)]->findData(id));
    }
    (assignment.middleToggles ? m_toggles : m_holds)->setChecked(true);
    // Called directly as well, since setCurrentIndex sends no signal when the index stays the
    // same, as when the middle pedal has no command and the box already stands on its first entry.
    enableMiddleModes();
}

// Reads the middle pedal's mode even when its buttons are disabled, so the choice survives while
// that pedal has another command.
PedalAssignment PedalDialog::assignment() const
{
    PedalAssignment result;
    for (int i = 0; i < pedalCount; ++i)
        result.commands[std::size_t(i)] = typingCommandById(m_commands[std::size_t(i)]->currentData().toString());
    result.middleToggles = m_toggles->isChecked();
    return result;
}

// The two modes matter just when the middle pedal has PauseResume, the condition
// PedalAssignment::playsWhileHeld tests too. Disabling leaves the checked button as it is.
void PedalDialog::enableMiddleModes()
{
    const QString middle = m_commands[std::size_t(Pedal::Middle)]->currentData().toString();
    const bool pauses = middle == QLatin1String(infoOf(TypingCommand::PauseResume).id);
    m_holds->setEnabled(pauses);
    m_toggles->setEnabled(pauses);
}

void PedalDialog::showDevices()
{
    QStringList lines;
    for (const PedalMonitor::Device &device : m_monitor.devices()) {
        // A device with a problem shows that text in place of its model and path. Both values go
        // into a single arg call, so a "%2" within the model would not be taken for a placeholder.
        lines << (device.problem.isEmpty() ? QStringLiteral("%1 an %2: bereit").arg(device.model, device.path)
                                           : device.problem);
    }
    if (lines.isEmpty())
        lines << QStringLiteral("Kein Fußschalter gefunden. Gelesen werden VEC Infinity IN-USB-1/2/3, Olympus "
                                "RS-27/28/31 und Philips-Fußschalter 2310/2320/2330; einer, der Tasten sendet, "
                                "braucht hier nichts: seine Tasten lassen sich unter Wiedergabe → Tastenkürzel… "
                                "als zweite Tasten setzen.");
    m_devices->setText(lines.join(QLatin1Char('\n')));
}
