#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QLabel;
class QPushButton;
class QString;
class QWidget;
class ReportingSlider;

// The main window's fixed layout: where each control stands, and the makers of its plain controls.
namespace WindowLayout {

// The client area as designed (801 × 566 pixels at 96 dpi).
constexpr QSize kClientSize(801, 566);

// Where each control stands in the client area. Labels size themselves to their text from the given
// top-left corner.
namespace Place {
constexpr QRect transcript(16, 16, 761, 329);
constexpr QRect positionSlider(8, 352, 577, 25);
constexpr QRect stepBackButton(615, 354, 75, 25);
constexpr QRect stepForwardButton(702, 354, 75, 25);
// The seconds label is right-aligned: its right edge stays where the position slider ends.
constexpr int positionCaptionRight = 577;
constexpr int positionCaptionTop = 376;
constexpr QPoint stepBackKeyHint(624, 384);
constexpr QPoint stepBackAltKeyHint(632, 400);
constexpr QPoint stepForwardKeyHint(708, 386);
constexpr QPoint stepForwardAltKeyHint(720, 402);
constexpr QRect transport(16, 384, 85, 30);
constexpr QPoint intervalHeading(24, 440);
constexpr QRect loopCheck(96, 440, 49, 17);
constexpr QPoint durationCaption(24, 464);
constexpr QRect durationSlider(16, 480, 153, 45);
constexpr QPoint overlapCaption(192, 464);
constexpr QRect overlapSlider(184, 480, 150, 45);
constexpr QRect logo(712, 456, 57, 40);
constexpr QRect credit(701, 496, 83, 16);
// In the free room of the window: the tempo beside the overlap, the stretch's sound right of the interval.
constexpr QPoint tempoCaption(283, 464);
constexpr QRect stretchView(356, 440, 334, 80);
// Notices that need no answer, in the free line above the status bar.
constexpr QRect noticeLine(16, 528, 761, 17);
} // namespace Place

// A label sized to its text from the given top-left corner.
QLabel *label(QWidget *parent, const QString &caption, QPoint place);
ReportingSlider *slider(QWidget *parent, const QString &name, QRect place, int minimum, int maximum, int position,
                        bool ticks);
// A step button, disabled until a recording is open.
QPushButton *stepButton(QWidget *parent, const QString &caption, const QString &name, QRect place);

} // namespace WindowLayout
