#include "app/ReportPlacement.h"

#include <algorithm>
#include <array>
#include <optional>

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

// How far `placed` lies from `window`, across and down.
int gapTo(const QRect &placed, const QRect &window) {
    const int across =
        std::max({0, window.left() - placed.right(), placed.left() - window.right()});
    const int down = std::max({0, window.top() - placed.bottom(), placed.top() - window.bottom()});
    return across + down;
}

// The parts of `room` that none of `keepClear` covers: beside, above or below each, the largest
// such strips of the room (they overlap where they meet).
std::vector<QRect> clearParts(const QRect &room, const std::vector<QRect> &keepClear) {
    std::vector<QRect> parts{room};
    for (const QRect &taken : keepClear) {
        std::vector<QRect> left;
        for (const QRect &part : parts) {
            if (!part.intersects(taken)) {
                left.push_back(part);
                continue;
            }
            const std::array<QRect, 4> strips{{
                {part.topLeft(), QPoint(taken.left() - 1, part.bottom())},
                {QPoint(taken.right() + 1, part.top()), part.bottomRight()},
                {part.topLeft(), QPoint(part.right(), taken.top() - 1)},
                {QPoint(part.left(), taken.bottom() + 1), part.bottomRight()},
            }};
            for (const QRect &strip : strips) {
                if (const QRect clipped = strip.intersected(part); !clipped.isEmpty()) {
                    left.push_back(clipped);
                }
            }
        }
        parts = std::move(left);
    }
    return parts;
}

} // namespace

QRect reportGeometry(const QRect &screen, const QRect &window, const QRect &area,
                     const QSize &preferred, const QSize &minimum,
                     const std::vector<QRect> &keepClear) {
    const std::array<QRect, 5> rooms{{
        {QPoint(window.right() + 1, screen.top()), screen.bottomRight()},
        {screen.topLeft(), QPoint(window.left() - 1, screen.bottom())},
        {QPoint(screen.left(), window.bottom() + 1), screen.bottomRight()},
        {screen.topLeft(), QPoint(screen.right(), window.top() - 1)},
        QRect(QPoint(screen.left(), area.top()), QPoint(area.right(), screen.bottom()))
            .intersected(screen),
    }};
    // The report whole where any room takes it, else as large as the first room that takes its
    // minimum allows.
    for (const QSize &wanted : {preferred, minimum}) {
        for (const QRect &room : rooms) {
            std::optional<QRect> nearest;
            for (const QRect &part : clearParts(room, keepClear)) {
                if (part.width() < wanted.width() || part.height() < wanted.height()) {
                    continue;
                }
                const QRect placed = placeIn(part, preferred.boundedTo(part.size()), window);
                if (!nearest || gapTo(placed, window) < gapTo(*nearest, window)) {
                    nearest = placed;
                }
            }
            if (nearest) {
                return *nearest;
            }
        }
    }
    const QSize size = preferred.boundedTo(screen.size());
    return placeIn(screen, size,
                   QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, window));
}
