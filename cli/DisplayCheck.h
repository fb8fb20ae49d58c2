// A start without a display ends with one line naming what is missing and exit status 1,
// instead of Qt's abort. Read before the application object exists; Qt Core alone.
#pragma once

#include <optional>

#include <QString>
#include <QTextStream>

// The exit status of a program that found no display to open its window on.
inline constexpr int kNoDisplay = 1;

// When no platform is chosen (QT_QPA_PLATFORM) and neither DISPLAY nor WAYLAND_DISPLAY names a
// display, writes "name: no display: ..." to `err` and returns kNoDisplay.
std::optional<int> refuseWithoutDisplay(const QString &name, QTextStream &err);

// While it lives, a failure of Qt's platform to start (a display named but not reachable) ends
// the program with one line naming the display and kNoDisplay. The platform's own messages are
// held meanwhile and passed on when it ends, so that a start that works loses none of them.
// One at a time, around the construction of the application object.
class PlatformStartGuard {
public:
    explicit PlatformStartGuard(const QString &name);
    ~PlatformStartGuard();
    PlatformStartGuard(const PlatformStartGuard &) = delete;
    PlatformStartGuard &operator=(const PlatformStartGuard &) = delete;
    PlatformStartGuard(PlatformStartGuard &&) = delete;
    PlatformStartGuard &operator=(PlatformStartGuard &&) = delete;
};

// The line the guard writes when the platform cannot start, without its line break.
QString unreachableDisplayLine(const QString &name);
