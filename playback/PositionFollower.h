#pragma once

#include <QObject>
#include <QTimer>

class Player;

// Follows the play position once a second for the position display. While the user holds the position
// slider (it has the keyboard focus) the follower stops following, and the repetition pauses, so that
// neither fights the user's hand; the slider's moves are then jumps.
class PositionFollower : public QObject {
    Q_OBJECT
public:
    explicit PositionFollower(const Player &player, QObject *parent = nullptr);

    // Starts the one-second timer; a timer that runs already keeps its phase.
    void start();
    bool isRunning() const { return m_timer.isActive(); }

    // The position slider took the keyboard focus, or gave it to another control of the window.
    void sliderTaken();
    void sliderReleased();
    bool isSliderHeld() const { return m_sliderHeld; }

    // One tick of the timer: reports the current second while playing and the slider is free.
    void tick();
    // Reports the current second now, playing or not, unless the slider is held: after the medium changed
    // under it, what was shown last may lie beyond its end.
    void reportNow();

signals:
    void positionFollowed(int second);

private:
    const Player &m_player;
    QTimer m_timer;
    bool m_sliderHeld = false;
};
