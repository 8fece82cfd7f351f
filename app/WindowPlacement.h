#pragma once

#include <QRect>
#include <QSize>

// Where the video window goes, as a frame geometry in screen coordinates: beside the main window on
// the screen's available area (right, else left, else below or above), scaled down where the room
// there is smaller than the video, so that it never covers the text. Where the room is larger when
// scaled down further elsewhere, the side that shows the larger picture wins. Only when no side has
// room for a useful picture (minimumVideoWidth) does it cover the main window, then at the screen's
// top right corner, away from the status bar.
namespace WindowPlacement {

constexpr int minimumVideoWidth = 160;

QRect placeVideoWindow(const QRect &availableGeometry, const QRect &mainFrame, QSize wantedSize);

} // namespace WindowPlacement
