// SIGTERM, SIGINT, SIGHUP and SIGQUIT as events of the event loop: the handler only writes the
// signal's number into a pipe, which the loop reads. Needs Qt Core alone, for programs with
// windows and without.
#pragma once

#include <csignal>
#include <vector>

#include <QObject>

class QSocketNotifier;

// Catches these signals while it lives, and gives back the handlers it found when it goes.
// One instance at a time, made after the application object.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    TerminationSignals();
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    static const std::vector<int> &signalNumbers();

signals:
    // Emitted on the event loop for each signal caught, in the order they came;
    void caught(int signalNumber);
    // then once for those read together.
    void allCaught();

private:
    void readSignals();

    int readEnd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    std::vector<struct sigaction> previous_;
};
