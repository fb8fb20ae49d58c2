// The first X window at or below a window that a test accepts: under a window manager a
// top-level window is the manager's frame, and the client it holds lies some levels down.
#pragma once

#include <X11/Xlib.h>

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
