#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Monotonic clock in nanoseconds, the same for every process on the machine.
qint64 nowNs();
double msSince(qint64 startNs);

// Median, 95th percentile and maximum of a series of figures.
struct Summary {
    int count = 0;
    double median = 0;
    double p95 = 0;
    double max = 0;
    double min = 0;
};
Summary summarize(std::vector<double> values);
// "1.2 / 3.4 / 5.6" (median / p95 / max), with the given number of decimals.
QString triple(const Summary &summary, int decimals = 1);

// One row of a Markdown table, written to standard output at once so that runs can be followed.
void printRow(const QStringList &cells);
void printHeader(const QStringList &cells);
