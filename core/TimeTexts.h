#pragma once

#include <QChar>
#include <QString>

// Every time the program writes for a reader, in one place, so that the forms agree.

// "h:mm:ss", the hours counted from 0 ("0:01:05"), cut to whole seconds as a clock shows it; negative
// counts as 0. The form the user reads and types (TimeInput parses it back).
QString formatClockTime(qint64 ms);
// The same for a time in seconds, as the recogniser counts.
QString formatClockSeconds(double seconds);

// A time mark "#hh:mm:ss-z#" in a transcript (TimeMarks reads it), rounded to tenths of a second; negative
// counts as 0.
QString formatTimeMark(int ms);

// A subtitle cue's time "hh:mm:ss,mmm": the decimal is ',' for SubRip, '.' for WebVTT.
QString formatSubtitleTime(int ms, QChar decimal);
