#pragma once

#include <QMainWindow>
#include <QUrl>

#include "app/FileOpening.h"
#include "app/SittingGuard.h"
#include "app/TextCommands.h"
#include "app/TranscriptSession.h"
#include <memory>
#include <optional>

class ClientGrowth;
class DraftRecognition;
class InfoWindow;
class InputCommands;
class MediaEngine;
class NoticeLine;
class PanelStatusBar;
class PlaybackOptions;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class Recording;
class RecordingDisplays;
class ReportingSlider;
class Settings;
class StretchView;
class TextIntake;
class TranscriptEdit;
class TransportBar;

// The one working window: the transcript area, the position slider, the step buttons, the transport, the
// repetition controls and the status bar, each at its fixed place. It owns the recording being worked on,
// shows what it reports, and routes every event to it through the failure display.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(std::unique_ptr<MediaEngine> engine, QWidget *parent = nullptr);
    ~MainWindow() override;

    Recording &recording() const { return *m_recording; }
    Settings &settings() const { return *m_settings; }
    DraftRecognition &draftRecognition() const { return *m_recognition; }

    // The commands of the menu; each throws Failure with the message for the user. Which file goes where:
    // see FileOpening; the transcript's file: see TranscriptSession.
    void openRecording() { m_files->openRecording(); }
    void openRecordingFile(const QString &path) { m_files->openRecordingFile(path); }
    void loadTranscriptFile(const QString &path) { m_session->loadFile(path); }
    void openDroppedFiles(const QList<QUrl> &urls) { m_files->openDroppedFiles(urls); }
    void openFiles(const std::optional<QString> &recording, const std::optional<QString> &transcript)
    {
        m_files->openFiles(recording, transcript);
    }
    void loadTranscript() { m_session->load(); }
    // Whether the text was written; false when the user cancelled.
    bool saveTranscript() { return m_session->save(); }
    void clearTranscript() { m_session->clear(); }
    void showInfo();
    // The speakers of F2 and Strg+1 … 9: see TextCommands.
    const SpeakerList &speakers() const { return m_textCommands->speakers(); }
    void setSpeakers(const SpeakerList &speakers) { m_textCommands->setSpeakers(speakers); }
    // The sitting's ends: see SittingGuard.
    void offerRecoveredText() { m_guard->offerRecoveredText(); }
    void keepUnsavedText() { m_guard->keepUnsavedText(); }
    void endWithoutAsking() { m_guard->endWithoutAsking(); }
    bool isEnding() const { return m_guard->isEnding(); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createControls();
    void createIntervalControls();
    void createDecoration();
    void anchorControls();
    void setTabOrder();
    void createMenu();
    void createTextMenu();
    void createPlaybackMenu();
    // The options and values the user set in an earlier run; what the window fixes at start stays.
    void applySettings();
    void rememberSettings();
    // A slider-like jump to a second: loop start, status panel, seek, play, and the slider and label.
    void jumpToSecond(int second);
    // Adds a command to a menu; it runs through the failure display.
    template <typename Handler>
    QAction *addCommand(QMenu *menu, const QString &text, const char *name, const QKeySequence &key, Handler handler);
    void connectControls();
    void connectRecording();
    void connectTranscript();
    // The chosen recording's name in the status bar, and the controls that need a recording.
    void showChosenRecording(const QString &path);
    // The seconds label keeps its right edge where the slider ends.
    void showPositionSeconds(int seconds);

    Settings *m_settings;
    Recording *m_recording;
    SittingGuard *m_guard;
    FileOpening *m_files;

    QWidget *m_client;
    TranscriptEdit *m_transcript;
    ReportingSlider *m_positionSlider;
    QPushButton *m_stepBackButton;
    QPushButton *m_stepForwardButton;
    QLabel *m_positionCaption;
    QList<QWidget *> m_keyHints;
    TransportBar *m_transport;
    QLabel *m_intervalHeading;
    QCheckBox *m_loopCheck;
    QLabel *m_durationCaption;
    ReportingSlider *m_durationSlider;
    QLabel *m_overlapCaption;
    ReportingSlider *m_overlapSlider;
    QLabel *m_tempoCaption;
    StretchView *m_stretchView;
    QWidget *m_logo;
    QLabel *m_credit;
    PanelStatusBar *m_statusPanels;
    NoticeLine *m_notices;

    TranscriptSession *m_session;
    TextIntake *m_intake;
    TextCommands *m_textCommands;
    RecordingDisplays *m_displays;
    PlaybackOptions *m_playbackOptions;
    DraftRecognition *m_recognition;

    QAction *m_openRecordingAction;
    QAction *m_loadTranscriptAction;
    QAction *m_saveTranscriptAction;
    QAction *m_clearTranscriptAction;
    QAction *m_infoAction;
    QAction *m_spellCheckAction = nullptr;
    QAction *m_growAction = nullptr;
    InputCommands *m_inputCommands;

    InfoWindow *m_infoWindow;
    ClientGrowth *m_growth;
};
