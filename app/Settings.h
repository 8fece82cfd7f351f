#pragma once

#include <QList>
#include <QObject>
#include <QSettings>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <optional>

#include "app/RecentFile.h"

// What the user set beyond the original window, kept from one start to the next in an INI file of the
// user's own (0600). A file that cannot be read or is damaged is ignored with one warning on stderr:
// every value then has its first-start default. Changes are written a moment later, at the latest
// when the object goes, so that stepping through a recording does not write on every key.
class Settings : public QObject {
    Q_OBJECT
public:
    // The menus' options; all are off at first start but spell checking, which the window always had.
    enum class Option { AlignToPauses, FollowPlayback, GrowWithWindow, SpellChecking, MarkEveryParagraph, FitLoopToSegment };

    static constexpr int rememberedRecordings = 200;

    // $XDG_CONFIG_HOME/hearback/hearback.conf, ~/.config/hearback/hearback.conf by default.
    static QString defaultPath();

    explicit Settings(const QString &path = defaultPath(), QObject *parent = nullptr);
    ~Settings() override;

    QString path() const { return m_path; }

    int tempoPercent() const;
    void setTempoPercent(int percent);
    bool isOn(Option option) const;
    void setOn(Option option, bool on);
    int resumeBackSeconds() const;
    void setResumeBackSeconds(int seconds);
    // Empty at first start: the caller has its own default list.
    QStringList speakers() const;
    void setSpeakers(const QStringList &speakers);
    // The window's size while it grows with the window; invalid when none was kept.
    QSize grownWindowSize() const;
    void setGrownWindowSize(QSize size);
    // The folder a file dialog showed last, by the dialog's name; empty when none was kept.
    QString lastFolder(const QString &dialog) const;
    void setLastFolder(const QString &dialog, const QString &folder);
    // Paths whose names are not UTF-8 (core/LocalPath.h) are not kept: the file is UTF-8 text, and an entry
    // with those bytes replaced would name another file.
    QList<RecentFile> recentFiles() const;
    void setRecentFiles(const QList<RecentFile> &files);
    // The loop start last used with a recording, by its absolute path; the most recent ones are kept.
    std::optional<int> loopStart(const QString &recordingPath) const;
    void setLoopStart(const QString &recordingPath, int ms);

    // Writes what changed now.
    void sync();

private:
    struct LoopStart {
        QString path;
        int ms = 0;
    };
    void ignoreDamagedFile();
    QList<LoopStart> loopStarts() const;
    void store(const QString &key, const QVariant &value);
    void changed();
    void warnOnce(const QString &message);

    QString m_path;
    mutable QSettings m_settings; // reading an array moves its position
    QTimer m_writeTimer;
    bool m_warned = false;
};
