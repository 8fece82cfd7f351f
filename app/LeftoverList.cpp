/*
 * Lists the recovered texts in a dialog where the user restores one, deletes several or keeps
 * them. Row i of the list widget stands for entry i of m_leftovers: the constructor fills the rows
 * in that order and deleteSelected() removes from both, so a row number serves as index. Each
 * change of selection runs updateButtons(). Restoring moves the entry from m_leftovers to m_chosen
 * and accepts; the other ways out reject and leave m_chosen empty.
 */
#include "app/LeftoverList.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

LeftoverList::LeftoverList(QList<RecoveryStore::Leftover> leftovers, QWidget *parent)
    : QDialog(parent), m_leftovers(std::move(leftovers)), m_list(new QListWidget(this)),
      m_restoreButton(new QPushButton(QStringLiteral("Wiederherstellen"), this)),
      m_deleteButton(new QPushButton(QStringLiteral("Gewählte löschen"), this))
{
    setWindowTitle(QStringLiteral("Gerettete Texte"));
    auto *explanation = new QLabel(QStringLiteral("Hearback wurde beendet, ohne dass der Text gespeichert wurde. "
                                                  "Diese Texte wurden gerettet:"),
                                   this);
    explanation->setWordWrap(true);
    m_list->setObjectName(QStringLiteral("leftoverEntries"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const RecoveryStore::Leftover &leftover : std::as_const(m_leftovers)) {
        m_list->addItem(entryText(leftover));
        // The entry just added is the last one. Its tooltip repeats the text, since a long path
        // can be wider than the list.
        m_list->item(m_list->count() - 1)->setToolTip(entryText(leftover));
    }
    // Wide enough for a preview and a path in the state folder.
    m_list->setMinimumWidth(m_list->fontMetrics().averageCharWidth() * 110);
    m_list->setCurrentRow(0);

    auto *buttons = new QDialogButtonBox(this);
    m_restoreButton->setObjectName(QStringLiteral("restoreLeftoverButton"));
    m_deleteButton->setObjectName(QStringLiteral("deleteLeftoversButton"));
    buttons->addButton(m_restoreButton, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_deleteButton, QDialogButtonBox::ActionRole);
    QPushButton *keep = buttons->addButton(QStringLiteral("Behalten"), QDialogButtonBox::RejectRole);
    keep->setObjectName(QStringLiteral("keepLeftoversButton"));
    m_restoreButton->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(m_list);
    layout->addWidget(buttons);

    // The buttons act here rather than through the box's roles: deleting keeps the dialog open.
    disconnect(buttons, nullptr, this, nullptr);
    connect(m_restoreButton, &QPushButton::clicked, this, &LeftoverList::restoreSelected);
    connect(m_deleteButton, &QPushButton::clicked, this, &LeftoverList::deleteSelected);
    connect(keep, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &LeftoverList::updateButtons);
    // The slot goes by the selection, not by the item clicked, and applies the same conditions as
    // the button.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &LeftoverList::restoreSelected);
    // The first row was selected before the signal was connected, so the buttons get their first
    // state here.
    updateButtons();
}

QString LeftoverList::entryText(const RecoveryStore::Leftover &leftover)
{
    // Fixed to German, so the grouping of digits does not change with the system's language.
    const QLocale german(QLocale::German, QLocale::Germany);
    const QString size = leftover.tooLarge ? QStringLiteral("zu groß für das Textfeld")
                                           : german.toString(qlonglong(leftover.characters)) + QStringLiteral(" Zeichen");
    QString entry = QStringLiteral("%1, Stand: %2").arg(size, leftover.changedAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    if (!leftover.exactUtf8)
        entry += QStringLiteral(", nicht durchgehend UTF-8");
    entry += QStringLiteral(" – ") + QDir::toNativeSeparators(leftover.path);
    // arg() works on this short piece alone, before it is appended, so a "%1" in the path is not
    // taken for a placeholder.
    if (!leftover.preview.isEmpty())
        entry += QStringLiteral("\n„%1“").arg(leftover.preview);
    return entry;
}

QList<int> LeftoverList::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_list->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model does not promise the order from top to bottom, but deleteSelected()
    // relies on it.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void LeftoverList::restoreSelected()
{
    const QList<int> rows = selectedRows();
    // A double click gets here even when the button is disabled. The size is tested first because
    // first() needs a list that is not empty.
    if (rows.size() != 1 || m_leftovers.at(rows.first()).tooLarge)
        return;
    // Taking the entry out keeps it from remaining(); it is stored before accept(), so chosen() is
    // filled when the dialog ends.
    m_chosen = m_leftovers.takeAt(rows.first());
    accept();
}

void LeftoverList::deleteSelected()
{
    // Read once before the loop, as each removed item changes the selection.
    const QList<int> rows = selectedRows();
    // From the last, so that the rows before keep their numbers.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        if (!RecoveryStore::discard(m_leftovers.at(*row)))
            continue; // its program runs again, or it cannot be removed: it stays listed
        m_leftovers.removeAt(*row);
        delete m_list->takeItem(*row);
    }
    // With nothing left to choose the dialog closes as rejected. Entries that could not be
    // discarded keep it open.
    if (m_leftovers.isEmpty())
        reject();
}

void LeftoverList::updateButtons()
{
    const QList<int> rows = selectedRows();
    // The same conditions as in restoreSelected(); the two have to change together.
    m_restoreButton->setEnabled(rows.size() == 1 && !m_leftovers.at(rows.first()).tooLarge);
    m_deleteButton->setEnabled(!rows.isEmpty());
}
