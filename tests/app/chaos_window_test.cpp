// Seeded chaos: the virtual card library answers with random statuses, hostile values and
// faults while random user actions and timer ticks reach the real window. After every step
// every fault is reported, at most one fault box is open, no nested event loop delivers an
// event, every card's log has only grown by whole known messages and FormCreating is clear.
//
// WDG_CHAOS_SEED=N replays seed N (in whichever case runs); WDG_CHAOS_STEPS sets the steps
// of each case.
#include <cstdlib>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/fixtures/ChaosDriver.h"
#include "tests/fixtures/SharedState.h"

namespace {

constexpr uint64_t kDefaultSteps = 10000;

uint64_t fromEnvironment(const char *name, uint64_t fallback) {
    const char *text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 0) : fallback;
}

// Keeps out the warnings that every step may cause: the test library's for an event that a
// fault left unaccepted, the offscreen platform's for each fault box shown.
class QuietSteps {
public:
    QuietSteps() { previous = qInstallMessageHandler(&QuietSteps::handle); }
    ~QuietSteps() { qInstallMessageHandler(previous); }
    QuietSteps(const QuietSteps &) = delete;
    QuietSteps &operator=(const QuietSteps &) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (!text.contains(QStringLiteral("not accepted by receiving widget")) &&
            !text.contains(QStringLiteral("does not support propagateSizeHints"))) {
            previous(type, context, text);
        }
    }
    static inline QtMessageHandler previous = nullptr;
};

class ChaosRun : public SharedStateTest, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(ChaosRun, EveryRuleHoldsAfterEveryStep) {
    const uint64_t seed = fromEnvironment("WDG_CHAOS_SEED", GetParam());
    const uint64_t steps = fromEnvironment("WDG_CHAOS_STEPS", kDefaultSteps);
    const std::string replay =
        "replay: WDG_CHAOS_SEED=" + std::to_string(seed) + " " +
        ::testing::internal::GetArgvs().front() + " --gtest_filter=" +
        ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Printed first, so that a crash or a sanitizer report still names the seed.
    std::cout << "chaos seed " << seed << ", " << steps << " steps; " << replay << std::endl;
    SCOPED_TRACE(replay);
    const QuietSteps quiet;

    chaos::Driver driver(seed);
    for (uint64_t step = 1; step <= steps; ++step) {
        driver.step();
        const std::string problem = driver.broken();
        ASSERT_EQ(problem, "") << "seed " << seed << ", step " << step << "; last actions:\n"
                               << driver.history();
    }
    const chaos::Figures figures = driver.figures();
    EXPECT_EQ(driver.recovers(), "") << driver.history();

    std::cout << "chaos seed " << seed << ": " << figures.steps << " steps, "
              << figures.libraryCalls << " library calls, " << figures.faultsRaised
              << " faults raised, " << figures.faultsReported << " reported, "
              << figures.hostileCalls << " hostile writes, " << figures.statusCalls
              << " random statuses, " << figures.hostileCounts << " hostile card counts, "
              << figures.windowsCreated << " windows, " << figures.boxesDismissed
              << " fault boxes dismissed" << std::endl;
    // The budget is large enough that every kind of chaos happened.
    EXPECT_GT(figures.faultsRaised, 0u);
    EXPECT_GT(figures.hostileCalls, 0u);
    EXPECT_GT(figures.windowsCreated, 1u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ChaosRun, ::testing::Range<uint64_t>(1, 9));

} // namespace
