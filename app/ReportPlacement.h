// Where the fault report opens: beside the main window when the screen has room, else over
// the part of the window that `area` allows it to cover, so that on a display without a window
// manager (where nobody can move it) it leaves the window's controls free. It never covers the
// windows it is told to keep clear of (the front panels), wherever they stand.
#pragma once

#include <vector>

#include <QRect>
#include <QSize>

// The report's geometry on `screen` (available geometry) for a window at `window` (its frame)
// that lets the report cover `area` (global coordinates) and what lies left of and below it,
// outside `keepClear`: `preferred` where it fits beside the window or over `area`, else never
// smaller than `minimum` there, as near the window as that room allows; centred over the window
// when nothing has room. Always within the screen.
QRect reportGeometry(const QRect &screen, const QRect &window, const QRect &area,
                     const QSize &preferred, const QSize &minimum,
                     const std::vector<QRect> &keepClear = {});
