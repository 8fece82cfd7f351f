#pragma once

#include <QMainWindow>
#include <QUrl>

#include "app/UnsavedTextQuestion.h"
#include "app/WindowGrowth.h"
#include "transcript/RecoveryStore.h"
#include "transcript/Speakers.h"
#include <memory>
#include <optional>

class DraftRecognition;
class FileChooser;
class FollowHighlight;
class GoToDialog;
class MarkIndex;
class InfoWindow;
class UnsureMarks;
class InputCommands;
class MediaEngine;
class NoticeLine;
class PanelStatusBar;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class Recording;
class RecoveryPrompt;
class RecentFiles;
class ReportingSlider;
class Settings;
class StretchView;
class TranscriptEdit;
class TranscriptSession;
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

    // The commands of the menu; each throws Failure with the message for the user.
    void openRecording();
    // The steps of the menu commands for a file chosen elsewhere: the command line, a drop.
    void openRecordingFile(const QString &path);
    void loadTranscriptFile(const QString &path);
    // Opens the first recording and loads the first transcript (*.txt) among the dropped files.
    void openDroppedFiles(const QList<QUrl> &urls);
    // Opens the recording, then loads the transcript, each where given; a failure of either shows its
    // message and the other goes on.
    void openFiles(const std::optional<QString> &recording, const std::optional<QString> &transcript);
    void loadTranscript();
    // Whether the text was written; false when the user cancelled.
    bool saveTranscript();
    void clearTranscript();
    void showInfo();
    // Inserts the play position as a time mark at the cursor, followed by a space.
    void insertTimeMark();
    // Makes the nearest time mark before the cursor the loop start and plays from there.
    void jumpToTimeMarkBeforeCursor();
    // Closes the paragraph at the cursor with the mark of the turn's end and starts the next speaker's
    // turn, or that of the speaker with the given index (from 0).
    void changeSpeaker(std::optional<int> speakerIndex = std::nullopt);
    void editSpeakers();
    const SpeakerList &speakers() const { return m_speakers; }
    void setSpeakers(const SpeakerList &speakers);
    // Enter at the end of a paragraph closes it with a time mark first (off at first start).
    void setMarkingEveryParagraph(bool marking);
    // "Gehe zu…" and "Zur letzten Stelle": the loop start moves there as with the slider.
    void goTo();
    void goToLastPlace();
    // The loop start moves to the next or previous time mark of the text, segment by segment.
    void stepToMark(bool forward);
    // Offers the text that a program ended without saving left behind, and the old content of a file
    // whose save a program did not finish, once the window is shown.
    void offerRecoveredText();
    // Writes the recovery copy of unsaved text now, for an end that cannot ask.
    void keepUnsavedText();
    // Ended from outside (a signal): keeps unsaved text and ends the program without asking, also while a
    // question is open. Whether it has happened.
    void endWithoutAsking();
    bool isEnding() const { return m_ending; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // A long transcript still going in is put in at once, and what was typed meanwhile typed: for a command
    // that edits the text.
    void finishLoading();
    void createControls();
    void createIntervalControls();
    void createDecoration();
    void anchorControls();
    void setTabOrder();
    void createMenu();
    void createTextMenu();
    void createCorrectionCommands(QMenu *menu);
    void createSpeakerCommands(QMenu *menu);
    void createPlaybackMenu();
    void createPlaybackOptions(QMenu *menu);
    // The options and values the user set in an earlier run; what the window fixes at start stays.
    void applySettings();
    void rememberSettings();
    // A slider-like jump to a second: loop start, status panel, seek, play, and the slider and label.
    void jumpToSecond(int second);
    void followPlayback(bool following);
    void offerUnfinishedSaves();
    void offerLeftovers();
    void restoreRescuedText(const RecoveryStore::Leftover &leftover);
    // Adds a command to a menu; it runs through the failure display.
    template <typename Handler>
    QAction *addCommand(QMenu *menu, const QString &text, const char *name, const QKeySequence &key, Handler handler);
    void connectControls();
    void connectRecording();
    void connectTranscript();
    void placeStatusBar();
    void placePositionCaption();
    // Lets the text area and the position slider grow with the window (off at start).
    void setGrowingWithWindow(bool growing);
    QSize currentGrowth() const;
    void applyGrowth();
    // Shift+Space steps back, Ctrl+Space forward, before the focused control gets the key.
    void previewStepKeys(int key, Qt::KeyboardModifiers modifiers);
    // The displays of a medium that has just been opened: the slider's range, then everything at 0.
    void showLength(int ms);
    void showOpenedRecording();
    void showLoopStart(int ms);
    // The seconds label keeps its right edge where the slider ends.
    void showPositionSeconds(int seconds);
    void onPositionSliderChanged();
    // Tells the stretch view where playback stands.
    void showPlayPosition();
    // Whether the text area holds unsaved text; what is still going in of such text is put in first.
    bool holdsUnsavedText();
    // Whether the transcript may go: nothing unsaved, or the user saved or discarded it.
    bool mayDiscardTranscript(UnsavedTextQuestion::Occasion occasion = UnsavedTextQuestion::Occasion::Quitting);

    Settings *m_settings;
    Recording *m_recording;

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
    QTimer *m_viewPositionTimer;
    QWidget *m_logo;
    QLabel *m_credit;
    PanelStatusBar *m_statusPanels;
    NoticeLine *m_notices;

    FileChooser *m_recordingChooser;
    TranscriptSession *m_session;
    RecentFiles *m_recentFiles;
    GoToDialog *m_goToDialog;
    MarkIndex *m_marks;
    FollowHighlight *m_followHighlight;
    UnsureMarks *m_unsureMarks;
    bool m_following = false;
    UnsavedTextQuestion *m_unsavedTextQuestion;
    RecoveryPrompt *m_recoveryPrompt;
    RecoveryStore *m_recovery;
    DraftRecognition *m_recognition;

    QAction *m_openRecordingAction;
    QAction *m_loadTranscriptAction;
    QAction *m_saveTranscriptAction;
    QAction *m_clearTranscriptAction;
    QAction *m_infoAction;
    QAction *m_spellCheckAction = nullptr;
    QAction *m_growAction = nullptr;
    QAction *m_alignAction = nullptr;
    QAction *m_followAction = nullptr;
    QList<QAction *> m_resumeBackActions;
    InputCommands *m_inputCommands;

    InfoWindow *m_infoWindow;
    WindowGrowth m_growth;
    bool m_growingWithWindow = false;
    bool m_ending = false;
    SpeakerList m_speakers;
    QList<QAction *> m_speakerActions;
    QAction *m_markEveryParagraphAction = nullptr;
    // The loop start of a stretch fitted to a segment, and that segment's start, which the next step goes on from.
    std::pair<int, int> m_fittedStretch{-1, -1};
};
