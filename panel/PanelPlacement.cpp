/*
 * Finds the program's main window on the X display and works out where a panel goes beside it.
 * findMainWindow searches the root window's viewable children by process id or, without one, by
 * class hint, and returns the outer rectangle with the extra size the frame adds. besideMainWindow
 * turns a main window's rectangle into a corner for the panel, and assumedMainWindow supplies a
 * centred rectangle of the form's size. The X search opens a display connection of its own and
 * closes it before returning.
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
    // Widened before the multiplication, so that the product cannot overflow int.
    return both.isEmpty() ? 0 : qint64{both.width()} * both.height();
}

std::optional<qint64> pidOf(Display *display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    std::optional<qint64> pid;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && items == 1) {
        // Xlib returns format 32 items as unsigned long, even where that is 64 bits wide.
        pid = static_cast<qint64>(*reinterpret_cast<unsigned long *>(data));
    }
    if (data) {
        XFree(data);
    }
    return pid;
}

// Given a pid, only the property counts: a window without it yields nullopt, which equals no pid.
bool isMainWindow(Display *display, Window window, Atom pidAtom, std::optional<qint64> pid) {
    if (pid) {
        return pidOf(display, window, pidAtom) == pid;
    }
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) == 0) {
        return false;
    }
    const bool named = hint.res_name && std::string_view(hint.res_name) == kProgramClass;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return named;
}

// A window manager's frame holds the client one or two levels down: three are searched.
constexpr int kFrameLevels = 3;

QRect geometryOf(Display *display, Window window) {
    Window root = None;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) == 0) {
        return {};
    }
    // X counts the border outside width and height, so it is added for both sides: 800 with a
    // border of 1 gives 802.
    return {x, y, static_cast<int>(width + 2 * border), static_cast<int>(height + 2 * border)};
}

} // namespace

QPoint besideMainWindow(const QRect &screen, const QSize &panel, const QRect &main) {
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires;
    // a panel wider than the screen starts at its left edge.
    const auto clampX = [&](int x) {
        return std::clamp(x, screen.left(),
                          std::max(screen.left(), screen.right() + 1 - panel.width()));
    };
    const auto clampY = [&](int y) {
        return std::clamp(y, screen.top(),
                          std::max(screen.top(), screen.bottom() + 1 - panel.height()));
    };
    // In order of preference: right, left, below, above. With main.right() at 999 the first starts
    // at x 1002, leaving columns 1000 and 1001 free. Only the coordinate along the side is
    // clamped, so a side without room fails the test below.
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
    // No side has room: each corner is pushed onto the screen and the one covering least of the
    // main window wins, the earlier side on a tie.
    QPoint best;
    qint64 least = -1;
    for (const QPoint &side : sides) {
        const QPoint corner(clampX(side.x()), clampY(side.y()));
        const qint64 covered = coveredArea(QRect(corner, panel), main);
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
    const Window rootWindow = DefaultRootWindow(display);
    Window root = None;
    Window parent = None;
    Window *children = nullptr;
    unsigned int count = 0;
    std::optional<MainWindowFrame> found;
    if (XQueryTree(display, rootWindow, &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
                attributes.map_state != IsViewable) {
                continue;
            }
            const Window client = firstWindowBelow(
                display, children[i],
                [&](Window window) { return isMainWindow(display, window, pidAtom, pid); },
                kFrameLevels);
            if (client != None) {
                const QRect frame = geometryOf(display, children[i]);
                const QRect inside = geometryOf(display, client);
                // A frame of 810 by 640 around a client of 800 by 600 gives 10 by 40.
                found = MainWindowFrame{frame, frame.size() - inside.size()};
            }
        }
    }
    if (children) {
        XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

QRect assumedMainWindow(const QRect &screen) {
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
                               QSize(kFormClientWidth, kFormClientHeight), screen);
}
