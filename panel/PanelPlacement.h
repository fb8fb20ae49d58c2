// Where the panel opens: beside the main window of the program it follows, on the side where
// the screen has room, and never over it. The main window is looked for on the X server (by the
// program's process id); without it the panel stands beside where the main window opens, the
// middle of the screen.
#pragma once

#include <optional>

#include <QRect>

// The top-left corner for a panel whose frame is `panel` large: to the right of `main`, else to
// its left, below it or above it, whichever first fits on `screen`. Where none fits, the place
// on the screen that covers the least of `main`.
QPoint besideMainWindow(const QRect &screen, const QSize &panel, const QRect &main);

// The frame of process `pid`'s viewable top-level window on the X display (without a pid, of
// the first wdg-sample window), and the size its window manager adds around the client, or
// nothing (not on X, no such window).
struct MainWindowFrame {
    QRect frame;
    QSize decoration;
};
std::optional<MainWindowFrame> findMainWindow(std::optional<qint64> pid);

// Where the main window opens on `screen` when it cannot be found: centred, at its fixed size.
QRect assumedMainWindow(const QRect &screen);
