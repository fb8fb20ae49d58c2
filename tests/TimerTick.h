// Timer ticks delivered by hand, for the window's tests and benchmarks.
#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <QTimerEvent>

// A tick of `timer` as the event loop delivers it, through the event system, so that a fault
// escaping its handler reaches the fault report. A timer that is not running has no tick (Qt
// would take an event for timer id -1 as one of a stopped timer's).
inline void deliverTick(QTimer *timer) {
    if (!timer->isActive()) {
        return;
    }
    QTimerEvent tick(timer->timerId());
    QCoreApplication::sendEvent(timer, &tick);
}
