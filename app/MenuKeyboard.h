#pragma once

class QMenuBar;
class QWidget;

// Esc in a menu leaves the menu bar holding the keyboard, where typed keys are lost and the next Esc opens
// the menu again; the keys go back to the text instead.
void giveKeyboardBackAfterMenus(QMenuBar *bar, QWidget *text);
