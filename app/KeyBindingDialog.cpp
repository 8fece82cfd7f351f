/*
 * Lets the user give each typing command a second key, one table row per command. A SingleKeyEdit
 * reports a choice to take(), which asks the bindings whether the key is refused, records it if
 * not, and writes the valid key back through showKey(). All changes go to the dialog's own copy of
 * the bindings, so Cancel simply drops them. m_showing keeps the dialog's own updates of the
 * editors from counting as choices.
 */
#include "app/KeyBindingDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/Named.h"

namespace {

// Takes one key combination and stops there, at once: Qt's editor waits a second for more, which would
// make a sequence of them.
class SingleKeyEdit : public QKeySequenceEdit {
public:
    SingleKeyEdit(const QKeySequence &key, QWidget *parent) : QKeySequenceEdit(key, parent)
    {
        // The clear button empties it; a new recording empties it too, but that is no choice.
        connect(this, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence &now) {
            // While a key is pressed the base class empties the field to begin recording;
            // m_pressing keeps that from erasing the binding. An empty value at other times is the
            // user's clearing.
            if (now.isEmpty() && !m_pressing && chosen)
                chosen(now);
        });
    }
    std::function<void(const QKeySequence &)> chosen;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        m_pressing = true;
        QKeySequenceEdit::keyPressEvent(event);
        m_pressing = false;
        // Still empty while only a modifier such as Ctrl is held; the choice comes with the key
        // that completes it.
        const QKeySequence key = keySequence();
        if (key.isEmpty())
            return;
        const QKeySequence first(key[0]);
        {
            // m_pressing is false again by now, so without the blocker clear() would be reported
            // as the user emptying the field. The block ends before chosen is called, and the
            // choice is reported once.
            const QSignalBlocker quiet(this);
            clear(); // ends the recording
            setKeySequence(first);
        }
        if (chosen)
            chosen(first);
    }

private:
    bool m_pressing = false;
};

} // namespace

KeyBindingDialog::KeyBindingDialog(const KeyBindings &bindings, QList<UsedKey> used, QWidget *parent)
    : QDialog(parent), m_bindings(bindings), m_used(std::move(used))
{
    setObjectName(QStringLiteral("keyBindingDialog"));
    setWindowTitle(QStringLiteral("Tastenkürzel"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("Diese Befehle wirken auch beim Schreiben im Textfeld. Die festen "
                                            "Tasten bleiben; eine zweite Taste kommt hinzu und schreibt nichts."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addWidget(createTable());
    m_refusal = named(new QLabel(this), QStringLiteral("keyRefusal"));
    m_refusal->setWordWrap(true);
    layout->addWidget(m_refusal);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *resetButton =
        named(buttons->addButton(QStringLiteral("Zurücksetzen"), QDialogButtonBox::ResetRole),
              QStringLiteral("resetKeysButton"));
    // A button with ResetRole neither accepts nor rejects, so the dialog stays open and the reset
    // still needs OK to take effect.
    connect(resetButton, &QPushButton::clicked, this, &KeyBindingDialog::reset);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 460);
}

QTableWidget *KeyBindingDialog::createTable()
{
    const std::span<const TypingCommandInfo> commands = typingCommands();
    auto *table = named(new QTableWidget(int(commands.size()), 3, this), QStringLiteral("keyTable"));
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Befehl"), QStringLiteral("Taste"), QStringLiteral("Zweite Taste")});
    table->verticalHeader()->hide();
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < int(commands.size()); ++row) {
        const TypingCommandInfo &info = commands[std::size_t(row)];
        table->setItem(row, 0, new QTableWidgetItem(info.title));
        table->setItem(row, 1, new QTableWidgetItem(info.fixedKey.toString(QKeySequence::NativeText)));
        auto *editor = named(new SingleKeyEdit(m_bindings.secondKey(info.command), table),
                             QStringLiteral("secondKey_") + QLatin1String(info.id));
        editor->setClearButtonEnabled(true);
        // Indexed by the command's value, not by the row, so the order of the table is free to
        // change.
        m_editors[std::size_t(info.command)] = editor;
        table->setCellWidget(row, 2, editor);
        // Set after construction, so the key an editor starts with is not reported as a choice.
        editor->chosen = [this, command = info.command](const QKeySequence &key) { take(command, key); };
    }
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table->setColumnWidth(2, 180);
    return table;
}

void KeyBindingDialog::take(TypingCommand command, const QKeySequence &key)
{
    // showKey() with an empty key makes the editor report a clearing, which would come back in
    // here.
    if (m_showing)
        return;
    // One combination: the editor stops recording after the first.
    const QKeySequence first = key.isEmpty() ? QKeySequence() : QKeySequence(key[0]);
    // The editor already shows the refused key, so the one still in force is put back. If a
    // command has F5 and the user presses a key that is refused, the reason appears and the field
    // returns to F5.
    if (const std::optional<QString> refusal = m_bindings.refusal(command, first, m_used)) {
        m_refusal->setText(*refusal);
        showKey(command, m_bindings.secondKey(command));
        return;
    }
    m_refusal->clear();
    m_bindings.setSecondKey(command, first);
    showKey(command, m_bindings.secondKey(command));
}

void KeyBindingDialog::reset()
{
    // Clears only this dialog's copy, then empties the editors to match; a refusal shown earlier
    // no longer applies.
    m_bindings.clear();
    m_refusal->clear();
    for (const TypingCommandInfo &info : typingCommands())
        showKey(info.command, QKeySequence());
}

void KeyBindingDialog::showKey(TypingCommand command, const QKeySequence &key)
{
    // The flag covers just this call, as setKeySequence() emits its change signal before it
    // returns.
    m_showing = true;
    editorOf(command)->setKeySequence(key);
    m_showing = false;
}
