// The timing test without a window: what reaches the card, what the cards' logs say and what
// the test tells by its signals, over a table of cards, on the virtual card's manual clock with
// WDGTime's ticks delivered as the event loop delivers them.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QMetaEnum>
#include <QRegularExpression>
#include <QTime>
#include <QTimer>

#include "display/CardText.h"
#include "procedures/CardCall.h"
#include "procedures/CardLogs.h"
#include "tervex.h"
#include "tervex_sim.h"
#include "tests/LibraryState.h"
#include "tests/ProgramTexts.h"
#include "tests/RecordedCalls.h"
#include "tests/TimerTick.h"
#include "watchdog/TimingTest.h"

namespace {

using tervex_sim::WatchdogState;
using Phase = TimingTest::Phase;
using Lines = std::vector<std::string>;

const char *const TwoCards = R"({"cards": [{"name": "Alpha"}, {"name": "Bravo"}]})";

// What a case does, at a time on the card's clock (milliseconds).
enum class Do {
    Start,  // start(card)
    Cancel, // cancel(card), card being the one selected
    End,    // end()
    Run,    // ticks one interval apart, each after the last, up to `atMs` or the test's end
    Stall,  // one tick at `atMs`: the event loop was held up until then
};

struct Action {
    Do what;
    int64_t atMs;
    int32_t card = 0;
};

class TimingTestFixture : public LibraryStateTest {
protected:
    TimingTestFixture() {
        test.setClock([] { return qRound64(tervex_sim::now() * 1000.0); });
        QObject::connect(&test, &TimingTest::started,
                         [this](int32_t card) { tell("started " + std::to_string(card)); });
        QObject::connect(&test, &TimingTest::refused,
                         [this](int32_t card, const QString &call, uint32_t status) {
                             tell("refused " + std::to_string(card) + " " + call.toStdString() +
                                  " " + std::to_string(status));
                         });
        QObject::connect(&test, &TimingTest::petted, [this](int32_t card, uint32_t pet, qint64 at) {
            tell("petted " + std::to_string(card) + " " + std::to_string(pet) + atText(at));
        });
        QObject::connect(&test, &TimingTest::petRefused,
                         [this](int32_t card, uint32_t pet, uint32_t status, qint64 at) {
                             tell("petRefused " + std::to_string(card) + " " + std::to_string(pet) +
                                  " " + std::to_string(status) + atText(at));
                         });
        QObject::connect(&test, &TimingTest::waiting, [this](int32_t card, qint64 at) {
            tell("waiting " + std::to_string(card) + atText(at));
        });
        QObject::connect(&test, &TimingTest::timedOut, [this](int32_t card, qint64 at) {
            tell("timedOut " + std::to_string(card) + atText(at));
        });
        QObject::connect(&test, &TimingTest::timedOutEarly, [this](int32_t card, qint64 at) {
            tell("timedOutEarly " + std::to_string(card) + atText(at));
        });
        QObject::connect(&test, &TimingTest::ended, [this](int32_t card, TimingTest::End why) {
            tell("ended " + std::to_string(card) + " " +
                 QMetaEnum::fromType<TimingTest::End>().valueToKey(static_cast<int>(why)));
        });
        QObject::connect(&logs, &CardLogs::appended, [this](int32_t card, const QString &message) {
            logged.push_back(std::to_string(card) + ": " + withoutStamp(message));
        });
    }

    // The cards of `scenario`, each with a log of its own.
    void load(const char *scenario) {
        ASSERT_EQ(tervex_sim::loadScenario(scenario), "");
        logs.reset(cardCount());
        tervex_sim::clearCalls();
    }

    void run(const std::vector<Action> &actions) {
        for (const Action &action : actions) {
            act(action);
        }
    }

    void act(const Action &action) {
        const auto publicCall = [this](const char *name, const std::function<void()> &call) {
            try {
                call();
            } catch (const std::exception &fault) {
                faults.push_back(std::string(name) + ": " + fault.what());
            }
        };
        switch (action.what) {
        case Do::Start:
            at(action.atMs);
            publicCall("start", [&] { test.start(action.card); });
            break;
        case Do::Cancel:
            at(action.atMs);
            publicCall("cancel", [&] { test.cancel(action.card); });
            break;
        case Do::End:
            at(action.atMs);
            publicCall("end", [&] { test.end(); });
            break;
        case Do::Run:
            while (timer->isActive() && lastTickMs + timer->interval() <= action.atMs) {
                at(lastTickMs + timer->interval());
                deliverTick(timer);
            }
            break;
        case Do::Stall:
            ASSERT_TRUE(timer->isActive());
            at(action.atMs);
            deliverTick(timer);
            break;
        }
    }

    // The card's clock at `ms`; the timer's period starts there if it (re)starts.
    void at(int64_t ms) {
        tervex_sim::setTime(static_cast<double>(ms) / 1000.0);
        lastTickMs = ms;
    }

    // The cards addressed by the recorded calls of `op`.
    static std::vector<int> cardsOf(std::string_view op) {
        std::vector<int> cards;
        for (const auto &call : recorded::callsOf(op)) {
            cards.push_back(call["card"].get<int>());
        }
        return cards;
    }

    static std::string atText(qint64 ms) { return " @" + std::to_string(ms); }

    // `message` with a time stamp after its "@" as "<time>"; a stamp that is not the time of
    // day in the locale's long time format stays as it is, to show in the comparison.
    static std::string withoutStamp(const QString &message) {
        static const QRegularExpression stamped(QStringLiteral("^(.*@ ?)(\\S.*)$"));
        const QRegularExpressionMatch match = stamped.match(message);
        if (match.hasMatch() && QTime::fromString(match.captured(2), longTimeFormat()).isValid()) {
            return (match.captured(1) + QStringLiteral("<time>")).toStdString();
        }
        return message.toStdString();
    }

    void tell(const std::string &signal) { told.push_back(signal); }

    CardLogs logs;
    std::vector<std::string> faults; // "timing test: <text>" as the runner ends the steps' faults
    TimingTest test{logs, [this](const char *name, const std::function<void()> &body) {
                        try {
                            body();
                        } catch (const std::exception &fault) {
                            faults.push_back(std::string(name) + ": " + fault.what());
                        }
                    }};
    QTimer *const timer = test.findChild<QTimer *>(QStringLiteral("WDGTime"));
    int64_t lastTickMs = 0;
    std::vector<std::string> told;
    std::vector<std::string> logged; // "<card>: <message>"
};

// The log lines and signals of a test that runs to its end, as sound cards give them.
std::string line(int card, const QString &text) {
    return std::to_string(card) + ": " + text.toStdString();
}
std::string stampedLine(int card, const QString &prefix) {
    return line(card, prefix + QStringLiteral("<time>"));
}
std::vector<std::string> startLines(int card) {
    return {stampedLine(card, texts::Started), line(card, texts::Led)};
}
std::vector<std::string> petLines(int card, int from, int to) {
    std::vector<std::string> lines;
    for (int pet = from; pet <= to; ++pet) {
        lines.push_back(stampedLine(card, texts::petLine(pet)));
    }
    return lines;
}
std::vector<std::string> petsTold(int card, int from, int to) {
    std::vector<std::string> told;
    for (int pet = from; pet <= to; ++pet) {
        told.push_back("petted " + std::to_string(card) + " " + std::to_string(pet) + " @" +
                       std::to_string(pet * 1000));
    }
    return told;
}
template <class T> std::vector<T> operator+(std::vector<T> a, const std::vector<T> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using WholeTest = TimingTestFixture;

// A sound card: the arming, five pets a second apart, the wait read ten times a second until
// the card times out four seconds after the last pet.
TEST_F(WholeTest, ArmsPetsFiveTimesAndSeesTheTimeOut) {
    load(TwoCards);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
    act({Do::Start, 0, 1});
    EXPECT_EQ(test.phase(), Phase::Petting);
    EXPECT_EQ(test.testedCard(), 1);
    EXPECT_EQ(timer->interval(), TimingTest::PetIntervalMs);

    const auto arming = recorded::calls();
    ASSERT_EQ(arming.size(), 3u);
    EXPECT_EQ(arming[0]["op"], "TERVEX_GenericVendorWrite");
    EXPECT_EQ(arming[0]["request"], TERVEX_PERIOD_REQUEST);
    EXPECT_EQ(arming[0]["value"], 4000);
    EXPECT_EQ(arming[0]["index"], TERVEX_PERIOD_INDEX);
    EXPECT_EQ(arming[0]["length"], 0);
    EXPECT_EQ(arming[1]["op"], "WDG_SetResetDuration");
    EXPECT_EQ(arming[1]["duration"], 1.0);
    EXPECT_EQ(arming[2]["op"], "WDG_Start");
    for (const auto &call : arming) {
        EXPECT_EQ(call["card"], 1);
    }
    tervex_sim::clearCalls();

    act({Do::Run, 6000});
    EXPECT_EQ(test.phase(), Phase::Waiting);
    EXPECT_EQ(timer->interval(), TimingTest::WaitIntervalMs);
    EXPECT_EQ(test.petCount(), TimingTest::PetsPerTest);
    act({Do::Run, 8900});
    EXPECT_EQ(tervex_sim::card(1)->led, "amber");
    act({Do::Run, 20000});
    EXPECT_EQ(test.phase(), Phase::Idle);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(tervex_sim::card(1)->watchdog, WatchdogState::Barked);

    std::vector<std::string> ops;
    for (const auto &call : recorded::calls()) {
        if (call.contains("op")) {
            EXPECT_EQ(call["card"], 1) << call.dump();
            ops.push_back(call["op"].get<std::string>());
        }
    }
    std::vector<std::string> expectedOps;
    for (uint32_t pet = 1; pet <= TimingTest::PetsPerTest; ++pet) {
        expectedOps.insert(expectedOps.end(), {"WDG_ReadStatus", "WDG_Pet"});
    }
    // The sixth tick at 6 s, then reads at 6.1 s to 9 s.
    expectedOps.insert(expectedOps.end(), 1 + 30, "WDG_ReadStatus");
    EXPECT_EQ(ops, expectedOps);
    const auto pets = recorded::callsOf("WDG_Pet");
    for (size_t pet = 0; pet < pets.size(); ++pet) {
        EXPECT_EQ(pets[pet]["t"], static_cast<double>(pet + 1));
    }

    EXPECT_EQ(told, (Lines{"started 1"} + petsTold(1, 1, 5) +
                     Lines{"waiting 1 @6000", "timedOut 1 @9000", "ended 1 TimedOut"}));
    EXPECT_EQ(logged, (startLines(1) + petLines(1, 1, 5) +
                       Lines{line(1, texts::Waiting), stampedLine(1, texts::TimedOut)}));
    EXPECT_TRUE(logs.record(0)->Log.isEmpty());
    EXPECT_TRUE(faults.empty());
}

// One case of the table: a card file, what is done, and what the test then has done and told.
struct Scenario {
    const char *label;
    const char *cards;
    std::vector<Action> actions;
    std::vector<std::string> told;
    std::vector<std::string> logged;
    std::vector<std::string> faults; // of the steps ("timing test") and the public calls
    std::vector<int> stopped;        // the cards of WDG_Stop
    uint32_t pets;                   // petCount() afterwards
    WatchdogState card0;             // card 0's watchdog afterwards
    Phase phase = Phase::Idle;       // afterwards
    int32_t tested = 0;              // testedCard() afterwards
};

void PrintTo(const Scenario &c, std::ostream *out) {
    *out << c.label;
}

class TimingScenario : public TimingTestFixture, public ::testing::WithParamInterface<Scenario> {};

TEST_P(TimingScenario, DoesAndTellsWhatTheCardCalledFor) {
    const Scenario &c = GetParam();
    load(c.cards);
    run(c.actions);

    EXPECT_EQ(told, c.told);
    EXPECT_EQ(logged, c.logged);
    EXPECT_EQ(faults, c.faults);
    EXPECT_EQ(cardsOf("WDG_Stop"), c.stopped);
    EXPECT_EQ(test.petCount(), c.pets);
    EXPECT_EQ(test.testedCard(), c.tested);
    EXPECT_EQ(tervex_sim::card(0)->watchdog, c.card0);
    EXPECT_EQ(test.phase(), c.phase);
    // The timer runs exactly while a test does, at its phase's interval.
    EXPECT_EQ(timer->isActive(), c.phase != Phase::Idle);
    if (c.phase != Phase::Idle) {
        EXPECT_EQ(timer->interval(), c.phase == Phase::Petting ? TimingTest::PetIntervalMs
                                                               : TimingTest::WaitIntervalMs);
        return;
    }
    // Over: no tick comes however long one waits, and a cancel finds nothing running.
    tervex_sim::clearCalls();
    told.clear();
    logged.clear();
    act({Do::Run, lastTickMs + 60000});
    act({Do::Cancel, lastTickMs, 0});
    EXPECT_TRUE(recorded::calls().empty());
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(logged, Lines{line(0, texts::NotRunning)});
}

// The card's faults: "after" K calls untouched, "times" M calls affected.
const char *const PetRefused =
    R"({"cards": [{"faults": [{"op": "WDG_Pet", "status": 19, "after": 2, "times": 1}]}, {}]})";
const char *const StopRefused =
    R"({"cards": [{"faults": [{"op": "WDG_Stop", "status": 16}]}, {}]})";
const char *const StopRaises =
    R"({"cards": [{"faults": [{"op": "WDG_Stop", "raise": "stop lost"}]}, {}]})";

INSTANTIATE_TEST_SUITE_P(
    Cards, TimingScenario,
    ::testing::Values(
        // The event loop was held up past the bark, four seconds after the first pet.
        Scenario{
            "LateTickAfterTheBark",
            TwoCards,
            {{Do::Start, 0}, {Do::Run, 1000}, {Do::Stall, 6000}},
            {"started 0", "petted 0 1 @1000", "timedOutEarly 0 @6000", "ended 0 TimedOutEarly"},
            startLines(0) + petLines(0, 1, 1) + Lines{line(0, texts::TimedOutEarly)},
            {},
            {},
            1,
            WatchdogState::Barked},
        // Pets the card takes and ignores: it barks four seconds after the start.
        Scenario{"PetsThatDoNothing",
                 R"({"cards": [{"faults": [{"op": "WDG_Pet", "status": 0}]}]})",
                 {{Do::Start, 0}, {Do::Run, 10000}},
                 Lines{"started 0"} + petsTold(0, 1, 3) +
                     Lines{"timedOutEarly 0 @4000", "ended 0 TimedOutEarly"},
                 startLines(0) + petLines(0, 1, 3) + Lines{line(0, texts::TimedOutEarly)},
                 {},
                 {},
                 3,
                 WatchdogState::Barked},
        Scenario{"RefusedPeriodRequest",
                 R"({"cards": [{"faults": [{"op": "TERVEX_GenericVendorWrite", "status": 22}]}]})",
                 {{Do::Start, 0}, {Do::Run, 5000}},
                 {"refused 0 TERVEX_GenericVendorWrite 22"},
                 {line(0, texts::callError(22, "TERVEXGenericVendorWrite"))},
                 {},
                 {},
                 0,
                 WatchdogState::Idle,
                 Phase::Idle,
                 NoCard},
        Scenario{"RefusedResetDuration",
                 R"({"cards": [{"faults": [{"op": "WDG_SetResetDuration", "status": 5}]}]})",
                 {{Do::Start, 0}},
                 {"refused 0 WDG_SetResetDuration 5"},
                 {line(0, texts::callError(5, "WDGSetResetDuration"))},
                 {},
                 {},
                 0,
                 WatchdogState::Idle,
                 Phase::Idle,
                 NoCard},
        Scenario{"RefusedStart",
                 R"({"cards": [{"faults": [{"op": "WDG_Start", "status": 19}]}]})",
                 {{Do::Start, 0}},
                 {"refused 0 WDG_Start 19"},
                 {line(0, texts::callError(19, "WDGStart"))},
                 {},
                 {},
                 0,
                 WatchdogState::Idle,
                 Phase::Idle,
                 NoCard},
        // The refused pet did not happen: not counted; the card is stopped.
        Scenario{"RefusedPet",
                 PetRefused,
                 {{Do::Start, 0}, {Do::Run, 5000}},
                 {"started 0", "petted 0 1 @1000", "petted 0 2 @2000", "petRefused 0 3 19 @3000",
                  "ended 0 PetFailed"},
                 startLines(0) + petLines(0, 1, 2) + Lines{line(0, texts::callError(19, "WDGPet"))},
                 {},
                 {0},
                 2,
                 WatchdogState::Idle},
        // Not a time-out: the card can no longer be watched.
        Scenario{"RefusedReadWhileWaiting",
                 R"({"cards": [{"faults": [{"op": "WDG_ReadStatus", "status": 16, "after": 7,
                                            "times": 1}]}]})",
                 {{Do::Start, 0}, {Do::Run, 9000}},
                 Lines{"started 0"} + petsTold(0, 1, 5) +
                     Lines{"waiting 0 @6000", "refused 0 WDG_ReadStatus 16", "ended 0 ReadFailed"},
                 startLines(0) + petLines(0, 1, 5) +
                     Lines{line(0, texts::Waiting), line(0, texts::callError(16, "WDGReadStatus"))},
                 {},
                 {0},
                 5,
                 WatchdogState::Idle},
        // A driver that may not be stopped (nowayout): never called cancelled, the count runs on.
        Scenario{
            "CancelWhoseStopIsRefused",
            StopRefused,
            {{Do::Start, 0}, {Do::Run, 1000}, {Do::Cancel, 1500, 1}},
            {"started 0", "petted 0 1 @1000", "refused 0 WDG_Stop 16", "ended 0 StopFailed"},
            startLines(0) + petLines(0, 1, 1) +
                Lines{line(0, texts::callError(16, "WDGStop")), line(0, texts::MayStillBeArmed)},
            {},
            {0},
            1,
            WatchdogState::Running},
        Scenario{"CancelWhoseStopRaises",
                 StopRaises,
                 {{Do::Start, 0}, {Do::Run, 1000}, {Do::Cancel, 1500, 1}},
                 {"started 0", "petted 0 1 @1000", "ended 0 StopFailed"},
                 startLines(0) + petLines(0, 1, 1) + Lines{line(0, texts::MayStillBeArmed)},
                 {"cancel: stop lost"},
                 {0},
                 1,
                 WatchdogState::Running},
        Scenario{"ReadRefusedAndTheStopRefused",
                 R"({"cards": [{"faults": [{"op": "WDG_ReadStatus", "status": 16, "after": 1,
                                            "times": 1}, {"op": "WDG_Stop", "status": 16}]}]})",
                 {{Do::Start, 0}, {Do::Run, 5000}},
                 {"started 0", "petted 0 1 @1000", "refused 0 WDG_ReadStatus 16",
                  "refused 0 WDG_Stop 16", "ended 0 StopFailed"},
                 startLines(0) + petLines(0, 1, 1) +
                     Lines{line(0, texts::callError(16, "WDGReadStatus")),
                           line(0, texts::callError(16, "WDGStop")),
                           line(0, texts::MayStillBeArmed)},
                 {},
                 {0},
                 1,
                 WatchdogState::Running},
        Scenario{"ReadRaisesWhilePetting",
                 R"({"cards": [{"faults": [{"op": "WDG_ReadStatus", "raise": "bus lost",
                                            "after": 2, "times": 1}]}]})",
                 {{Do::Start, 0}, {Do::Run, 5000}},
                 {"started 0", "petted 0 1 @1000", "petted 0 2 @2000", "ended 0 Fault"},
                 startLines(0) + petLines(0, 1, 2),
                 {"timing test: bus lost"},
                 {0},
                 2,
                 WatchdogState::Idle},
        Scenario{"ReadRaisesWhileWaiting",
                 R"({"cards": [{"faults": [{"op": "WDG_ReadStatus", "raise": "bus lost",
                                            "after": 8, "times": 1}]}]})",
                 {{Do::Start, 0}, {Do::Run, 9000}},
                 Lines{"started 0"} + petsTold(0, 1, 5) + Lines{"waiting 0 @6000", "ended 0 Fault"},
                 startLines(0) + petLines(0, 1, 5) + Lines{line(0, texts::Waiting)},
                 {"timing test: bus lost"},
                 {0},
                 5,
                 WatchdogState::Idle},
        // The pet that raised did not happen: neither counted nor logged.
        Scenario{"PetRaises",
                 R"({"cards": [{"faults": [{"op": "WDG_Pet", "raise": "pet lost", "after": 2,
                                            "times": 1}]}]})",
                 {{Do::Start, 0}, {Do::Run, 5000}},
                 {"started 0", "petted 0 1 @1000", "petted 0 2 @2000", "ended 0 Fault"},
                 startLines(0) + petLines(0, 1, 2),
                 {"timing test: pet lost"},
                 {0},
                 2,
                 WatchdogState::Idle},
        // The stop runs inside the step's fault, through the runner: its own fault ends there
        // first, then the step's.
        Scenario{"PetRaisesAndTheStopRaises",
                 R"({"cards": [{"faults": [{"op": "WDG_Pet", "raise": "pet lost", "after": 1,
                                            "times": 1}, {"op": "WDG_Stop", "raise": "stop lost"}]}]})",
                 {{Do::Start, 0}, {Do::Run, 5000}},
                 {"started 0", "petted 0 1 @1000", "ended 0 StopFailed"},
                 startLines(0) + petLines(0, 1, 1) + Lines{line(0, texts::MayStillBeArmed)},
                 {"timing test: stop lost", "timing test: pet lost"},
                 {0},
                 1,
                 WatchdogState::Running},
        Scenario{
            "ReadRefusedAndTheStopRaises",
            R"({"cards": [{"faults": [{"op": "WDG_ReadStatus", "status": 16, "after": 1,
                                            "times": 1}, {"op": "WDG_Stop", "raise": "stop lost"}]}]})",
            {{Do::Start, 0}, {Do::Run, 5000}},
            {"started 0", "petted 0 1 @1000", "refused 0 WDG_ReadStatus 16", "ended 0 StopFailed"},
            startLines(0) + petLines(0, 1, 1) +
                Lines{line(0, texts::callError(16, "WDGReadStatus")),
                      line(0, texts::MayStillBeArmed)},
            {"timing test: stop lost"},
            {0},
            1,
            WatchdogState::Running},
        // The new started line tells the restart; the count and the period start again.
        Scenario{"RestartOnTheSameCard",
                 TwoCards,
                 {{Do::Start, 0}, {Do::Run, 2000}, {Do::Start, 2300, 0}, {Do::Run, 3300}},
                 {"started 0", "petted 0 1 @1000", "petted 0 2 @2000", "ended 0 Restarted",
                  "started 0", "petted 0 1 @1000"},
                 startLines(0) + petLines(0, 1, 2) + startLines(0) + petLines(0, 1, 1),
                 {},
                 {0},
                 1,
                 WatchdogState::Running,
                 Phase::Petting},
        // The card tested before is stopped and told; the test now belongs to the other card.
        Scenario{
            "RestartOnAnotherCard",
            TwoCards,
            {{Do::Start, 0}, {Do::Run, 1000}, {Do::Start, 1500, 1}, {Do::Run, 2500}},
            {"started 0", "petted 0 1 @1000", "ended 0 Restarted", "started 1", "petted 1 1 @1000"},
            startLines(0) + petLines(0, 1, 1) + Lines{line(0, texts::Cancelled)} + startLines(1) +
                petLines(1, 1, 1),
            {},
            {0},
            1,
            WatchdogState::Idle,
            Phase::Petting,
            1},
        // A refused stop leaves the old card maybe armed, and the new test starts as asked.
        Scenario{
            "RestartWhoseStopIsRefused",
            StopRefused,
            {{Do::Start, 0}, {Do::Run, 1000}, {Do::Start, 1500, 1}},
            {"started 0", "petted 0 1 @1000", "refused 0 WDG_Stop 16", "ended 0 StopFailed",
             "started 1"},
            startLines(0) + petLines(0, 1, 1) +
                Lines{line(0, texts::callError(16, "WDGStop")), line(0, texts::MayStillBeArmed)} +
                startLines(1),
            {},
            {0},
            0,
            WatchdogState::Running,
            Phase::Petting,
            1},
        // A stop that raises ends the click before anything is armed.
        Scenario{"RestartWhoseStopRaises",
                 StopRaises,
                 {{Do::Start, 0}, {Do::Run, 1000}, {Do::Start, 1500, 1}},
                 {"started 0", "petted 0 1 @1000", "ended 0 StopFailed"},
                 startLines(0) + petLines(0, 1, 1) + Lines{line(0, texts::MayStillBeArmed)},
                 {"start: stop lost"},
                 {0},
                 1,
                 WatchdogState::Running},
        // The card under test is the one stopped and told, whichever card is selected.
        Scenario{"CancelWithAnotherCardSelected",
                 TwoCards,
                 {{Do::Start, 0}, {Do::Run, 6100}, {Do::Cancel, 6150, 1}},
                 Lines{"started 0"} + petsTold(0, 1, 5) +
                     Lines{"waiting 0 @6000", "ended 0 Cancelled"},
                 startLines(0) + petLines(0, 1, 5) +
                     Lines{line(0, texts::Waiting), line(0, texts::Cancelled)},
                 {},
                 {0},
                 5,
                 WatchdogState::Idle},
        Scenario{"CancelWhenNotRunning",
                 TwoCards,
                 {{Do::Cancel, 0, 1}, {Do::End, 0}},
                 {},
                 {line(1, texts::NotRunning)},
                 {},
                 {},
                 0,
                 WatchdogState::Idle,
                 Phase::Idle,
                 NoCard},
        // The owner's end, as on closing: the card is stopped, its log gets no line.
        Scenario{"EndedByItsOwner",
                 TwoCards,
                 {{Do::Start, 0}, {Do::Run, 1000}, {Do::End, 1200}, {Do::End, 1300}},
                 {"started 0", "petted 0 1 @1000", "ended 0 Stopped"},
                 startLines(0) + petLines(0, 1, 1),
                 {},
                 {0},
                 1,
                 WatchdogState::Idle},
        Scenario{"EndWhoseStopRaises",
                 StopRaises,
                 {{Do::Start, 0}, {Do::End, 500}, {Do::End, 600}},
                 {"started 0", "ended 0 StopFailed"},
                 startLines(0) + Lines{line(0, texts::MayStillBeArmed)},
                 {"end: stop lost"},
                 {0},
                 0,
                 WatchdogState::Running}),
    [](const auto &run) { return std::string(run.param.label); });

} // namespace
