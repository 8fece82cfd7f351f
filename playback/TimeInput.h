#pragma once

#include <QString>

#include "core/TimeTexts.h" // formatClockTime(), the form parseTimeInput() reads back

// The position that a typed time means: "h:mm:ss", "m:ss" or plain seconds, each with a fraction after a
// decimal comma or point ("1:05,5", "65.5"), spaces around it allowed. Minutes and seconds after a colon
// stay below 60.
// Throws Failure with a German message for anything else, for a negative time, and for a time beyond
// the recording's length (given in ms; 0 or less when it is not known, then only the form is checked).
qint64 parseTimeInput(const QString &text, qint64 lengthMs);
