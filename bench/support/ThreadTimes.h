#pragma once

#include <QByteArray>
#include <QMap>

// The CPU time and the wake-ups of each thread of this process, from /proc/self/task: where the CPU of a
// measurement went. Threads are summed by name (mpv names several "mpv/…" threads alike).
class ThreadTimes {
public:
    struct Thread {
        double cpuMs = 0;        // time on a CPU
        qint64 wakeUps = 0;      // voluntary context switches: each one a sleep the thread woke from
    };

    static ThreadTimes now();
    // What each thread spent from `before` to this one.
    ThreadTimes since(const ThreadTimes &before) const;
    // One line per thread, most CPU first, in % of one core and wake-ups per second over seconds.
    void print(const char *title, double seconds) const;

private:
    QMap<qint64, QByteArray> m_names;
    QMap<qint64, Thread> m_threads;
};
