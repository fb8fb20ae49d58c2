// The virtual watchdog over model time: growl at 75 % and bark at 100 % of the period since the
// last start or pet, LED colours, and the calls that need a running watchdog.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "tests/fixtures/CardLibraryFixture.h"
#include "tests/fixtures/StatusMasks.h"

namespace {

using namespace tervex_sim;
using ::testing::ElementsAre;

constexpr uint32_t kBitRunning = status_masks::kRunning;
constexpr uint32_t kBitIrq = status_masks::kIrqGenerated;

// The period travels in the value argument, in milliseconds, with no data buffer. A count that is
// to use it must be started afterwards, as the tests here do.
uint32_t setPeriod(int32_t card, uint32_t periodMs) {
    return TERVEX_GenericVendorWrite(card, TERVEX_PERIOD_REQUEST, periodMs, TERVEX_PERIOD_INDEX, 0,
                                     nullptr);
}

// Index of the first recorded line that equals `text`, or -1.
long indexOf(const std::string &text) {
    // Keeping the lines in a local makes both ends of the search, and the subtraction below, refer
    // to the same container.
    const auto lines = calls();
    const auto found = std::find(lines.begin(), lines.end(), text);
    return found == lines.end() ? -1 : found - lines.begin();
}

using WatchdogTimeline = CardLibraryTest;

TEST_F(WatchdogTimeline, ProgramRunPetsForFiveSecondsThenGrowlsAndBarks) {
    ASSERT_EQ(setPeriod(0, 4000), Ok);
    double reset = 1.0;
    ASSERT_EQ(WDG_SetResetDuration(0, &reset), Ok);
    ASSERT_EQ(WDG_Start(0), Ok);
    // The last pet, at 5 s, is the one that counts: with a period of 4 s, growl is due at 5 + 0.75
    // * 4 = 8 s and bark at 5 + 4 = 9 s.
    for (int second = 1; second <= 5; ++second) {
        setTime(second);
        ASSERT_EQ(WDG_Pet(0), Ok);
        EXPECT_EQ(card(0)->led, "cyan") << "just after the pet at " << second;
        // The cyan flash has ended by exactly 100 ms after the pet; the end of the interval
        // already belongs to green.
        setTime(second + 0.1);
        EXPECT_EQ(card(0)->led, "green") << "100 ms after the pet at " << second;
    }

    struct Moment {
        double time;
        WatchdogState state;
        const char *led;
        uint32_t runningAndIrqBits;
    };
    // Rows run forward in time and sit on both sides of each threshold: 7.999 is still running and
    // 8.0 already growls. The row at 60 s shows that a bark lasts until something is done about
    // it. The running bit drops in the same moment as the IRQ bit appears.
    const Moment moments[] = {
        {7.999, WatchdogState::Running, "green", kBitRunning},
        {8.0, WatchdogState::Growling, "amber", kBitRunning},
        {8.999, WatchdogState::Growling, "amber", kBitRunning},
        {9.0, WatchdogState::Barked, "red", kBitIrq},
        {60.0, WatchdogState::Barked, "red", kBitIrq},
    };
    for (const auto &moment : moments) {
        SCOPED_TRACE(moment.time);
        setTime(moment.time);
        // The status is read before the card is looked at, so that WDG_ReadStatus is the first
        // call after each clock step; the check of the line at growl + 2 below relies on this
        // order.
        EXPECT_EQ(statusByte(0) & (kBitRunning | kBitIrq), moment.runningAndIrqBits);
        const auto view = card(0);
        EXPECT_EQ(view->watchdog, moment.state);
        EXPECT_EQ(view->led, moment.led);
        EXPECT_EQ(view->periodMs, 4000u);
        EXPECT_EQ(view->resetDuration, 1.0);
    }

    // Several looks fall within the growling and barked spans, yet one line of each kind is
    // expected: an event is recorded when it is discovered, not again on later calls.
    EXPECT_THAT(callsOf("growl"), ElementsAre(R"({"t":8.0,"event":"growl","card":0})"));
    EXPECT_THAT(callsOf("bark"), ElementsAre(R"({"t":9.0,"event":"bark","card":0})"));
    // Each event, with the LED colour it brings, is written just before the call that
    // discovered it.
    const long growl = indexOf(R"({"t":8.0,"event":"growl","card":0})");
    const long bark = indexOf(R"({"t":9.0,"event":"bark","card":0})");
    // A missing line gives -1, and growl + 1 would then quietly point at the first recorded line,
    // so the test stops here instead.
    ASSERT_GE(growl, 0);
    ASSERT_GE(bark, 0);
    EXPECT_EQ(calls().at(growl + 1), R"({"t":8.0,"event":"led","card":0,"colour":"amber"})");
    // The parsed form of the trace lets the operation and time be checked without spelling out the
    // rest of the line.
    EXPECT_EQ(recorded::calls().at(growl + 2)["op"], "WDG_ReadStatus");
    EXPECT_EQ(recorded::calls().at(growl + 2)["t"], 8.0);
    EXPECT_EQ(calls().at(bark + 1), R"({"t":9.0,"event":"led","card":0,"colour":"red"})");
    EXPECT_EQ(recorded::calls().at(bark + 2)["t"], 9.0);
    EXPECT_EQ(card(1)->watchdog, WatchdogState::Idle) << "the other card is untouched";
}

// No period is set, so the default of 4 s applies. The pet at 2.5 s moves the growl from 3.0 to
// 2.5 + 3 = 5.5 s. The pet at 6.0 s, during the growl, moves the next one to 9.0 s and the bark to
// 10.0 s.
TEST_F(WatchdogTimeline, PetRestartsTheCountEvenWhileGrowling) {
    ASSERT_EQ(WDG_Start(0), Ok);
    setTime(2.5);
    ASSERT_EQ(WDG_Pet(0), Ok);
    setTime(5.499);
    EXPECT_EQ(card(0)->watchdog, WatchdogState::Running);
    setTime(5.5);
    EXPECT_EQ(card(0)->watchdog, WatchdogState::Growling);
    setTime(6.0);
    ASSERT_EQ(WDG_Pet(0), Ok);
    EXPECT_EQ(card(0)->watchdog, WatchdogState::Running);
    EXPECT_EQ(card(0)->led, "cyan");
    // One jump crosses both thresholds. The trace must still show the growl and the bark with
    // their own times, not with 100 s.
    setTime(100.0);
    EXPECT_EQ(card(0)->watchdog, WatchdogState::Barked);
    EXPECT_THAT(callsOf("growl"), ElementsAre(R"({"t":5.5,"event":"growl","card":0})",
                                              R"({"t":9.0,"event":"growl","card":0})"));
    EXPECT_THAT(callsOf("bark"), ElementsAre(R"({"t":10.0,"event":"bark","card":0})"));
}

TEST_F(WatchdogTimeline, StopDisarmsTheCount) {
    ASSERT_EQ(WDG_Start(0), Ok);
    setTime(2.0);
    ASSERT_EQ(WDG_Stop(0), Ok);
    // Without the stop, growl and bark would have come at 3 s and 4 s, long before this moment.
    setTime(50.0);
    EXPECT_EQ(statusByte(0) & (kBitRunning | kBitIrq), 0u);
    EXPECT_EQ(card(0)->watchdog, WatchdogState::Idle);
    EXPECT_EQ(WDG_WaitForEvent(0), NoEvent);
    EXPECT_TRUE(callsOf("growl").empty());
    EXPECT_TRUE(callsOf("bark").empty());
}

// A jump of the clock far beyond the period still places the events at their modelled times.
class WatchdogPeriod : public CardLibraryTestWithParam<uint32_t> {};

TEST_P(WatchdogPeriod, VendorRequestSetsThePeriodOfTheNextCount) {
    const uint32_t periodMs = GetParam();
    ASSERT_EQ(setPeriod(0, periodMs), Ok);
    EXPECT_EQ(card(0)->periodMs, periodMs);
    // Starting at 2 s rather than 0 shows that the events are counted from the start, not from the
    // clock's zero: a period of 1500 ms growls at 2 + 1.125 = 3.125 s and barks at 3.5 s.
    setTime(2.0);
    ASSERT_EQ(WDG_Start(0), Ok);
    // The longest period used is 600 s, so this is past the bark for every value.
    setTime(100000.0);
    EXPECT_EQ(card(0)->watchdog, WatchdogState::Barked);
    const double period = periodMs / 1000.0;
    // The sizes are asserted first because the element access below needs an entry to exist.
    ASSERT_EQ(callsOf("growl").size(), 1u);
    ASSERT_EQ(callsOf("bark").size(), 1u);
    EXPECT_DOUBLE_EQ(recorded::callsOf("growl")[0]["t"].get<double>(), 2.0 + 0.75 * period);
    EXPECT_DOUBLE_EQ(recorded::callsOf("bark")[0]["t"].get<double>(), 2.0 + period);
}

INSTANTIATE_TEST_SUITE_P(Periods, WatchdogPeriod, ::testing::Values(10u, 1500u, 4000u, 600000u));

// The rows come close to a valid period request but differ in the request number, the index, the
// buffer or the value. Unknown requests are accepted without effect, while a length without a
// buffer and a period of zero are refused. The period must stay at its default of 4000 ms after
// each of them.
TEST_F(WatchdogTimeline, VendorRequestsOtherThanThePeriodLeaveItAlone) {
    char data[4] = {};
    struct Request {
        uint32_t request, value, index, length;
        void *data;
        uint32_t status;
    };
    constexpr uint32_t kRequest = TERVEX_PERIOD_REQUEST;
    constexpr uint32_t kIndex = TERVEX_PERIOD_INDEX;
    const Request requests[] = {
        {kRequest + 1, 1000, kIndex, 0, nullptr, Ok},
        {kRequest, 1000, kIndex - 1, 0, nullptr, Ok},
        {0x10, 1000, kIndex, 4, data, Ok},
        {kRequest, 1000, kIndex, 4, nullptr, BadArgument},
        {kRequest, 0, kIndex, 0, nullptr, BadArgument},
    };
    for (const auto &request : requests) {
        SCOPED_TRACE(testing::Message() << request.request << " " << request.value << " "
                                        << request.index << " " << request.length);
        EXPECT_EQ(TERVEX_GenericVendorWrite(0, request.request, request.value, request.index,
                                            request.length, request.data),
                  request.status);
        EXPECT_EQ(card(0)->periodMs, 4000u);
    }
}

TEST_F(WatchdogTimeline, ResetDurationRefusesMissingNegativeAndNonFiniteValues) {
    // A valid value goes in first, so the last check can tell a refused call that left it alone
    // from one that overwrote it.
    double duration = 2.5;
    ASSERT_EQ(WDG_SetResetDuration(0, &duration), Ok);
    // NaN needs its own case: every ordering comparison with it is false, so a plain test for
    // "less than zero" would let it through.
    for (double bad : {-0.5, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(WDG_SetResetDuration(0, &bad), BadArgument) << bad;
    }
    EXPECT_EQ(WDG_SetResetDuration(0, nullptr), BadArgument);
    EXPECT_EQ(card(0)->resetDuration, 2.5);
}

// What start, pet and stop do in each state of the watchdog.
struct Transition {
    const char *name;
    // Brings card 0 into the starting state before the call under test is made.
    std::function<void()> setUp;
    uint32_t (*call)(int32_t);
    uint32_t status;
    WatchdogState after;
    const char *led;
    // Expected both in the card's view and in the status byte, which must agree.
    bool irq;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Transition. Without it a failure would print the raw bytes of the struct.
void PrintTo(const Transition &transition, std::ostream *out) {
    *out << transition.name;
}

void startedAndBarked() {
    WDG_Start(0);
    // Exactly the default period, which is already enough for a bark.
    setTime(4.0);
}

// The setups assume the default period of 4 s: 3.5 s lies between growl at 3 s and bark at 4 s.
// Stopping after a bark makes the card idle but keeps the IRQ flag, whereas a new start clears it.
// Petting after a bark is refused and changes nothing.
const Transition kTransitions[] = {
    {"PetWhenIdle", [] {}, WDG_Pet, NotRunning, WatchdogState::Idle, "green", false},
    {"StopWhenIdle", [] {}, WDG_Stop, NotRunning, WatchdogState::Idle, "green", false},
    {"StopWhileGrowling",
     [] {
         WDG_Start(0);
         setTime(3.5);
     },
     WDG_Stop, Ok, WatchdogState::Idle, "green", false},
    {"PetAfterBark", startedAndBarked, WDG_Pet, NotRunning, WatchdogState::Barked, "red", true},
    {"StopAfterBark", startedAndBarked, WDG_Stop, Ok, WatchdogState::Idle, "green", true},
    {"StartAfterBark", startedAndBarked, WDG_Start, Ok, WatchdogState::Running, "green", false},
};

class WatchdogTransition : public CardLibraryTestWithParam<Transition> {};

TEST_P(WatchdogTransition, ReturnsStatusAndLeavesState) {
    const auto &transition = GetParam();
    transition.setUp();
    EXPECT_EQ(transition.call(0), transition.status);
    const auto view = card(0);
    EXPECT_EQ(view->watchdog, transition.after);
    EXPECT_EQ(view->led, transition.led);
    EXPECT_EQ(view->irqGenerated, transition.irq);
    EXPECT_EQ((statusByte(0) & kBitIrq) != 0, transition.irq);
}

// The row's name becomes part of the test's name, so names must be unique and use letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(States, WatchdogTransition, ::testing::ValuesIn(kTransitions),
                         [](const auto &test) { return std::string(test.param.name); });

} // namespace
