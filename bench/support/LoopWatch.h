#pragma once

#include <QObject>
#include <QTimer>

// Records the gaps between the turns of the event loop: a 1 ms timer that should fire every millisecond.
class LoopWatch : public QObject {
public:
    LoopWatch();
    // The longest gap since the last call.
    double takeLongest();

private:
    QTimer m_timer;
    qint64 m_last = 0;
    double m_longest = 0;
};
