// Termination signals (SIGTERM, SIGINT, SIGHUP and the terminal's SIGQUIT) close the program as its
// window's close does: the window's close handling runs (the card under test is stopped), the event
// loop ends with 0, and the handlers found before are given back afterwards.
#include <csignal>
#include <ostream>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "FormDriver.h"
#include "FormFixture.h"
#include "shell/CloseOnSignals.h"

namespace {

// Written here, not taken from the code under test: a signal it forgets fails below.
const std::vector<int> kClosingSignals = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// Drives CloseOnSignals in two ways: through a real window and event loop, and through the
// process's signal table alone. The parameterised test starts a watchdog run, creates the object,
// raises one signal from inside the loop, then looks at the loop's result, the window and the
// recorded card calls. The other test puts a handler of its own on each number and checks that it
// is replaced while the object lives and back once its scope ends. Both take their numbers from
// CloseOnSignals::signalNumbers().
class CloseOnSignal : public FormFixture, public ::testing::WithParamInterface<int> {};

TEST_P(CloseOnSignal, RunsTheWindowsCloseHandlingAndEndsTheLoopWithZero) {
    const int signalNumber = GetParam();
    TMainForm &f = start(R"({"cards": [{"name": "Alpha"}, {"name": "Bravo"}]})");
    f.show();
    QTest::mouseClick(ui.GoWDGButton, Qt::LeftButton);
    tervex_sim::setTime(1.0);
    deliverTick(ui.WDGTime);
    selectCard(f, 1);
    tervex_sim::clearCalls();

    const CloseOnSignals closeOnSignals;
    QSignalSpy caught(&closeOnSignals, &CloseOnSignals::caught);
    QTimer::singleShot(0, [signalNumber] { std::raise(signalNumber); });
    // A loop that the signal does not end fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);

    EXPECT_EQ(caught.count(), 1);
    EXPECT_EQ(caught.value(0).value(0).toInt(), signalNumber);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(ops(), (std::vector<std::string>{"WDG_Stop", "GetNumCards", "WDG_AbortEventRequest",
                                               "WDG_AbortEventRequest"}));
    EXPECT_EQ(callsOf("WDG_Stop")[0]["card"], 0);
    EXPECT_EQ(tervex_sim::card(0)->watchdog, tervex_sim::WatchdogState::Idle);
}

INSTANTIATE_TEST_SUITE_P(Signals, CloseOnSignal, ::testing::ValuesIn(kClosingSignals),
                         [](const auto &run) { return std::string(sigabbrev_np(run.param)); });

extern "C" void ownHandler(int /*number*/) {}

TEST(CloseOnSignals, GivesBackTheHandlersItFound) {
    struct sigaction own {};
    own.sa_handler = ownHandler;
    sigemptyset(&own.sa_mask);
    std::vector<struct sigaction> before(kClosingSignals.size());
    for (size_t index = 0; index < before.size(); ++index) {
        sigaction(kClosingSignals[index], &own, &before[index]);
    }
    {
        const CloseOnSignals closeOnSignals;
        for (const int number : kClosingSignals) {
            struct sigaction now {};
            sigaction(number, nullptr, &now);
            EXPECT_NE(now.sa_handler, ownHandler) << number;
        }
    }
    for (size_t index = 0; index < before.size(); ++index) {
        const int number = kClosingSignals[index];
        struct sigaction now {};
        sigaction(number, &before[index], &now);
        EXPECT_EQ(now.sa_handler, ownHandler) << number;
    }
}

} // namespace
