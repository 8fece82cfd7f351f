#include "app/WindowPlacement.h"

#include <algorithm>

namespace WindowPlacement {

namespace {

enum class Side { Right, Left, Below, Above };

// The room on one side of the main window, within the screen.
QRect roomBeside(Side side, const QRect &screen, const QRect &main)
{
    switch (side) {
    case Side::Right:
        return QRect(QPoint(main.right() + 1, screen.top()), screen.bottomRight());
    case Side::Left:
        return QRect(screen.topLeft(), QPoint(main.left() - 1, screen.bottom()));
    case Side::Below:
        return QRect(QPoint(screen.left(), main.bottom() + 1), screen.bottomRight());
    case Side::Above:
        return QRect(screen.topLeft(), QPoint(screen.right(), main.top() - 1));
    }
    return {};
}

// The wanted size, keeping its shape, scaled down to fit the room; never up.
QSize fitted(QSize wanted, QSize room)
{
    if (room.width() <= 0 || room.height() <= 0)
        return {};
    const double scale = std::min({1.0, double(room.width()) / wanted.width(), double(room.height()) / wanted.height()});
    return QSize(std::clamp(qRound(wanted.width() * scale), 1, room.width()),
                 std::clamp(qRound(wanted.height() * scale), 1, room.height()));
}

// A window of that size in the room, lined up with the main window's top or left edge where it can be.
QRect placedIn(const QRect &room, QSize size, Side side, const QRect &main)
{
    QRect placed(QPoint(), size);
    switch (side) {
    case Side::Right:
        placed.moveTopLeft(QPoint(room.left(), main.top()));
        break;
    case Side::Left:
        placed.moveTopRight(QPoint(room.right(), main.top()));
        break;
    case Side::Below:
        placed.moveTopLeft(QPoint(main.left(), room.top()));
        break;
    case Side::Above:
        placed.moveBottomLeft(QPoint(main.left(), room.bottom()));
        break;
    }
    // Pushed back into the room where the main window reaches beyond it.
    placed.moveLeft(std::clamp(placed.left(), room.left(), room.right() - size.width() + 1));
    placed.moveTop(std::clamp(placed.top(), room.top(), room.bottom() - size.height() + 1));
    return placed;
}

} // namespace

QRect placeVideoWindow(const QRect &availableGeometry, const QRect &mainFrame, QSize wantedSize)
{
    if (wantedSize.isEmpty() || availableGeometry.isEmpty())
        return QRect(availableGeometry.topLeft(), wantedSize);
    QRect best;
    for (const Side side : {Side::Right, Side::Left, Side::Below, Side::Above}) {
        const QRect room = roomBeside(side, availableGeometry, mainFrame);
        const QSize size = fitted(wantedSize, room.size());
        if (size.isEmpty() || size.width() < std::min(wantedSize.width(), minimumVideoWidth))
            continue;
        if (size.width() > best.width())
            best = placedIn(room, size, side, mainFrame);
        if (size == wantedSize)
            break;
    }
    if (!best.isNull())
        return best;
    // No room beside it: over the main window, at the corner farthest from its status bar.
    const QSize size = fitted(wantedSize, availableGeometry.size());
    QRect placed(QPoint(), size);
    placed.moveTopRight(availableGeometry.topRight());
    return placed;
}

} // namespace WindowPlacement
