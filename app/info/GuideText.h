#pragma once

#include <QString>

// The short German user guide of the information window: one line naming the program and its
// author, then paragraphs separated by empty lines, each line short enough for the window.
QString guideText();
