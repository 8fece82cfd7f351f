#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class FileChooser;
class QMenu;
class QWidget;
class Recording;
class RecentFiles;
class Settings;
class SittingGuard;
class TranscriptSession;

// Which file goes where: a recording to the player, a transcript or a draft to the text, whether chosen
// in a dialog, from the recently opened ones, on the command line or dropped. Keeps the list of recent
// files and which recording went with which transcript.
class FileOpening : public QObject {
    Q_OBJECT
public:
    FileOpening(QWidget &window, Recording &recording, Settings &settings, SittingGuard &guard);

    // The transcript's file, once it exists.
    void watch(TranscriptSession *session);
    // Shows the chosen recording's name before it opens, so that a refused file is named too.
    std::function<void(const QString &path)> showChosenRecording;
    // "Zur letzten Stelle", after a recording and its transcript were opened together.
    std::function<void()> goToLastPlace;

    void attachRecentFiles(QMenu *menu);

    // Each throws Failure with the message for the user.
    void openRecording();
    void openRecordingFile(const QString &path);
    // Opens the first recording and loads the first transcript (*.txt) among the dropped files.
    void openDroppedFiles(const QList<QUrl> &urls);
    // Opens the recording, then loads the transcript, each where given; a failure of either shows its
    // message and the other goes on.
    void openFiles(const std::optional<QString> &recording, const std::optional<QString> &transcript);

private:
    void rememberRecentFiles();

    QWidget &m_window;
    Recording &m_recording;
    Settings &m_settings;
    SittingGuard &m_guard;
    FileChooser *m_recordingChooser;
    RecentFiles *m_recentFiles = nullptr;
    TranscriptSession *m_session = nullptr;
};
