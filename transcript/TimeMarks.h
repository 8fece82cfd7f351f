#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

class QTextCursor;

// Time marks link a place in the transcript to a place in the recording: "#00:12:07-4#" is 12 minutes,
// 7.4 seconds. German transcription and analysis tools read this form; it is plain ASCII, so a transcript
// file holds it in any encoding.

#include "core/TimeTexts.h" // formatTimeMark(), the mark for a position

struct TimeMark {
    qsizetype start = 0;  // index of the opening "#"
    qsizetype length = 0; // up to and including the closing "#"
    int ms = 0;
};

// The mark that covers index `at` of a line (the opening and closing "#" included), if any.
std::optional<TimeMark> timeMarkAt(QStringView line, qsizetype at);

// Every mark of a line, in order.
QList<TimeMark> timeMarksIn(QStringView line);

// The nearest mark that begins before the cursor's position, searching back through the document; a
// cursor inside a mark finds that mark. Positions of the result are in the document.
std::optional<TimeMark> timeMarkBefore(const QTextCursor &cursor);
