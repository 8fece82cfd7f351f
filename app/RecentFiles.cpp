/*
 * Keeps the list of recent files in the settings and shows it as a menu. Adding and clearing
 * change just the stored list; the menu catches up when it is next about to show. Choosing an
 * entry emits its path and kind, and the receiver does the opening.
 */
#include "app/RecentFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include "app/Settings.h"

namespace {

// The menu text of a file: its name, and its folder's name where another entry has the same name.
QString entryText(int number, const QFileInfo &file, bool nameTwice)
{
    QString text = file.fileName();
    if (nameTwice)
        text += QStringLiteral(" – ") + file.dir().dirName();
    if (!file.exists())
        text += QStringLiteral(" (nicht mehr vorhanden)");
    // A "&" in a name is no shortcut.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The number's own "&" is added after the doubling, so it remains a shortcut.
    return QStringLiteral("&%1 ").arg(number) + text;
}

} // namespace

RecentFiles::RecentFiles(Settings &settings, QObject *parent) : QObject(parent), m_settings(settings)
{
}

QList<RecentFile> RecentFiles::files() const
{
    QList<RecentFile> files = m_settings.recentFiles();
    // qMin keeps resize from lengthening a short list with empty entries.
    files.resize(qMin<qsizetype>(files.size(), capacity));
    return files;
}

void RecentFiles::add(const QString &path, RecentFile::Kind kind)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QList<RecentFile> files = this->files();
    // Removing before prepending keeps each path single. Reopening the third of 8 files gives 7 +
    // 1 = 8; a new file gives 9, and the oldest drops out.
    files.removeIf([&](const RecentFile &file) { return file.path == absolute; });
    files.prepend({absolute, kind});
    files.resize(qMin<qsizetype>(files.size(), capacity));
    m_settings.setRecentFiles(files);
}

void RecentFiles::clear()
{
    m_settings.setRecentFiles({});
}

void RecentFiles::attach(QMenu *menu)
{
    menu->setToolTipsVisible(true);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fill(menu); });
    fill(menu);
}

void RecentFiles::fill(QMenu *menu)
{
    menu->clear();
    const QList<RecentFile> files = this->files();
    QStringList names;
    for (const RecentFile &file : files)
        names << QFileInfo(file.path).fileName();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const RecentFile file = files[i];
        const QFileInfo info(file.path);
        // The list of names includes this file's own, so only a count above 1 means a namesake.
        QAction *entry = menu->addAction(entryText(int(i + 1), info, names.count(info.fileName()) > 1));
        entry->setToolTip(QDir::toNativeSeparators(info.absolutePath()));
        entry->setEnabled(info.exists());
        connect(entry, &QAction::triggered, this, [this, file] { emit chosen(file.path, file.kind); });
    }
    menu->addSeparator();
    QAction *clearing = menu->addAction(QStringLiteral("Liste leeren"));
    clearing->setEnabled(!files.isEmpty());
    connect(clearing, &QAction::triggered, this, &RecentFiles::clear);
}
