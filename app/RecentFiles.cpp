/*
 * Keeps the recently opened files in the settings and builds a menu from them. No copy of the list
 * is held here: files() reads it anew, add() and pair() change it and write it back, and fill()
 * turns it into actions. Choosing a file only emits a signal with its path; opening it is left to
 * the receiver. add() has to come before pair(), which finds nothing to mark unless the recording
 * is already listed.
 */
#include "app/RecentFiles.h"

#include <QDir>
#include <algorithm>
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
    // The number is put in before the name is appended, so a "%1" in a file name stays as it is.
    // The shortcut's "&" comes after the doubling above, which would turn it into a plain
    // character.
    return QStringLiteral("&%1 ").arg(number) + text;
}

QString absolutePath(const QString &path)
{
    // Two spellings of one path must compare equal in add() and pair(): "/a/b/../x.mp3" becomes
    // "/a/x.mp3". The file need not exist.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

RecentFiles::RecentFiles(Settings &settings, QObject *parent) : QObject(parent), m_settings(settings)
{
}

QList<RecentFile> RecentFiles::files() const
{
    QList<RecentFile> files = m_settings.recentFiles();
    // Only ever a cut: without qMin a list of 3 would grow to 8 by entries with empty paths.
    files.resize(qMin<qsizetype>(files.size(), capacity));
    return files;
}

void RecentFiles::add(const QString &path, RecentFile::Kind kind)
{
    const QString absolute = absolutePath(path);
    QList<RecentFile> files = this->files();
    QString partner; // a recording opened again keeps its transcript
    for (const RecentFile &file : files) {
        if (file.path == absolute && file.kind == kind)
            partner = file.partner;
    }
    // Matched by path alone, so a file now opened as the other kind replaces its old entry. The
    // partner had to be read before, as it goes with the entry.
    files.removeIf([&](const RecentFile &file) { return file.path == absolute; });
    files.prepend({absolute, kind, partner});
    files.resize(qMin<qsizetype>(files.size(), capacity));
    m_settings.setRecentFiles(files);
}

void RecentFiles::pair(const QString &recordingPath, const QString &transcriptPath)
{
    const QString recording = absolutePath(recordingPath);
    QList<RecentFile> files = this->files();
    for (RecentFile &file : files) {
        if (file.path == recording && file.kind == RecentFile::Kind::Recording)
            file.partner = absolutePath(transcriptPath);
    }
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
    // The list runs from newest to oldest, so the first match is the recording used last that has
    // a transcript.
    const auto paired = std::find_if(files.cbegin(), files.cend(), [](const RecentFile &file) {
        return file.kind == RecentFile::Kind::Recording && !file.partner.isEmpty();
    });
    // The pair takes number 1 and moves the files to 2 and up. With 8 files the last is 9, so one
    // digit is enough for a shortcut.
    const int first = paired != files.cend() ? 2 : 1;
    if (paired != files.cend()) {
        addPair(menu, *paired);
        menu->addSeparator();
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        const RecentFile file = files[i];
        const QFileInfo info(file.path);
        QAction *entry = menu->addAction(entryText(int(i + first), info, names.count(info.fileName()) > 1));
        entry->setToolTip(QDir::toNativeSeparators(info.absolutePath()));
        entry->setEnabled(info.exists());
        connect(entry, &QAction::triggered, this, [this, file] { emit chosen(file.path, file.kind); });
    }
    menu->addSeparator();
    QAction *clearing = menu->addAction(QStringLiteral("Liste leeren"));
    clearing->setEnabled(!files.isEmpty());
    connect(clearing, &QAction::triggered, this, &RecentFiles::clear);
}

void RecentFiles::addPair(QMenu *menu, const RecentFile &recording)
{
    const QFileInfo media(recording.path), text(recording.partner);
    QString caption = media.fileName() + QStringLiteral(" + ") + text.fileName();
    if (!media.exists() || !text.exists())
        caption += QStringLiteral(" (nicht mehr vorhanden)");
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction *entry = menu->addAction(QStringLiteral("&1 ") + caption);
    entry->setObjectName(QStringLiteral("recentPairAction"));
    entry->setToolTip(QStringLiteral("Öffnet die Aufnahme und lädt den Text; weiter an der letzten Stelle"));
    entry->setEnabled(media.exists() && text.exists());
    connect(entry, &QAction::triggered, this,
            [this, recording] { emit chosenTogether(recording.path, recording.partner); });
}
