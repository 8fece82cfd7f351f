#pragma once

#include "transcript/RecoveryStore.h"

#include <QDialog>
#include <QList>

#include <optional>

class QListWidget;
class QPushButton;

// All texts that ended programs left behind, in one list: the chosen one is restored, the selected
// ones deleted, the rest kept for the next start. Instead of asking about each copy in turn.
class LeftoverList : public QDialog {
    Q_OBJECT
public:
    explicit LeftoverList(QList<RecoveryStore::Leftover> leftovers, QWidget *parent = nullptr);

    // The copy to restore once the dialog was accepted.
    std::optional<RecoveryStore::Leftover> chosen() const { return m_chosen; }
    // The copies still listed: neither deleted nor chosen.
    QList<RecoveryStore::Leftover> remaining() const { return m_leftovers; }

    // "12.345 Zeichen, Stand: 15.12.2026 14:03 – /home/…/hearback-42-x.txt", and on a second line the
    // preview: "„Interview mit Frau M. … und dann sind wir“".
    static QString entryText(const RecoveryStore::Leftover &leftover);

private:
    void restoreSelected();
    void deleteSelected();
    void updateButtons();
    QList<int> selectedRows() const;

    QList<RecoveryStore::Leftover> m_leftovers;
    std::optional<RecoveryStore::Leftover> m_chosen;
    QListWidget *m_list;
    QPushButton *m_restoreButton;
    QPushButton *m_deleteButton;
};
