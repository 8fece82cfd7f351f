#pragma once

#include <QWidget>

class Player;
class QToolButton;

// The strip of Play, Pause and Stop buttons over the player. The buttons enable themselves from the
// player's state: Play while a medium is open and not playing, Pause and Stop while it runs.
class TransportBar : public QWidget {
    Q_OBJECT
public:
    explicit TransportBar(Player &player, QWidget *parent = nullptr);

    QToolButton *playButton() const { return m_play; }
    QToolButton *pauseButton() const { return m_pause; }
    QToolButton *stopButton() const { return m_stop; }

private:
    void updateButtons();

    Player &m_player;
    QToolButton *m_play;
    QToolButton *m_pause;
    QToolButton *m_stop;
};
