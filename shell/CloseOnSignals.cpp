#include "shell/CloseOnSignals.h"

#include <QApplication>

CloseOnSignals::CloseOnSignals() {
    connect(&termination_, &TerminationSignals::caught, this, &CloseOnSignals::caught);
    connect(&termination_, &TerminationSignals::allCaught, this, &CloseOnSignals::closeApplication);
}

void CloseOnSignals::closeApplication() {
    // As a window manager's close: each window runs its close handling. The loop ends even if
    // a window refuses, which quit() would allow.
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}
