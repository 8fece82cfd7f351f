#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Watches the file of the open medium for changes made by another program while it plays: cut short,
// written over in place, or another file put in its place. The player would go on reading the old length
// and, where the file was written in place, new sound under the old waveform. Removing the file changes
// nothing: the player still holds it open.
//
// Looks once a second and reports a change once it has settled (the same at two looks running), so that a
// file still being written is not taken half-written; each change is reported once.
class MediumWatch : public QObject {
    Q_OBJECT
public:
    explicit MediumWatch(QObject *parent = nullptr);

    // Takes the file as it is now as the opened one and starts looking (the path as core/LocalPath.h keeps it).
    void watch(const QString &path);
    void stop();
    bool isWatching() const { return m_timer.isActive(); }

    // One look (the timer's; tests call it directly).
    void look();

signals:
    // The file at the path is no longer the one opened, and has stayed so since the last look.
    void changed();

private:
    struct Stamp {
        bool exists = false;
        qint64 device = 0;
        qint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const Stamp &) const = default;
    };
    Stamp stampNow() const;

    QString m_path;
    QTimer m_timer;
    Stamp m_opened;
    Stamp m_lastSeen;
};
