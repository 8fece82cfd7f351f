#pragma once

#include <QList>
#include <QObject>

class QAction;
class QMenu;
class Recording;
class RecordingDisplays;
class Settings;

// The options of "Wiedergabe": steps aligned to pauses, the text following playback, the loop fitted to
// a segment and moving on from segment to segment, the jump back on resuming; with the tempo and the loop
// start they are remembered per user.
class PlaybackOptions : public QObject {
    Q_OBJECT
public:
    PlaybackOptions(Recording &recording, Settings &settings, RecordingDisplays &displays, QObject *parent);

    void addTo(QMenu *menu);
    // As the user left them; what the window fixes at start stays.
    void applySettings();
    void rememberSettings();

private:
    void addSegmentOptions(QMenu *menu);
    void addResumeBackChoices(QMenu *menu);

    Recording &m_recording;
    Settings &m_settings;
    RecordingDisplays &m_displays;
    QAction *m_alignAction = nullptr;
    QAction *m_followAction = nullptr;
    QList<QAction *> m_resumeBackActions;
};
