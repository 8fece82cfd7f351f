#pragma once

#include <QList>
#include <QObject>

#include "app/RecentFile.h"

class QMenu;
class Settings;

// "Datei → Zuletzt geöffnet": the recordings and transcripts opened last, most recent first, each
// once, kept in the settings. A file that is gone is shown, disabled, until it drops off the end. The most
// recent recording that was worked on with a transcript comes first as one entry that opens both.
class RecentFiles : public QObject {
    Q_OBJECT
public:
    static constexpr int capacity = 8;

    explicit RecentFiles(Settings &settings, QObject *parent = nullptr);

    QList<RecentFile> files() const;
    // A file was opened (or a transcript saved under a new name): it moves to the top.
    void add(const QString &path, RecentFile::Kind kind);
    // The transcript was loaded or saved while the recording was open: the two are offered together.
    void pair(const QString &recordingPath, const QString &transcriptPath);
    void clear();

    // Fills the menu anew each time it is about to show.
    void attach(QMenu *menu);
    // The entries ("&1 interview.mp3", the folder as tooltip), the pair first ("&1 interview.mp3 +
    // interview.txt") and "Liste leeren".
    void fill(QMenu *menu);

signals:
    void chosen(const QString &path, RecentFile::Kind kind);
    void chosenTogether(const QString &recordingPath, const QString &transcriptPath);

private:
    void addPair(QMenu *menu, const RecentFile &recording);

    Settings &m_settings;
};
