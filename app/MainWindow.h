#pragma once

#include <QMainWindow>
#include <memory>

class FileChooser;
class InfoWindow;
class MediaEngine;
class PanelStatusBar;
class Player;
class PositionFollower;
class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class RepetitionLoop;
class ReportingSlider;
class TranscriptEdit;
class TransportBar;

// The one working window: the transcript area, the position slider, the step buttons, the transport, the
// repetition controls and the status bar, each at its fixed place. It owns the player and the two models
// that drive it, shows what they report, and routes every event to them through the failure display.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(std::unique_ptr<MediaEngine> engine, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The commands of the menu; each throws Failure with the message for the user.
    void openRecording();
    void loadTranscript();
    // The same with the file given, as from the command line.
    void openRecordingFile(const QString &path);
    void loadTranscriptFile(const QString &path);
    void saveTranscript();
    void clearTranscript();
    void showInfo();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void createMenu();
    void connectModels();
    void placeStatusBar();
    // Shift+Space steps back, Ctrl+Space forward, before the focused control gets the key.
    void previewStepKeys(int key, Qt::KeyboardModifiers modifiers);
    void showLoopStart(int ms);
    // The seconds label keeps its right edge where the slider ends.
    void showPositionSeconds(int seconds);
    void onPositionSliderChanged();

    Player *m_player;
    PositionFollower *m_follower;
    RepetitionLoop *m_loop;

    QWidget *m_client;
    TranscriptEdit *m_transcript;
    ReportingSlider *m_positionSlider;
    QPushButton *m_stepBackButton;
    QPushButton *m_stepForwardButton;
    QLabel *m_positionCaption;
    TransportBar *m_transport;
    QCheckBox *m_loopCheck;
    QLabel *m_durationCaption;
    ReportingSlider *m_durationSlider;
    QLabel *m_overlapCaption;
    ReportingSlider *m_overlapSlider;
    PanelStatusBar *m_statusPanels;

    FileChooser *m_recordingChooser;
    FileChooser *m_transcriptOpenChooser;
    FileChooser *m_transcriptSaveChooser;

    QAction *m_openRecordingAction;
    QAction *m_loadTranscriptAction;
    QAction *m_saveTranscriptAction;
    QAction *m_clearTranscriptAction;
    QAction *m_infoAction;

    InfoWindow *m_infoWindow;
};
