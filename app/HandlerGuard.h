// The one way into the window's handlers. Qt is not exception-safe: an exception that leaves
// a slot or an event handler unwinds through Qt's event delivery, skips Qt's own clean-up and
// leaks. So every handler runs inside runHandler(), which catches its fault, hands it to the
// fault report under the handler's name and returns; connectHandler() is the connect() that
// every control and timer of the window uses.
#pragma once

#include <functional>
#include <utility>

#include <QObject>

#include "app/FaultReport.h"
#include "procedures/StepRunner.h"

// Runs `handler` (callable without arguments) and reports a fault it raises as coming from
// the handler `name`, such as "polling" or "Read Status". A handler run by another one, such
// as the change handler of a check box that the other unchecks, is reported after it.
template <class Handler> void runHandler(const char *name, Handler &&handler) noexcept {
    FaultReport &report = FaultReport::instance();
    const FaultReport::HandlerMark mark = report.enterHandler();
    try {
        std::invoke(std::forward<Handler>(handler));
        report.leaveHandler(mark);
    } catch (...) {
        report.leaveHandler(mark, name);
    }
}

// Connects `signal` of `sender` to `handler`, entered through runHandler() under `name`.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection connectHandler(Sender *sender, Signal signal, QObject *context,
                                       const char *name, Handler handler) {
    return QObject::connect(sender, signal, context,
                            [name, handler = std::move(handler)] { runHandler(name, handler); });
}

// How the window runs the steps its procedures start themselves: each under runHandler().
inline StepRunner handlerStepRunner() {
    return [](const char *name, const std::function<void()> &body) {
        runHandler(name, body);
    };
}
