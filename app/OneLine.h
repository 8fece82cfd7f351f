#pragma once

#include <QString>

// The text for a place that shows one line (a status panel, the notice line): each line break in it, such as
// one in a file's name, shown as a visible sign instead of a second line.
QString oneLine(QString text);
