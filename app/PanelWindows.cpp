#include "app/PanelWindows.h"

#include <string_view>

#include <QGuiApplication>

#include <X11/Xlib.h>

#include "panel/XWindowSearch.h"

namespace {

// The front panel's application name, which Qt gives its windows as their X instance name.
constexpr std::string_view kPanelInstance = "wdg-virtual-card";
// A window manager's frame holds the client one or two levels down.
constexpr int kFrameLevels = 3;

} // namespace

std::vector<QRect> panelWindowFrames() {
    std::vector<QRect> frames;
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        return frames;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        return frames;
    }
    forEachViewableClient(
        display, [&](Window window) { return hasInstanceName(display, window, kPanelInstance); },
        kFrameLevels,
        [&](Window top, Window /*client*/) {
            const WindowBox box = boxOf(display, top);
            frames.emplace_back(box.x, box.y, box.width, box.height);
            return true;
        });
    XCloseDisplay(display);
    return frames;
}
