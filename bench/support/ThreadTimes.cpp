/*
 * Takes a snapshot of the threads listed under /proc/self/task, subtracts an earlier snapshot from
 * a later one and prints the result summed by thread name. Times and names are kept apart, both
 * keyed by thread id, and are joined only for printing. The kernel's figures count from each
 * thread's start, so a measurement needs now() before and after it, then since() on the later one
 * and print() on the difference.
 */
#include "support/ThreadTimes.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The field must start the line, so "voluntary_ctxt_switches:" does not match the
// "nonvoluntary_ctxt_switches:" line as well. A missing field counts as 0.
qint64 statusField(const QByteArray &status, const QByteArray &field)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().toLongLong();
    }
    return 0;
}

} // namespace

ThreadTimes ThreadTimes::now()
{
    ThreadTimes times;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString base = tasks.filePath(tid);
        // schedstat: nanoseconds on a CPU first, in ns, unlike stat's clock ticks of 10 ms.
        const QByteArray schedstat = readAll(base + QStringLiteral("/schedstat"));
        // A thread can end between the listing and this read; its file then yields nothing and the
        // thread is left out.
        if (schedstat.isEmpty())
            continue;
        Thread thread;
        thread.cpuMs = schedstat.split(' ').first().toDouble() / 1e6;
        thread.wakeUps = statusField(readAll(base + QStringLiteral("/status")), "voluntary_ctxt_switches:");
        times.m_threads.insert(tid.toLongLong(), thread);
        times.m_names.insert(tid.toLongLong(), readAll(base + QStringLiteral("/comm")).trimmed());
    }
    return times;
}

ThreadTimes ThreadTimes::since(const ThreadTimes &before) const
{
    ThreadTimes spent;
    spent.m_names = m_names;
    for (auto it = m_threads.cbegin(); it != m_threads.cend(); ++it) {
        // A thread that started after `before` has no entry there, so value() gives zeros and all
        // its time counts.
        const Thread earlier = before.m_threads.value(it.key());
        spent.m_threads.insert(it.key(), Thread{it->cpuMs - earlier.cpuMs, it->wakeUps - earlier.wakeUps});
    }
    return spent;
}

void ThreadTimes::print(const char *title, double seconds) const
{
    QMap<QByteArray, Thread> byName;
    for (auto it = m_threads.cbegin(); it != m_threads.cend(); ++it) {
        Thread &sum = byName[m_names.value(it.key())];
        sum.cpuMs += it->cpuMs;
        sum.wakeUps += it->wakeUps;
    }
    std::vector<std::pair<QByteArray, Thread>> rows(byName.keyValueBegin(), byName.keyValueEnd());
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.second.cpuMs > b.second.cpuMs; });
    std::fprintf(stderr, "%s, per thread (%% of one core, wake-ups per second):\n", title);
    for (const auto &[name, thread] : rows) {
        if (thread.cpuMs <= 0 && thread.wakeUps <= 0)
            continue;
        // Milliseconds per second are tenths of a percent, hence the 10: 500 ms over 10 s print as
        // 5 %.
        std::fprintf(stderr, "  %-16s %6.3f %%  %7.1f/s\n", name.constData(), thread.cpuMs / seconds / 10,
                     thread.wakeUps / seconds);
    }
}
