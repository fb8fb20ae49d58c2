// x_selection NAME: prints the X selection NAME (CLIPBOARD or PRIMARY) on $DISPLAY as UTF-8
// text, the way a user pastes what they copied: the VM suite reads the program's log view so.
// Exits 0 with the text; non-zero, with a message, when there is no display, no owner of the
// selection, no answer within two seconds, or an answer too large to come in one piece.
#include <climits>
#include <cstdio>

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

constexpr int kAnswerTimeoutMs = 2000;

// Waits for the owner's SelectionNotify; false once the time-out has passed.
bool awaitNotify(Display *display, XEvent &event) {
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    for (;;) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (event.type == SelectionNotify) {
                return true;
            }
        }
        if (poll(&connection, 1, kAnswerTimeoutMs) <= 0) {
            return false;
        }
    }
}

int printSelection(Display *display, const char *name) {
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(display, name, False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "X_SELECTION_TEXT", False);
    if (XGetSelectionOwner(display, selection) == None) {
        std::fprintf(stderr, "x_selection: nobody owns %s\n", name);
        return 2;
    }
    XConvertSelection(display, selection, utf8, property, window, CurrentTime);
    XFlush(display);
    XEvent event{};
    if (!awaitNotify(display, event)) {
        std::fprintf(stderr, "x_selection: no answer for %s\n", name);
        return 2;
    }
    if (event.xselection.property == None) {
        std::fprintf(stderr, "x_selection: %s has no UTF-8 text\n", name);
        return 2;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type,
                           &format, &items, &after, &data) != Success) {
        std::fprintf(stderr, "x_selection: cannot read the answer\n");
        return 2;
    }
    const bool whole = type == utf8 && format == 8 && after == 0;
    if (whole) {
        std::fwrite(data, 1, items, stdout);
    } else {
        std::fprintf(stderr, "x_selection: %s came in pieces or not as UTF-8 text\n", name);
    }
    XFree(data);
    return whole ? 0 : 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: x_selection CLIPBOARD|PRIMARY\n");
        return 1;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x_selection: cannot open display %s\n", XDisplayName(nullptr));
        return 2;
    }
    const int status = printSelection(display, argv[1]);
    XCloseDisplay(display);
    return status;
}
