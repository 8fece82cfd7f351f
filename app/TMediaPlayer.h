#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "playback/MediaEngine.h"

class QToolButton;

// The media player: a strip of Play, Pause and Stop buttons over one media engine. The buttons enable
// themselves from the engine's state; the operations below are what the window's handlers use.
// Operations that need a medium throw PlaybackError "Kein MCI-Gerät geöffnet" when none is open.
class TMediaPlayer : public QWidget {
    Q_OBJECT
public:
    explicit TMediaPlayer(std::unique_ptr<MediaEngine> engine, QWidget *parent = nullptr);
    ~TMediaPlayer() override;

    QString FileName;
    // General-purpose integer; the window keeps the slider-engaged flag in it.
    int Tag = 0;

    // Opens FileName and waits until it stands at its start, not playing. Positions are milliseconds.
    void Open();
    void Close();
    int Length() const;
    int Position() const;
    // Seek: waits until the player stands at ms; playback stops there.
    void setPosition(int ms);
    void Play();
    MediaEngine::Mode Mode() const;

    MediaEngine &engine() const { return *m_engine; }
    QToolButton *playButton() const { return m_play; }
    QToolButton *pauseButton() const { return m_pause; }
    QToolButton *stopButton() const { return m_stop; }

private:
    void requireOpen() const;
    void updateButtons();
    void onPauseClicked();

    std::unique_ptr<MediaEngine> m_engine;
    QToolButton *m_play;
    QToolButton *m_pause;
    QToolButton *m_stop;
};
