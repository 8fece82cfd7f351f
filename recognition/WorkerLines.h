#pragma once

#include <QByteArrayView>
#include <QString>

#include <variant>

#include "recognition/RecognisedSegment.h"

// One line of the recogniser's protocol (docs/recognition-protocol.md), read.
namespace WorkerLine {

struct Status { QString text; };
struct Notice { QString message; };
struct Download { QString model; qint64 done = 0; qint64 total = 0; };
struct Progress { double done = 0; double total = 0; };
struct Done { double duration = 0; QString language; };
struct Error { QString message; };

using Any = std::variant<Status, Notice, Download, Progress, RecognisedSegment, Done, Error>;

// The line's content; throws Failure saying what is wrong with it (not JSON, no known type, a field
// missing or of the wrong kind). A line of a type this program does not know yet is a Status with no text.
Any parse(QByteArrayView line);

} // namespace WorkerLine
