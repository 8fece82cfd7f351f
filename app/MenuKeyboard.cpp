/*
 * Watches the menus of a bar and moves the focus from the bar to the text after one closes.
 */
#include "app/MenuKeyboard.h"

#include <QMenu>
#include <QMenuBar>
#include <QTimer>

void giveKeyboardBackAfterMenus(QMenuBar *bar, QWidget *text)
{
    for (QAction *entry : bar->actions()) {
        QMenu *menu = entry->menu();
        // Plain actions on the bar have no menu to watch.
        if (!menu)
            continue;
        QObject::connect(menu, &QMenu::aboutToHide, text, [bar, text] {
            // aboutToHide comes before the menu is hidden, so the focus is checked once control is
            // back in the event loop.
            QTimer::singleShot(0, text, [bar, text] {
                if (bar->window()->focusWidget() == bar)
                    text->setFocus(Qt::OtherFocusReason);
            });
        });
    }
}
