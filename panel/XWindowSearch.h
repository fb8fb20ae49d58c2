// The first X window at or below a window that a test accepts: under a window manager a
// top-level window is the manager's frame, and the client it holds lies some levels down. And
// the viewable top-level windows whose client a test accepts, with their places on the screen.
#pragma once

#include <string_view>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// `window` itself when `accepts` it, else the first accepted window among its descendants up to
// `levels` levels down, else None.
template <class Accepts>
Window firstWindowBelow(Display *display, Window window, const Accepts &accepts, int levels) {
    if (accepts(window)) {
        return window;
    }
    Window root = None;
    Window parent = None;
    Window *children = nullptr;
    unsigned int count = 0;
    Window found = None;
    if (levels > 0 && XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && found == None; ++i) {
            found = firstWindowBelow(display, children[i], accepts, levels - 1);
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

// Whether `window`'s WM_CLASS names `name` as its instance: a Qt program's application name.
inline bool hasInstanceName(Display *display, Window window, std::string_view name) {
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) == 0) {
        return false;
    }
    const bool named = hint.res_name && std::string_view(hint.res_name) == name;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return named;
}

// Where `window` stands in its parent and how large it is, its border included; all zero when
// the server cannot say.
struct WindowBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

inline WindowBox boxOf(Display *display, Window window) {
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
    return {x, y, static_cast<int>(width + 2 * border), static_cast<int>(height + 2 * border)};
}

// Calls `visit(top, client)` for each viewable top-level window `top` of `display`, bottom
// first, whose client (`top` itself or a window up to `levels` below it) `accepts`, until
// `visit` returns false.
template <class Accepts, class Visit>
void forEachViewableClient(Display *display, const Accepts &accepts, int levels,
                           const Visit &visit) {
    Window root = None;
    Window parent = None;
    Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
                attributes.map_state != IsViewable) {
                continue;
            }
            const Window client = firstWindowBelow(display, children[i], accepts, levels);
            if (client != None && !visit(children[i], client)) {
                break;
            }
        }
    }
    if (children) {
        XFree(children);
    }
}
