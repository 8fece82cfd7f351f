#pragma once

#include <QList>
#include <QObject>

#include "app/RecentFile.h"

class QMenu;
class Settings;

// "Datei → Zuletzt geöffnet": the recordings and transcripts opened last, most recent first, each
// once, kept in the settings. A file that is gone is shown, disabled, until it drops off the end.
class RecentFiles : public QObject {
    Q_OBJECT
public:
    static constexpr int capacity = 8;

    explicit RecentFiles(Settings &settings, QObject *parent = nullptr);

    QList<RecentFile> files() const;
    // A file was opened (or a transcript saved under a new name): it moves to the top.
    void add(const QString &path, RecentFile::Kind kind);
    void clear();

    // Fills the menu anew each time it is about to show.
    void attach(QMenu *menu);
    // The entries ("&1 interview.mp3", the folder as tooltip) and "Liste leeren".
    void fill(QMenu *menu);

signals:
    void chosen(const QString &path, RecentFile::Kind kind);

private:
    Settings &m_settings;
};
