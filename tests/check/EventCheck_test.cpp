// The event check on virtual cards, on the manual clock: the handler armed with "Do Not Restart",
// the watchdog let time out, the event reported after the time-out (not before) and the request
// taken by it. A card without events is skipped, one whose event does not come or does not take
// the request fails saying so; stop() mid-check disarms the watchdog and aborts the request. With
// --allow-reset on a card that resets the machine, the reset run's record names the event check.
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include <QFile>

#include "check/EventCheck.h"
#include "check/ResetRecord.h"
#include "tests/fixtures/WatchdogCheckFixture.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

using EventCheckTest = WatchdogCheckFixture<EventCheck>;

TEST_F(EventCheckTest, TheEventComesWithTheActionAskedAfterTheTimeOut) {
    EventCheck check(false);
    runCheck(check, R"({"cards": [{}, {}]})", 1);

    EXPECT_EQ(finished, 1);
    EXPECT_EQ(record.outcome, Outcome::Pass) << caseMessage(record).toStdString();
    EXPECT_EQ(caseMessage(record), QString());
    // The handler armed with "Do Not Restart" on the card under test, before the watchdog.
    const auto calls = recorded::calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0]["op"], "WDG_HandleEvent");
    EXPECT_EQ(calls[0]["card"], 1);
    EXPECT_EQ(calls[0]["action"], 0);
    EXPECT_EQ(EventCheck::askedAction(), 0u);
    // The card completed the request with that action as it barked.
    const auto completed = recorded::callsOf("request_completed");
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0]["action"], 0);
    EXPECT_EQ(completed[0]["card"], 1);
    // Asked once in the wait (none yet) and once after the time-out (there), then nothing was
    // left to abort.
    std::vector<uint32_t> waits;
    for (const auto &call : recorded::callsOf("WDG_WaitForEvent")) {
        EXPECT_EQ(call["card"], 1);
        waits.push_back(call["status"].get<uint32_t>());
    }
    EXPECT_EQ(waits, (std::vector<uint32_t>{TERVEX_NO_EVENT, TERVEX_OK}));
    const auto aborts = recorded::callsOf("WDG_AbortEventRequest");
    ASSERT_EQ(aborts.size(), 1u);
    EXPECT_EQ(aborts[0]["status"], TERVEX_NO_REQUEST_PENDING);
    EXPECT_FALSE(tervex_sim::card(1)->pendingAction);

    EXPECT_EQ(measurementNames(),
              (std::vector<std::string>{"pets_accepted", "pet_spacing_max", "pet_spacing_min",
                                        "timeout_after_last_pet"}));
    const auto steps = stepTexts();
    ASSERT_GE(steps.size(), 4u);
    EXPECT_EQ(steps[0], "the handler is armed with action 0 (Do Not Restart)");
    EXPECT_EQ(steps[1], "Watchdog event handler started, press \"Abort IRQ Detect\" to cancel.");
    EXPECT_EQ(steps[steps.size() - 3], "WDG_WaitForEvent after the time-out: 0, an event");
    EXPECT_EQ(steps[steps.size() - 2], "No IRQ request to abort.");
    EXPECT_EQ(steps.back(), "WDG_Stop after the time-out: 0, disarmed");
    EXPECT_EQ(cardsOf("WDG_Stop"), std::vector<int>{1});
}

struct Broken {
    const char *name;
    const char *faults; // card 0's fault rules
    Outcome outcome;
    const char *message; // the case's message starts so
    bool watchdogStarted;
};

void PrintTo(const Broken &broken, std::ostream *out) {
    *out << broken.name;
}

class EventFailureTest : public WatchdogCheckFixture<EventCheck>,
                         public testing::WithParamInterface<Broken> {};

TEST_P(EventFailureTest, SaysWhatTheEventDidWrong) {
    const Broken &c = GetParam();
    EventCheck check(false);
    runCheck(check, std::string(R"({"cards": [{"faults": )") + c.faults + "}]}");

    EXPECT_EQ(finished, 1);
    EXPECT_EQ(record.outcome, c.outcome);
    EXPECT_THAT(caseMessage(record).toStdString(), StartsWith(c.message));
    EXPECT_EQ(recorded::callsOf("WDG_Start").empty(), !c.watchdogStarted);
    // No request is left armed and no watchdog counting.
    const auto card = tervex_sim::card(0);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->pendingAction);
    EXPECT_NE(card->watchdog, tervex_sim::WatchdogState::Running);
    EXPECT_NE(card->watchdog, tervex_sim::WatchdogState::Growling);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, EventFailureTest,
    testing::Values(
        // As a Linux card answers.
        Broken{"NoEventsOnThisKind", R"([{"op": "WDG_HandleEvent", "status": 1095}])",
               Outcome::Skip,
               "this kind of card has no watchdog events: WDG_HandleEvent answers Error 1095 from "
               "WDGHandleEvent. (EOPNOTSUPP",
               false},
        Broken{"ArmRefused", R"([{"op": "WDG_HandleEvent", "status": 4}])", Outcome::Fail,
               "WDG_HandleEvent refused: Error 4 from WDGHandleEvent. (", false},
        Broken{"NoEventAfterTheTimeOut", R"([{"op": "WDG_WaitForEvent", "status": 7}])",
               Outcome::Fail,
               "no event reported after the watchdog timed out: WDG_WaitForEvent answers Error 7 "
               "from WDGWaitForEvent. (",
               true},
        Broken{"AnEventBeforeTheTimeOut",
               R"([{"op": "WDG_WaitForEvent", "status": 0, "times": 1}])", Outcome::Fail,
               "WDG_WaitForEvent reported an event before the watchdog timed out", true},
        // The abort "succeeds" after the bark: the request was left pending by the event.
        Broken{"TheRequestIsNotTaken",
               R"([{"op": "WDG_AbortEventRequest", "status": 0, "times": 1}])", Outcome::Fail,
               "the request was still pending after the watchdog timed out: no event took it",
               true},
        // The watchdog fires early: the timing test's limits judge it here as well.
        Broken{"FiresWhilePetting", R"([{"op": "WDG_Pet", "status": 0}])", Outcome::Fail,
               "pets_accepted 3 not within 5 .. 5; timeout_after_last_pet 1.000 s not within",
               true},
        Broken{"RaisingWait",
               R"([{"op": "WDG_WaitForEvent", "raise": "irq line lost", "after": 1}])",
               Outcome::Fail, "raised: irq line lost", true},
        // A card that cannot say whether its time-out resets the machine: refused, the request
        // it had armed aborted.
        Broken{"MayResetTheMachine", R"([{"op": "TervexCard_TimeoutResets", "status": 1095}])",
               Outcome::Skip,
               "the card's time-out resets this machine; give --allow-reset to run it", false}),
    [](const testing::TestParamInfo<Broken> &named) { return std::string(named.param.name); });

// With --allow-reset on a card whose time-out is to reset the machine, the event check keeps the
// reset run's record from its last pet on, as the timing check does, naming the event check. A
// virtual card does not reset the machine: the check sees its event, and the heartbeats stop.
TEST_F(EventCheckTest, AResetRunKeepsTheEventChecksRecord) {
    useStateFolder();
    const QString path = resetRecordPath(0);
    EventCheck check(true);
    startCheck(check, R"({"cards": [{"name": "Event bench", "id": 9, "faults": [
        {"op": "TervexCard_TimeoutResets", "status": 1095}]}]})");
    runUntil(check, 4500);
    EXPECT_FALSE(QFile::exists(path));
    runUntil(check, 5000);
    const ResetRecordRead read = readResetRecord(path);
    ASSERT_EQ(read.error, QString());
    EXPECT_EQ(read.start.check, QStringLiteral("event"));
    EXPECT_EQ(read.start.card.name, QStringLiteral("Event bench"));
    EXPECT_EQ(read.start.card.id, 9u);
    EXPECT_EQ(read.start.lowSeconds, 3.8);
    EXPECT_EQ(read.start.highSeconds, 5.0);
    EXPECT_THAT(stepTexts(),
                testing::Contains("the reset run's record: " + path.toStdString() +
                                  "; after the boot: wdg-check --resume " + path.toStdString()));
    runUntil(check, 30000);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(record.outcome, Outcome::Pass) << caseMessage(record).toStdString();
    EXPECT_THAT(stepTexts(), testing::Contains("the time-out did not reset the machine"));
    // The check's end stopped the heartbeats.
    const auto written = readResetRecord(path).heartbeats.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(readResetRecord(path).heartbeats.size(), written);
}

// A record that cannot be written: the time-out is not let happen, the watchdog is stopped and
// the request aborted.
TEST_F(EventCheckTest, AResetRunWithoutItsRecordStopsTheWatchdogAndTheRequest) {
    useStateFolder(true);
    EventCheck check(true);
    runCheck(check,
             R"({"cards": [{"faults": [{"op": "TervexCard_TimeoutResets", "status": 1095}]}]})");
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(record.outcome, Outcome::Fail);
    EXPECT_THAT(caseMessage(record).toStdString(),
                StartsWith("the reset run's record could not be written ("));
    EXPECT_EQ(tervex_sim::card(0)->watchdog, tervex_sim::WatchdogState::Idle);
    EXPECT_FALSE(tervex_sim::card(0)->pendingAction);
    EXPECT_TRUE(recorded::callsOf("bark").empty());
}

TEST_F(EventCheckTest, StopMidCheckDisarmsTheWatchdogAndAbortsTheRequest) {
    EventCheck check(false);
    runCheck(check, R"({"cards": [{}]})", 0, {}, 3500);
    ASSERT_EQ(finished, 0);
    ASSERT_EQ(tervex_sim::card(0)->pendingAction, std::optional<uint32_t>(0));

    tervex_sim::clearCalls();
    check.stop();
    EXPECT_EQ(cardsOf("WDG_Stop"), std::vector<int>{0});
    const auto aborts = recorded::callsOf("WDG_AbortEventRequest");
    ASSERT_EQ(aborts.size(), 1u);
    EXPECT_EQ(aborts[0]["status"], TERVEX_OK);
    EXPECT_EQ(tervex_sim::card(0)->watchdog, tervex_sim::WatchdogState::Idle);
    EXPECT_FALSE(tervex_sim::card(0)->pendingAction);
    check.stop();
    EXPECT_EQ(recorded::callsOf("WDG_Stop").size(), 1u);
    EXPECT_EQ(finished, 0);
}

struct AbortCase {
    const char *name;
    const char *faults;             // card 0's fault rules
    int64_t stopAtMs;               // the check stopped then; 0: run to its end
    std::optional<Outcome> outcome; // the check's own, when it ended
    const char *unsafe;             // the check's unsafe end, whole
};

// An abort the end cannot make leaves the request pending: the check's end says so, and why. An
// abort that finds nothing to abort leaves nothing pending.
TEST_F(EventCheckTest, AnAbortTheEndCannotMakeIsItsUnsafeEnd) {
    const std::vector<AbortCase> cases{
        {"refused as the check is refused",
         R"([{"op": "TervexCard_TimeoutResets", "status": 1095},
             {"op": "WDG_AbortEventRequest", "status": 16}])",
         0, Outcome::Skip,
         "the event request may still be pending: WDG_AbortEventRequest refused: Error 16 from "
         "WDGAbortEventRequest. (not a status the card library documents)"},
        {"raising as the check is refused",
         R"([{"op": "TervexCard_TimeoutResets", "status": 1095},
             {"op": "WDG_AbortEventRequest", "raise": "irq line lost"}])",
         0, Outcome::Fail, "the event request may still be pending: raised: irq line lost"},
        {"refused as the check is stopped", R"([{"op": "WDG_AbortEventRequest", "status": 16}])",
         3500, std::nullopt,
         "the event request may still be pending: WDG_AbortEventRequest refused: Error 16 from "
         "WDGAbortEventRequest. (not a status the card library documents)"},
        {"raising as the check is stopped",
         R"([{"op": "WDG_AbortEventRequest", "raise": "irq line lost"}])", 3500, std::nullopt,
         "the event request may still be pending: raised: irq line lost"},
        {"nothing to abort as the check is stopped",
         R"([{"op": "WDG_AbortEventRequest", "status": 3}])", 3500, std::nullopt, ""},
    };
    for (const AbortCase &c : cases) {
        SCOPED_TRACE(c.name);
        resetLibraryState();
        record = {};
        finished = 0;
        ticks = 0;
        lastTickMs = 0;
        EventCheck check(false);
        runCheck(check, std::string(R"({"cards": [{"faults": )") + c.faults + "}]}", 0, {},
                 c.stopAtMs ? c.stopAtMs : 30000);
        if (c.stopAtMs) {
            ASSERT_EQ(finished, 0);
            try {
                check.stop();
            } catch (const std::exception &fault) {
                EXPECT_STREQ(fault.what(), "irq line lost");
            }
            EXPECT_EQ(finished, 0);
            EXPECT_EQ(tervex_sim::card(0)->watchdog, tervex_sim::WatchdogState::Idle);
        } else {
            EXPECT_EQ(finished, 1);
            EXPECT_EQ(record.outcome, *c.outcome) << caseMessage(record).toStdString();
        }
        EXPECT_EQ(check.unsafeEnd().toStdString(), c.unsafe);
    }
}

} // namespace
