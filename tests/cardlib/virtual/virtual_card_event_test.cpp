// Event requests: one pending request per card, completed by the next bark.
#include <gmock/gmock.h>

#include "tests/fixtures/CardLibraryFixture.h"
#include "tests/fixtures/StatusMasks.h"

namespace {

using namespace tervex_sim;
using ::testing::ElementsAre;

class EventAction : public CardLibraryTestWithParam<uint32_t> {};

TEST_P(EventAction, BarkCompletesTheRequestAndOddActionsDisableTheWatchdog) {
    const uint32_t action = GetParam();
    const bool disables = action % 2 == 1;
    ASSERT_EQ(WDG_HandleEvent(0, action), Ok);
    EXPECT_EQ(card(0)->pendingAction, action);
    ASSERT_EQ(WDG_Start(0), Ok);
    EXPECT_EQ(WDG_WaitForEvent(0), NoEvent);

    setTime(30.0);
    const auto view = card(0);
    EXPECT_THAT(view->completedActions, ElementsAre(action));
    EXPECT_FALSE(view->pendingAction);
    EXPECT_EQ(view->watchdog, disables ? WatchdogState::Idle : WatchdogState::Barked);
    EXPECT_EQ(view->led, "red");
    EXPECT_TRUE(view->irqGenerated);
    EXPECT_EQ(statusByte(0) & (status_masks::kRunning | status_masks::kIrqGenerated),
              status_masks::kIrqGenerated);
    EXPECT_EQ(WDG_WaitForEvent(0), Ok);
    EXPECT_THAT(callsOf("request_completed"),
                ElementsAre(R"({"t":4.0,"event":"request_completed","card":0,"action":)" +
                            std::to_string(action) + "}"));
    EXPECT_EQ(WDG_AbortEventRequest(0), NoRequestPending) << "completed, no longer pending";

    // A disabled watchdog counts as stopped; only a start clears the red LED and the IRQ bit.
    EXPECT_EQ(WDG_Stop(0), disables ? NotRunning : Ok);
    EXPECT_EQ(card(0)->led, disables ? "red" : "green");
    ASSERT_EQ(WDG_Start(0), Ok);
    EXPECT_EQ(card(0)->led, "green");
    EXPECT_EQ(WDG_WaitForEvent(0), NoEvent);
}

INSTANTIATE_TEST_SUITE_P(Codes, EventAction, ::testing::Range(0u, 6u));

using EventRequest = CardLibraryTest;

TEST_F(EventRequest, OnlyOneRequestIsPendingAndAbortReportsWhetherOneWas) {
    EXPECT_EQ(WDG_AbortEventRequest(0), NoRequestPending);
    ASSERT_EQ(WDG_HandleEvent(0, 2), Ok);
    EXPECT_EQ(WDG_HandleEvent(0, 4), RequestPending);
    EXPECT_EQ(card(0)->pendingAction, 2u) << "the first request stays";
    EXPECT_FALSE(card(1)->pendingAction) << "requests are per card";
    EXPECT_EQ(WDG_AbortEventRequest(0), Ok);
    EXPECT_FALSE(card(0)->pendingAction);
    EXPECT_EQ(WDG_AbortEventRequest(0), NoRequestPending);
    for (const uint32_t bad : {6u, 0xFFFFFFFFu}) {
        EXPECT_EQ(WDG_HandleEvent(0, bad), BadArgument) << bad;
    }
    EXPECT_FALSE(card(0)->pendingAction);
}

TEST_F(EventRequest, AbortedRequestIsNotCompletedByTheBark) {
    ASSERT_EQ(WDG_HandleEvent(0, 1), Ok);
    ASSERT_EQ(WDG_AbortEventRequest(0), Ok);
    ASSERT_EQ(WDG_Start(0), Ok);
    setTime(10.0);
    EXPECT_EQ(card(0)->watchdog, WatchdogState::Barked);
    EXPECT_TRUE(card(0)->completedActions.empty());
    EXPECT_TRUE(callsOf("request_completed").empty());
}

TEST_F(EventRequest, WaitReturnsAtOnceWithOrWithoutAnEvent) {
    EXPECT_EQ(WDG_WaitForEvent(0), NoEvent);
    ASSERT_EQ(WDG_Start(0), Ok);
    setTime(3.999);
    EXPECT_EQ(WDG_WaitForEvent(0), NoEvent);
    setTime(4.0);
    EXPECT_EQ(WDG_WaitForEvent(0), Ok);
    EXPECT_EQ(WDG_WaitForEvent(0), Ok) << "the event stays reported until the next start";
    EXPECT_EQ(now(), 4.0) << "waiting takes no model time";
}

} // namespace
