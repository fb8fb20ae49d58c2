// SIGTERM, SIGINT, SIGHUP and SIGQUIT close the program the way closing its windows does: every
// window gets its close event (and so runs its close handling), the event loop ends and main
// returns, so that the program exits normally and its exit handlers run.
#pragma once

#include <vector>

#include <QObject>

#include "shell/TerminationSignals.h"

// Catches these signals while it lives (TerminationSignals) and closes the windows on them.
// One instance at a time, made after the application object.
class CloseOnSignals : public QObject {
    Q_OBJECT

public:
    CloseOnSignals();

    static const std::vector<int> &signalNumbers() { return TerminationSignals::signalNumbers(); }

signals:
    // Emitted on the event loop for each signal caught, before the windows close.
    void caught(int signalNumber);

private:
    void closeApplication();

    TerminationSignals termination_;
};
