/*
 * Splits a count of milliseconds into hours, minutes, seconds and fractions by integer division
 * and remainder, with twoDigits() padding the fields.
 */
#include "core/TimeTexts.h"

namespace {
QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}
} // namespace

QString formatClockTime(qint64 ms)
{
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(twoDigits(seconds / 60 % 60), twoDigits(seconds % 60));
}

QString formatClockSeconds(double seconds)
{
    return formatClockTime(qint64(seconds * 1000));
}

QString formatTimeMark(int ms)
{
    // Rounded before the split, so that a carry reaches the minutes: 59960 ms gives 600 tenths and
    // "#00:01:00-0#". Adding in qint64 keeps values near the top of int from overflowing.
    const qint64 tenths = (qMax(ms, 0) + qint64(50)) / 100;
    const qint64 seconds = tenths / 10;
    return QStringLiteral("#%1:%2:%3-%4#")
        .arg(twoDigits(seconds / 3600), twoDigits(seconds / 60 % 60), twoDigits(seconds % 60))
        .arg(tenths % 10);
}

QString formatSubtitleTime(int ms, QChar decimal)
{
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(twoDigits(ms / 3600000), twoDigits(ms / 60000 % 60), twoDigits(ms / 1000 % 60))
        .arg(decimal)
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}
