#pragma once

#include "playback/StampReader.h"

#include <QObject>
#include <QString>
#include <QTimer>

// Watches the file of the open medium for changes made by another program while it plays: cut short,
// written over in place, or another file put in its place. The player would go on reading the old length
// and, where the file was written in place, new sound under the old waveform. Removing the file changes
// nothing: the player still holds it open.
//
// Looks once a second and reports a change once it has settled (the same at two looks running), so that a
// file still being written is not taken half-written; each change is reported once. The looks run on the
// stamp reader's thread, one at a time: a file on a network drive may take long to answer.
class MediumWatch : public QObject {
    Q_OBJECT
public:
    explicit MediumWatch(QObject *parent = nullptr, StampReader::Take take = &FileStamp::of);

    // Takes the file as it is now as the opened one and starts looking (the path as core/LocalPath.h keeps it).
    void watch(const QString &path);
    void stop();
    // Looking, with the opened file's stamp taken: from now on a change is seen.
    bool isWatching() const { return m_timer.isActive() && m_haveOpened; }

    // One look (the timer's; tests call it too). Nothing happens while the last look is under way.
    void look();

signals:
    // The file at the path is no longer the one opened, and has stayed so since the last look.
    void changed();
    // A look has been answered and compared (tests wait for it).
    void looked();

private:
    void takeStamp(const FileStamp &now);

    QString m_path;
    QTimer m_timer;
    StampReader m_reader;
    quint64 m_watchNumber = 0; // which watch the look under way belongs to
    quint64 m_askedFor = 0;
    bool m_haveOpened = false;
    FileStamp m_opened;
    FileStamp m_lastSeen;
};
