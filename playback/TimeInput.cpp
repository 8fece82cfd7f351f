/*
 * Turns a typed time into milliseconds, or throws a Failure whose German text can be shown to the
 * user. The sign is checked first, then the form, the field ranges and finally the recording's
 * length, so each message names the first rule broken.
 */
#include "playback/TimeInput.h"

#include "core/Failure.h"

#include <QRegularExpression>

namespace {

[[noreturn]] void refuse(const QString &text)
{
    const QString expected = QStringLiteral("Erwartet wird Stunden:Minuten:Sekunden (0:12:30), Minuten:Sekunden "
                                            "(12:30) oder Sekunden (750)");
    if (text.isEmpty())
        throw Failure(QStringLiteral("Keine Zeit angegeben. ") + expected);
    throw Failure(QStringLiteral("„%1“ ist keine Zeitangabe. ").arg(text) + expected);
}

} // namespace

qint64 parseTimeInput(const QString &text, qint64 lengthMs)
{
    const QString trimmed = text.trimmed();
    // The pattern below has no sign, so without this check a negative time would be refused as
    // malformed.
    if (trimmed.startsWith(QLatin1Char('-')))
        throw Failure(QStringLiteral("Die Zeit „%1“ liegt vor dem Anfang der Aufnahme").arg(trimmed));
    // Optional hours and minutes, then seconds with an optional fraction; only the first field is unbounded.
    static const QRegularExpression form(
        QStringLiteral("^(?:(?:(\\d{1,6}):)?(\\d{1,6}):)?(\\d{1,9})(?:[.,](\\d{1,3})\\d*)?$"));
    const QRegularExpressionMatch match = form.match(trimmed);
    if (!match.hasMatch())
        refuse(trimmed);
    const bool hasHours = match.hasCaptured(1);
    const bool hasMinutes = match.hasCaptured(2);
    // A field left out is captured as an empty string and converts to 0.
    const qint64 hours = match.captured(1).toLongLong();
    const qint64 minutes = match.captured(2).toLongLong();
    const qint64 seconds = match.captured(3).toLongLong();
    // The limit holds only after a colon: "90" is accepted as 90 seconds, "1:90" is refused.
    if ((hasMinutes && seconds >= 60) || (hasHours && minutes >= 60))
        refuse(trimmed);
    // Padded on the right to count as thousandths: "5" becomes 500, a missing fraction 000. Digits
    // after the third are cut off, not rounded.
    const QString fraction = match.captured(4).leftJustified(3, QLatin1Char('0'));
    // "1:05,5" gives (1 * 60 + 5) * 1000 + 500 = 65500.
    const qint64 ms = ((hours * 60 + minutes) * 60 + seconds) * 1000 + fraction.toLongLong();
    if (lengthMs > 0 && ms > lengthMs)
        throw Failure(QStringLiteral("Die Zeit %1 liegt hinter dem Ende der Aufnahme; sie ist %2 lang")
                          .arg(trimmed, formatClockTime(lengthMs)));
    return ms;
}
