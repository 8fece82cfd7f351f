#pragma once

#include <QDialog>
#include <QList>

#include "app/KeyBindings.h"

class QKeySequenceEdit;
class QLabel;
class QTableWidget;

// "Tastenkürzel": the commands that work while typing, each with its fixed key and a second key the user
// sets. A key that typing needs or that is used already is refused, by name, and the old key stays.
// "Zurücksetzen" takes every second key away; OK keeps what is shown.
class KeyBindingDialog : public QDialog {
    Q_OBJECT
public:
    KeyBindingDialog(const KeyBindings &bindings, QList<UsedKey> used, QWidget *parent = nullptr);

    const KeyBindings &bindings() const { return m_bindings; }
    QKeySequenceEdit *editorOf(TypingCommand command) const { return m_editors[std::size_t(command)]; }

private:
    QTableWidget *createTable();
    void take(TypingCommand command, const QKeySequence &key);
    void reset();
    void showKey(TypingCommand command, const QKeySequence &key);

    KeyBindings m_bindings;
    QList<UsedKey> m_used;
    std::array<QKeySequenceEdit *, 11> m_editors{};
    QLabel *m_refusal;
    bool m_showing = false;
};
