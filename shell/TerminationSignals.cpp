#include "shell/TerminationSignals.h"

#include <array>
#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

// The pipe's write end, read by the signal handler; -1 while no instance lives.
volatile std::sig_atomic_t writeEnd = -1;

// Async-signal-safe: one write(2), errno kept for the code the signal interrupted.
extern "C" void onSignal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

const std::vector<int> &TerminationSignals::signalNumbers() {
    // SIGQUIT too (the terminal's Ctrl-\): its default would end the program without its
    // safe end, leaving a watchdog under test armed and unpetted.
    static const std::vector<int> numbers = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    return numbers;
}

TerminationSignals::TerminationSignals() {
    std::array<int, 2> ends{};
    // Non-blocking: a handler never waits on a full pipe, the reader never on an empty one.
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("no pipe for the termination signals");
    }
    readEnd_ = ends[0];
    writeEnd = ends[1];
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : signalNumbers()) {
        struct sigaction old {};
        sigaction(number, &action, &old);
        previous_.push_back(old);
    }
}

TerminationSignals::~TerminationSignals() {
    for (size_t index = 0; index < previous_.size(); ++index) {
        sigaction(signalNumbers()[index], &previous_[index], nullptr);
    }
    const int end = writeEnd;
    writeEnd = -1;
    ::close(end);
    delete notifier_;
    ::close(readEnd_);
}

void TerminationSignals::readSignals() {
    unsigned char number = 0;
    while (::read(readEnd_, &number, 1) == 1) {
        emit caught(number);
    }
    emit allCaught();
}
