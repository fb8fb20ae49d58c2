// SIGTERM, SIGINT, SIGHUP and SIGQUIT close the program the way closing its windows does: every
// window gets its close event (and so runs its close handling), the event loop ends and main
// returns, so that the program exits normally and its exit handlers run.
#pragma once

#include <csignal>
#include <vector>

#include <QObject>

class QSocketNotifier;

// Catches these signals while it lives, and gives back the handlers it found when it goes.
// The handler only writes the signal's number into a pipe; the event loop reads it and closes
// the windows. One instance at a time, made after the application object.
class CloseOnSignals : public QObject {
    Q_OBJECT

public:
    CloseOnSignals();
    ~CloseOnSignals() override;
    CloseOnSignals(const CloseOnSignals &) = delete;
    CloseOnSignals &operator=(const CloseOnSignals &) = delete;

    static const std::vector<int> &signalNumbers();

signals:
    // Emitted on the event loop for each signal caught, before the windows close.
    void caught(int signalNumber);

private:
    void closeApplication();

    int readEnd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    std::vector<struct sigaction> previous_;
};
