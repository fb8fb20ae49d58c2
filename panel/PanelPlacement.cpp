/*
 * Computes where the panel's frame goes from plain rectangles, and reads the main window's
 * rectangle from the X server. The search uses a display connection of its own, tests windows by
 * process id or instance name, and returns copied numbers that stay valid once the connection is
 * closed. The placing makes no X call, so a found frame and the assumed centred one are treated
 * alike.
 */
#include "panel/PanelPlacement.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <QGuiApplication>
#include <QStyle>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "display/FormFont.h"
#include "panel/XWindowSearch.h"

namespace {

// Room left between the two windows.
constexpr int kGap = 2;
// The X window class of the program's windows, Qt's application name.
constexpr std::string_view kProgramClass = "wdg-sample";

qint64 coveredArea(const QRect &one, const QRect &other) {
    const QRect both = one.intersected(other);
    return both.isEmpty() ? 0 : qint64{both.width()} * both.height();
}

std::optional<qint64> pidOf(Display *display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    std::optional<qint64> pid;
    // Xlib delivers 32-bit items as longs, eight bytes each on 64-bit Linux, hence the unsigned
    // long. A missing property also returns Success, but with type None and no items.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && items == 1) {
        pid = static_cast<qint64>(*reinterpret_cast<unsigned long *>(data));
    }
    if (data) {
        XFree(data);
    }
    return pid;
}

bool isMainWindow(Display *display, Window window, Atom pidAtom, std::optional<qint64> pid) {
    // A window without the property gives an empty optional, which never equals a known pid.
    if (pid) {
        return pidOf(display, window, pidAtom) == pid;
    }
    return hasInstanceName(display, window, kProgramClass);
}

// A window manager's frame holds the client one or two levels down: three are searched.
constexpr int kFrameLevels = 3;

QRect geometryOf(Display *display, Window window) {
    const WindowBox box = boxOf(display, window);
    return {box.x, box.y, box.width, box.height};
}

} // namespace

QPoint besideMainWindow(const QRect &screen, const QSize &panel, const QRect &main) {
    const auto clampX = [&](int x) {
        // The inner max keeps the upper bound from falling below the lower, as std::clamp
        // requires; a panel wider than the screen starts at its left edge.
        return std::clamp(x, screen.left(),
                          std::max(screen.left(), screen.right() + 1 - panel.width()));
    };
    const auto clampY = [&](int y) {
        return std::clamp(y, screen.top(),
                          std::max(screen.top(), screen.bottom() + 1 - panel.height()));
    };
    // QRect's right() is the last column inside: a main window at x 400, 480 wide, ends at 879, so
    // the panel starts at 882 and columns 880 and 881 stay free.
    const std::array<QPoint, 4> sides = {
        QPoint(main.right() + 1 + kGap, clampY(main.top())),
        QPoint(main.left() - kGap - panel.width(), clampY(main.top())),
        QPoint(clampX(main.left()), main.bottom() + 1 + kGap),
        QPoint(clampX(main.left()), main.top() - kGap - panel.height()),
    };
    for (const QPoint &corner : sides) {
        if (screen.contains(QRect(corner, panel)) && !QRect(corner, panel).intersects(main)) {
            return corner;
        }
    }
    QPoint best;
    qint64 least = -1;
    for (const QPoint &side : sides) {
        const QPoint corner(clampX(side.x()), clampY(side.y()));
        const qint64 covered = coveredArea(QRect(corner, panel), main);
        // The strict comparison lets the earlier side win a tie; -1 means no side has been
        // measured yet.
        if (least < 0 || covered < least) {
            least = covered;
            best = corner;
        }
    }
    return best;
}

std::optional<MainWindowFrame> findMainWindow(std::optional<qint64> pid) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        return std::nullopt;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        return std::nullopt;
    }
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    std::optional<MainWindowFrame> found;
    forEachViewableClient(
        display, [&](Window window) { return isMainWindow(display, window, pidAtom, pid); },
        kFrameLevels,
        [&](Window top, Window client) {
            const QRect frame = geometryOf(display, top);
            const QRect inside = geometryOf(display, client);
            // A 488 by 510 frame around a 480 by 480 client gives a decoration of 8 by 30.
            found = MainWindowFrame{frame, frame.size() - inside.size()};
            return false;
        });
    XCloseDisplay(display);
    return found;
}

QRect assumedMainWindow(const QRect &screen) {
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
                               QSize(kFormClientWidth, kFormClientHeight), screen);
}
