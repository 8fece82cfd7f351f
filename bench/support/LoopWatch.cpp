/*
 * Finds the longest stall of the event loop by timing the distance between successive timer ticks.
 */
#include "support/LoopWatch.h"

#include "support/Measure.h"

#include <algorithm>

LoopWatch::LoopWatch()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const qint64 now = nowNs();
        // The first tick has no predecessor, so it only sets the start.
        if (m_last)
            m_longest = std::max(m_longest, (now - m_last) / 1e6);
        m_last = now;
    });
    m_timer.start();
}

double LoopWatch::takeLongest()
{
    const double result = m_longest;
    m_longest = 0;
    return result;
}
