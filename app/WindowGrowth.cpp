/*
 * Places widgets from their recorded geometry plus the window's growth, so repeated apply calls do
 * not add up; the widgets are not owned and must outlive those calls.
 */
#include "app/WindowGrowth.h"

#include <QWidget>

void WindowGrowth::add(QWidget *widget, Anchors anchors)
{
    m_items.append({widget, widget->geometry(), anchors});
}

void WindowGrowth::apply(QSize growth)
{
    const int dx = qMax(growth.width(), 0);
    const int dy = qMax(growth.height(), 0);
    for (const Item &item : std::as_const(m_items)) {
        // With a growth of 30 by 10, FollowRight alone moves (100, 20) to (130, 20).
        const QPoint place = item.designed.topLeft()
            + QPoint(item.anchors & FollowRight ? dx : 0, item.anchors & FollowBottom ? dy : 0);
        if (item.anchors & (GrowWidth | GrowHeight)) {
            const QSize size = item.designed.size()
                + QSize(item.anchors & GrowWidth ? dx : 0, item.anchors & GrowHeight ? dy : 0);
            item.widget->setGeometry(QRect(place, size));
        } else {
            item.widget->move(place);
        }
    }
}
