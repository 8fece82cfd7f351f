#pragma once

#include <QList>
#include <QObject>
#include <QSettings>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <optional>

#include "app/RecentFile.h"
#include "app/RecognitionChoices.h"

// What the user set beyond the original window, kept from one start to the next in an INI file of the
// user's own (0600, app/SettingsFile.h). A file that cannot be read or is damaged is ignored: every value
// then has its first-start default, and problem() says so. Changes are written a moment later, at the
// latest when the object goes, so that stepping through a recording does not write on every key; a write
// that fails is said by problem() and tried again at the next change. QSettings works on a private copy
// in a folder of the user's alone, as it would follow a link in the file's place.
class Settings : public QObject {
    Q_OBJECT
public:
    // The menus' options; all are off at first start but spell checking, which the window always had.
    enum class Option { AlignToPauses, FollowPlayback, GrowWithWindow, SpellChecking, MarkEveryParagraph, FitLoopToSegment,
                        DraftMarkEverySegment, PlaySegmentsInTurn };

    static constexpr int rememberedRecordings = 200;

    // $XDG_CONFIG_HOME/hearback/hearback.conf when XDG_CONFIG_HOME is an absolute path, else
    // ~/.config/hearback/hearback.conf.
    static QString defaultPath();

    explicit Settings(const QString &path = defaultPath(), QObject *parent = nullptr);
    ~Settings() override;

    QString path() const { return m_path; }

    // RepetitionLoop::normalTempo where the stored one lies outside the range the loop takes.
    int tempoPercent() const;
    void setTempoPercent(int percent);
    bool isOn(Option option) const;
    void setOn(Option option, bool on);
    int resumeBackSeconds() const;
    void setResumeBackSeconds(int seconds);
    // How often a segment is heard before "Segmente nacheinander abspielen" moves on: 1–3, 2 at first start.
    static constexpr int fewestSegmentPasses = 1, mostSegmentPasses = 3, firstSegmentPasses = 2;
    int segmentPasses() const;
    void setSegmentPasses(int passes);
    // Empty at first start: the caller has its own default list.
    QStringList speakers() const;
    void setSpeakers(const QStringList &speakers);
    // The second key of a command that works while typing, by the command's id, in Qt's portable text
    // ("Alt+F5"); empty when none is set.
    QString secondKey(const QString &command) const;
    void setSecondKey(const QString &command, const QString &key);
    // The command of a foot pedal ("left", "middle", "right") by its id: "none" for none, nothing when the
    // user never chose (the caller has the defaults); and whether the middle pedal toggles instead of
    // playing while held.
    std::optional<QString> pedalCommand(const QString &pedal) const;
    void setPedalCommand(const QString &pedal, const QString &command);
    bool middlePedalToggles() const;
    void setMiddlePedalToggles(bool toggles);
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

    // The choices of "Entwurf erkennen…"; their defaults at first start.
    RecognitionChoices recognitionChoices() const;
    void setRecognitionChoices(const RecognitionChoices &choices);

    // Writes what changed now.
    void sync();

    // Why the settings are not read or not kept (German), empty while they are.
    QString problem() const { return m_problem; }

signals:
    void problemChanged(const QString &problem);

private:
    struct LoopStart {
        QString path;
        int ms = 0;
    };
    void readFile();
    void takeChangesOfOthers();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void setProblem(const QString &problem);
    QList<LoopStart> loopStarts() const;
    void store(const QString &key, const QVariant &value);
    void changed();

    QString m_path;
    QTemporaryDir m_copyFolder;
    std::unique_ptr<QSettings> m_settings; // on the copy; reading an array moves its position
    QTimer m_writeTimer;
    QString m_problem;
    QByteArray m_fileBytes; // the file as last read or written here
};
