#include "app/UnlistedFiles.h"

#include "core/LocalPath.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Patterns as the choosers write them: "*" or "*.ext"; the upper-case form is among them already.
bool matches(const QString &name, const QStringList &patterns)
{
    for (const QString &pattern : patterns) {
        if (pattern == QLatin1String("*") || (pattern.startsWith(u'*') && name.endsWith(pattern.mid(1))))
            return true;
    }
    return false;
}

} // namespace

UnlistedFiles *UnlistedFiles::attachTo(QFileDialog &dialog, const QList<QStringList> &patternsByFilter)
{
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    if (!grid)
        return nullptr;
    auto *unlisted = new UnlistedFiles(dialog, patternsByFilter);
    grid->addWidget(unlisted, grid->rowCount(), 0, 1, grid->columnCount());
    return unlisted;
}

UnlistedFiles::UnlistedFiles(QFileDialog &dialog, const QList<QStringList> &patternsByFilter)
    : QWidget(&dialog), m_dialog(dialog), m_patternsByFilter(patternsByFilter),
      m_label(new QLabel(QStringLiteral("Nicht in der Liste, weil ihr Name kein UTF-8 ist:"), this)),
      m_list(new QListWidget(this)), m_openButton(new QPushButton(QStringLiteral("Diese Datei öffnen"), this))
{
    setObjectName(QStringLiteral("unlistedFiles"));
    m_list->setObjectName(QStringLiteral("unlistedFileList"));
    m_openButton->setObjectName(QStringLiteral("openUnlistedFile"));
    m_openButton->setEnabled(false);
    m_list->setMaximumHeight(m_list->fontMetrics().height() * 5);
    m_label->setBuddy(m_list);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    layout->addWidget(m_list);
    layout->addWidget(m_openButton, 0, Qt::AlignRight);

    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { m_openButton->setEnabled(row >= 0); });
    connect(m_list, &QListWidget::itemActivated, this, &UnlistedFiles::openSelected);
    connect(m_openButton, &QPushButton::clicked, this, &UnlistedFiles::openSelected);
    // The list's model follows every change of folder, also by the history buttons, which the dialog's
    // directoryEntered leaves out.
    if (auto *model = dialog.findChild<QFileSystemModel *>())
        connect(model, &QFileSystemModel::rootPathChanged, this, &UnlistedFiles::refresh);
    connect(&dialog, &QFileDialog::filterSelected, this, &UnlistedFiles::refresh);
    refresh();
}

QStringList UnlistedFiles::currentPatterns() const
{
    // With the details hidden, Qt 6.4 names the selected filter without its patterns.
    const QString selected = m_dialog.selectedNameFilter();
    const QStringList filters = m_dialog.nameFilters();
    for (qsizetype i = 0; i < filters.size(); ++i) {
        if (filters.at(i) == selected || filters.at(i).startsWith(selected + QLatin1String(" (")))
            return m_patternsByFilter.value(i, {QStringLiteral("*")});
    }
    return {QStringLiteral("*")};
}

void UnlistedFiles::refresh()
{
    m_folder = m_dialog.directory().absolutePath();
    m_names.clear();
    m_list->clear();
    const QStringList patterns = currentPatterns();
    for (const QString &name : undecodableFileNames(m_folder)) {
        if (!matches(name, patterns))
            continue;
        m_names << name;
        m_list->addItem(displayLocalPath(name));
    }
    setVisible(!m_names.isEmpty());
    // Shown in an open dialog, the list needs room of its own rather than squeezing the others.
    if (m_dialog.isVisible())
        m_dialog.resize(m_dialog.size().expandedTo(m_dialog.sizeHint()));
}

void UnlistedFiles::openSelected()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_names.size())
        return;
    m_chosenPath = (m_folder.endsWith(u'/') ? m_folder : m_folder + u'/') + m_names.at(row);
    // Not accept(): that would take the name from the dialog's own line.
    static_cast<QDialog &>(m_dialog).done(QDialog::Accepted);
}
