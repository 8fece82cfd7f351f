/*
 * Timing, statistics and table output for the benchmarks. Times are read in nanoseconds and turned
 * into milliseconds, a series of figures is reduced to a summary, and summaries become text cells
 * in Markdown rows.
 */
#include "support/Measure.h"

#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

qint64 nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double msSince(qint64 startNs)
{
    return (nowNs() - startNs) / 1e6;
}

Summary summarize(std::vector<double> values)
{
    Summary result;
    if (values.empty())
        return result;
    std::sort(values.begin(), values.end());
    // With 10 values the median has rank ceil(5) = 5, so index 4, and the 95th percentile has rank
    // ceil(9.5) = 10, the largest value. No interpolation takes place.
    const auto at = [&](double fraction) {
        // Nearest rank: the value below which the given fraction of the figures lie.
        const size_t rank = size_t(std::ceil(fraction * values.size()));
        return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
    };
    result.count = int(values.size());
    result.median = at(0.5);
    result.p95 = at(0.95);
    result.max = values.back();
    result.min = values.front();
    return result;
}

QString triple(const Summary &summary, int decimals)
{
    // An empty series shows a dash, so it cannot be mistaken for measured zeros.
    if (summary.count == 0)
        return QStringLiteral("–");
    return QStringLiteral("%1 / %2 / %3")
        .arg(summary.median, 0, 'f', decimals)
        .arg(summary.p95, 0, 'f', decimals)
        .arg(summary.max, 0, 'f', decimals);
}

void printRow(const QStringList &cells)
{
    std::printf("| %s |\n", cells.join(QStringLiteral(" | ")).toUtf8().constData());
    std::fflush(stdout);
}

void printHeader(const QStringList &cells)
{
    printRow(cells);
    QStringList rule;
    for (qsizetype i = 0; i < cells.size(); ++i)
        rule.append(QStringLiteral("---"));
    printRow(rule);
}
