/*
 * Picks the report's rectangle by trying five rooms in a fixed order and taking the first that
 * holds the minimum size; placeIn then keeps the result inside that room.
 */
#include "app/ReportPlacement.h"

#include <algorithm>
#include <array>

#include <QStyle>

namespace {

// `size` inside `room`, as near to `window`'s top left corner as `room` allows.
QRect placeIn(const QRect &room, const QSize &size, const QRect &window) {
    // right() is the last pixel inside a QRect, hence the + 1: a room from 800 to 1279 lets a 400
    // wide report start at 880 at most. A size larger than the room would cross the clamp's
    // bounds.
    const int x = std::clamp(window.left(), room.left(), room.right() + 1 - size.width());
    const int y = std::clamp(window.top(), room.top(), room.bottom() + 1 - size.height());
    return {QPoint(x, y), size};
}

} // namespace

QRect reportGeometry(const QRect &screen, const QRect &window, const QRect &area,
                     const QSize &preferred, const QSize &minimum) {
    const std::array<QRect, 5> rooms{{
        {QPoint(window.right() + 1, screen.top()), screen.bottomRight()},
        {screen.topLeft(), QPoint(window.left() - 1, screen.bottom())},
        {QPoint(screen.left(), window.bottom() + 1), screen.bottomRight()},
        {screen.topLeft(), QPoint(screen.right(), window.top() - 1)},
        QRect(QPoint(screen.left(), area.top()), QPoint(area.right(), screen.bottom()))
            .intersected(screen),
    }};
    for (const QRect &room : rooms) {
        if (room.width() >= minimum.width() && room.height() >= minimum.height()) {
            return placeIn(room, preferred.boundedTo(room.size()), window);
        }
    }
    const QSize size = preferred.boundedTo(screen.size());
    // Centring over a window near an edge can leave the screen, so placeIn pulls the rectangle
    // back.
    return placeIn(screen, size,
                   QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, window));
}
