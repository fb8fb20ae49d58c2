// x_stacking: prints the viewable top-level windows of $DISPLAY in the X server's stacking
// order, bottom first (XQueryTree's order), one line each: the client window's id in decimal
// and its WM_NAME. Under a window manager a top-level window is the manager's frame; the line
// names the client inside it (the window that carries WM_STATE).
#include <climits>
#include <cstdio>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "panel/XWindowSearch.h"

namespace {

bool hasProperty(Display *display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType,
                                          &type, &format, &items, &after, &data);
    if (data) {
        XFree(data);
    }
    return status == Success && type != None;
}

std::string nameOf(Display *display, Window window) {
    char *name = nullptr;
    std::string text;
    if (XFetchName(display, window, &name) != 0 && name) {
        text = name;
        XFree(name);
    }
    return text;
}

} // namespace

int main() {
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x_stacking: cannot open display %s\n", XDisplayName(nullptr));
        return 2;
    }
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    Window root = None;
    Window parent = None;
    Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        std::fprintf(stderr, "x_stacking: cannot list the windows\n");
        XCloseDisplay(display);
        return 2;
    }
    for (unsigned int index = 0; index < count; ++index) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[index], &attributes) == 0 ||
            attributes.map_state != IsViewable) {
            continue;
        }
        // The client (the window with WM_STATE) at any depth below the frame.
        Window client = firstWindowBelow(
            display, children[index],
            [&](Window window) { return hasProperty(display, window, wmState); }, INT_MAX);
        if (client == None) {
            client = children[index];
        }
        std::printf("%lu %s\n", client, nameOf(display, client).c_str());
    }
    if (children) {
        XFree(children);
    }
    XCloseDisplay(display);
    return 0;
}
