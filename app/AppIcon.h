#pragma once

#include <QIcon>

class QWidget;

// Hearback's one picture, a loop arrow around a sound wave; the same SVG is installed as the desktop
// icon, so the menu, the window frames and the main window show the same drawing.
QIcon appIcon();

// A widget that draws the picture stretched to fill whatever box it is given.
QWidget *createLogoWidget(QWidget *parent);
