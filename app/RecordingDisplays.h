#pragma once

#include <QObject>
#include <QString>
#include <functional>

class FollowHighlight;
class MarkIndex;
class NoticeLine;
class PanelStatusBar;
class QLabel;
class QTimer;
class Recording;
class ReportingSlider;
class StretchView;
class TranscriptEdit;

// Shows what the recording reports: the position slider and its seconds, the loop start in the status bar,
// the captions of duration, overlap and tempo, the stretch view, the follow highlight in the text, and the
// notices about the sound output and a medium that changed or went. The position slider and the stretch
// view also move the loop.
class RecordingDisplays : public QObject {
    Q_OBJECT
public:
    struct Controls {
        ReportingSlider *positionSlider;
        StretchView *stretchView;
        PanelStatusBar *statusPanels;
        QLabel *durationCaption;
        QLabel *overlapCaption;
        QLabel *tempoCaption;
        NoticeLine *notices;
        TranscriptEdit *transcript;
    };
    RecordingDisplays(Recording &recording, const Controls &controls, MarkIndex *marks, QObject *parent);

    static QString loopCaption(int ms);
    static QString tempoCaption(int percent);

    // The seconds label under the slider, placed by the window.
    std::function<void(int seconds)> showPositionSeconds;

    void connectControls();
    void connectRecording();
    // The text's highlight follows playback (off at first start).
    void followPlayback(bool following);

private:
    void connectNotices();
    void connectLoop();
    // The displays of a medium that has just been opened: the slider's range, then everything at 0.
    void showLength(int ms);
    void showOpenedRecording();
    void onPositionSliderChanged();
    // Tells the stretch view where playback stands.
    void showPlayPosition();

    Recording &m_recording;
    Controls m_controls;
    QTimer *m_viewPositionTimer;
    FollowHighlight *m_followHighlight;
    bool m_following = false;
};
