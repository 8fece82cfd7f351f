#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "playback/MediaEngine.h"

// The transport state over one media engine: what the window, the repetition loop and the position
// follower use to open, jump and play. Positions are milliseconds. The operations that need a medium
// (length, seek, play) throw PlaybackError "Kein MCI-Gerät geöffnet" when none is open (nor loading).
class Player : public QObject {
    Q_OBJECT
public:
    using Mode = MediaEngine::Mode;

    explicit Player(std::unique_ptr<MediaEngine> engine, QObject *parent = nullptr);
    // Closes the medium.
    ~Player() override;

    // Opens the file and waits until it stands at its start, not playing. Throws PlaybackError naming the
    // reason when the file is refused.
    void open(const QString &path);
    // Opens without waiting where the engine can; openFinished tells the end (see MediaEngine::startOpening).
    void startOpening(const QString &path);
    bool isOpening() const;
    // Closes the medium; does nothing when none is open.
    void close();
    bool isOpen() const;

    int length() const;
    // The play position; 0 while nothing is open.
    int position() const;
    // Waits until the player stands at ms; playback stops there. A position outside the medium is ignored.
    void seek(int ms);
    // Plays from the current position and returns at once; at the end of the medium it plays nothing.
    void play();
    void pause();
    void stop();
    // The transport's Pause: pauses while playing, resumes while paused.
    void togglePause();
    Mode mode() const;
    // Plays faster (above 1) or slower (below 1), keeping the pitch; for this and every later medium.
    void setSpeed(double factor);
    bool isPlaying() const { return mode() == Mode::Playing; }
    // Playback ran to the end of the medium by itself and nothing was asked of the player since: the
    // repetition goes on from there. Pause, Stop, a jump, open and close end it; a Play that plays nothing
    // (at the end) does not.
    bool ranToEnd() const { return m_ranToEnd; }

    MediaEngine &engine() const { return *m_engine; }

signals:
    // The mode or the open medium may have changed.
    void stateChanged();
    void openFinished(const QString &refusal);

private:
    void requireOpen() const;
    void noteMode();
    // Runs a command of ours on the engine: the mode changes it makes are no end of the medium.
    template <typename Command> void command(Command run, bool endsRun = true);

    std::unique_ptr<MediaEngine> m_engine;
    Mode m_lastMode = Mode::NotOpen;
    bool m_inCommand = false;
    bool m_ranToEnd = false;
};
