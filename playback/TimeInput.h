#pragma once

#include <QString>

// Times as the user reads and types them: "h:mm:ss", the hours counted from 0 ("0:01:05").

// The time of a position, cut to whole seconds as a clock shows it; negative counts as 0.
QString formatClockTime(qint64 ms);

// The position that a typed time means: "h:mm:ss", "m:ss" or plain seconds, each with a fraction after a
// decimal comma or point ("1:05,5", "65.5"), spaces around it allowed. Minutes and seconds after a colon
// stay below 60.
// Throws Failure with a German message for anything else, for a negative time, and for a time beyond
// the recording's length (given in ms; 0 or less when it is not known, then only the form is checked).
qint64 parseTimeInput(const QString &text, qint64 lengthMs);
