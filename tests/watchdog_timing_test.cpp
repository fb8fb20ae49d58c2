// The watchdog timing test: arming, five pets a second apart, the wait for the time-out,
// cancel, restart, failing calls and closing, driven by ticks of WDGTime over the virtual
// card's clock. Whatever ends a test before the time-out stops the card under test.
#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTime>
#include <QTimer>

#include "FormDriver.h"
#include "FormFixture.h"
#include "ProgramTexts.h"
#include "app/FaultReport.h"
#include "tervex.h"

namespace {

const char *const TwoCards = R"({"cards": [{"name": "Alpha"}, {"name": "Bravo"}]})";

// The timer's intervals of the two phases: a pet a second, then a status read ten times a second.
constexpr int PetIntervalMs = 1000;
constexpr int WaitIntervalMs = 100;

using tervex_sim::WatchdogState;
using texts::callError;
using texts::Cancelled;
using texts::Led;
using texts::LogBreak;
using texts::MayStillBeArmed;
using texts::NotRunning;
using texts::petLine;
using texts::Started;
using texts::TimedOut;
using texts::TimedOutEarly;
using texts::Waiting;

// One expected log message: the exact text, or a prefix followed by a time stamp.
struct Message {
    QString text;
    bool stamped = false;
};

Message stamped(const QString &prefix) {
    return {prefix, true};
}

// The time of day a stamp states, written as hours, minutes and seconds with an optional
// AM/PM marker, as locales write the long time format; invalid for any other text (a
// time-zone field included).
QTime stampedTime(const QString &stamp) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,2}):(\\d{2}):(\\d{2})(?: ?([AaPp])\\.?[Mm]\\.?)?$"));
    const QRegularExpressionMatch match = pattern.match(stamp);
    if (!match.hasMatch()) {
        return {};
    }
    int hours = match.captured(1).toInt();
    if (match.hasCaptured(4)) {
        if (hours < 1 || hours > 12) {
            return {};
        }
        hours = hours % 12 +
                (match.captured(4).compare(QLatin1String("p"), Qt::CaseInsensitive) == 0 ? 12 : 0);
    }
    return {hours, match.captured(2).toInt(), match.captured(3).toInt()};
}

// Whether `time` lies from `from` (to the second) to `to` on the wall clock, across midnight too.
bool within(QTime time, QTime from, QTime to) {
    from = QTime(from.hour(), from.minute(), from.second());
    return from <= to ? from <= time && time <= to : from <= time || time <= to;
}

class TimingTest : public FormFixture {
protected:
    // Each message as expected, stamps stating a time of day from the case's start to now.
    ::testing::AssertionResult matches(const QStringList &actual,
                                       const std::vector<Message> &expected) const {
        if (static_cast<size_t>(actual.size()) != expected.size()) {
            return ::testing::AssertionFailure()
                   << actual.size() << " messages instead of " << expected.size() << ":\n"
                   << actual.join(QLatin1Char('\n')).toStdString();
        }
        for (size_t i = 0; i < expected.size(); ++i) {
            const QString &line = actual[static_cast<qsizetype>(i)];
            const Message &want = expected[i];
            bool ok = want.stamped ? line.startsWith(want.text) : line == want.text;
            if (ok && want.stamped) {
                // The wall clock's time of day while the case ran.
                const QTime time = stampedTime(line.mid(want.text.size()));
                ok = time.isValid() && within(time, caseStarted, QTime::currentTime());
            }
            if (!ok) {
                return ::testing::AssertionFailure()
                       << "message " << i << " is \"" << line.toStdString() << "\", expected \""
                       << want.text.toStdString() << (want.stamped ? "<time>\"" : "\"");
            }
        }
        return ::testing::AssertionSuccess();
    }

    // A tick of WDGTime at `seconds` on the card's clock, delivered through the event
    // system as the loop delivers it; false when the timer is not running.
    [[nodiscard]] bool tickAt(double seconds) {
        if (!ui.WDGTime->isActive()) {
            return false;
        }
        tervex_sim::setTime(seconds);
        deliverTick(ui.WDGTime);
        return true;
    }

    void clickStart() { QTest::mouseClick(ui.GoWDGButton, Qt::LeftButton); }
    void clickCancel() { QTest::mouseClick(ui.CancelWDGButton, Qt::LeftButton); }

    // Runs the five pets and the switch to the wait phase, one tick a second after `from`.
    void petFiveTimesAndSwitch(double from) {
        for (int tick = 1; tick <= 6; ++tick) {
            ASSERT_TRUE(tickAt(from + tick)) << "tick " << tick;
        }
    }

    // The phase shows in the timer's interval, the card under test in the card the test's
    // last step (its start or the tick that changed the phase) addressed; what its ticks do
    // the cases check in the calls and the log.
    void expectPhase(int intervalMs, int card) {
        EXPECT_TRUE(ui.WDGTime->isActive());
        EXPECT_EQ(ui.WDGTime->interval(), intervalMs);
        const std::vector<CallLine> lines = recorded::calls();
        const auto last = std::find_if(lines.rbegin(), lines.rend(),
                                       [](const CallLine &line) { return line.contains("op"); });
        ASSERT_NE(last, lines.rend()) << "no call reached the card library";
        EXPECT_EQ((*last)["card"], card) << "the last call was " << (*last)["op"];
    }

    // The cards addressed by the recorded calls of `op`.
    static std::vector<int> cardsOf(std::string_view op) {
        std::vector<int> cards;
        for (const auto &call : callsOf(op)) {
            cards.push_back(call["card"].get<int>());
        }
        return cards;
    }

    const QTime caseStarted = QTime::currentTime();
};

TEST_F(TimingTest, RunsTheWholeTestAndLogsEveryStepInOrder) {
    TMainForm &f = start(TwoCards);
    const qsizetype mark = shownLog(f).size();
    tervex_sim::clearCalls();
    clickStart();

    // Period request, reset duration and start, each on the selected card.
    ASSERT_EQ(ops(), (std::vector<std::string>{"TERVEX_GenericVendorWrite", "WDG_SetResetDuration",
                                               "WDG_Start"}));
    const auto arming = recorded::calls();
    EXPECT_EQ(arming[0]["card"], 0);
    EXPECT_EQ(arming[0]["request"], TERVEX_PERIOD_REQUEST);
    EXPECT_EQ(arming[0]["value"], 4000);
    EXPECT_EQ(arming[0]["index"], TERVEX_PERIOD_INDEX);
    EXPECT_EQ(arming[0]["length"], 0);
    EXPECT_EQ(arming[1]["card"], 0);
    EXPECT_EQ(arming[1]["duration"], 1.0);
    EXPECT_EQ(arming[2]["card"], 0);
    expectPhase(PetIntervalMs, 0);
    EXPECT_EQ(ui.WDGTime->timerType(), Qt::PreciseTimer);
    EXPECT_TRUE(matches(messagesSince(shownLog(f), mark), {stamped(Started), {Led}}));
    tervex_sim::clearCalls();

    for (int pet = 1; pet <= 5; ++pet) {
        ASSERT_TRUE(tickAt(pet));
        EXPECT_EQ(callsOf("WDG_Pet").size(), static_cast<size_t>(pet));
    }
    EXPECT_EQ(tervex_sim::card(0)->periodMs, 4000u);
    // The sixth tick reads the status and switches to the wait phase without a pet.
    ASSERT_TRUE(tickAt(6.0));
    expectPhase(WaitIntervalMs, 0);
    EXPECT_EQ(callsOf("WDG_Pet").size(), 5u);

    // The last pet at 5 s and the 4 s period: the card barks at 9 s.
    for (int tenth = 1; tenth < 30; ++tenth) {
        ASSERT_TRUE(tickAt(6.0 + tenth / 10.0));
    }
    EXPECT_TRUE(ui.WDGTime->isActive());
    EXPECT_EQ(tervex_sim::card(0)->led, "amber");
    ASSERT_TRUE(tickAt(9.0));
    EXPECT_FALSE(ui.WDGTime->isActive());
    EXPECT_EQ(tervex_sim::card(0)->led, "red");

    std::vector<std::string> expectedOps;
    for (int pet = 1; pet <= 5; ++pet) {
        expectedOps.insert(expectedOps.end(), {"WDG_ReadStatus", "WDG_Pet"});
    }
    expectedOps.insert(expectedOps.end(), 1 + 30, "WDG_ReadStatus");
    EXPECT_EQ(ops(), expectedOps);
    // Both phases watch the card the test started on.
    EXPECT_EQ(cardsOf("WDG_ReadStatus"), std::vector<int>(5 + 1 + 30, 0));
    const auto pets = callsOf("WDG_Pet");
    for (int pet = 1; pet <= 5; ++pet) {
        EXPECT_EQ(pets[pet - 1]["t"], pet);
        EXPECT_EQ(pets[pet - 1]["card"], 0);
    }

    std::vector<Message> expected = {stamped(Started), {Led}};
    for (int pet = 1; pet <= 5; ++pet) {
        expected.push_back(stamped(petLine(pet)));
    }
    expected.push_back({Waiting});
    expected.push_back(stamped(TimedOut));
    EXPECT_TRUE(matches(messagesSince(shownLog(f), mark), expected));
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(cardLog(f, 0)));
}

TEST_F(TimingTest, BarkBeforeTheNextPetEndsTheTestEarly) {
    TMainForm &f = start(TwoCards);
    const qsizetype mark = shownLog(f).size();
    clickStart();
    ASSERT_TRUE(tickAt(1.0));
    // The loop stalled: the second tick comes after the bark at 5 s.
    ASSERT_TRUE(tickAt(6.0));
    EXPECT_FALSE(ui.WDGTime->isActive());
    EXPECT_EQ(callsOf("WDG_Pet").size(), 1u);
    EXPECT_TRUE(matches(messagesSince(shownLog(f), mark),
                        {stamped(Started), {Led}, stamped(petLine(1)), {TimedOutEarly}}));

    // Over: cancelling finds nothing running and stops nothing, nor does closing.
    clickCancel();
    EXPECT_TRUE(shownLog(f).endsWith(NotRunning + LogBreak));
    f.close();
    EXPECT_TRUE(callsOf("WDG_Stop").empty());
}

// A call of the running test that fails or raises a fault: the card can no longer be watched
// or petted as the log would say, so the test ends there with the watchdog stopped; a fault
// then goes on to the report. A stop that does not succeed is said to leave it maybe armed.
struct FailedCall {
    const char *label;
    const char *faults; // fault rules of card 0
    std::vector<double> ticks;
    size_t pets;                       // WDG_Pet calls
    uint32_t counted;                  // the pets that happened, as the card's count holds them
    std::vector<Message> messages;     // after the started and LED lines
    std::vector<std::string> reported; // the faults' texts, in the report's order
    WatchdogState after;
};

void PrintTo(const FailedCall &c, std::ostream *out) {
    *out << c.label;
}

class FailedTestCall : public TimingTest, public ::testing::WithParamInterface<FailedCall> {};

TEST_P(FailedTestCall, EndsTheTestWithTheWatchdogStoppedAndTellsWhatHappened) {
    const FailedCall &c = GetParam();
    TMainForm &f =
        start(std::string(R"({"cards": [{"name": "Alpha", "faults": )") + c.faults + "}, {}]}");
    const qsizetype mark = shownLog(f).size();
    clickStart();
    for (const double tick : c.ticks) {
        ASSERT_TRUE(tickAt(tick)) << tick;
    }
    EXPECT_FALSE(ui.WDGTime->isActive());
    EXPECT_EQ(callsOf("WDG_Pet").size(), c.pets);
    EXPECT_EQ(petCount(f, 0), c.counted);
    EXPECT_EQ(cardsOf("WDG_Stop"), std::vector<int>{0});
    EXPECT_EQ(tervex_sim::card(0)->watchdog, c.after);
    std::vector<Message> expected = {stamped(Started), {Led}};
    expected.insert(expected.end(), c.messages.begin(), c.messages.end());
    EXPECT_TRUE(matches(messagesSince(shownLog(f), mark), expected));
    std::vector<std::string> reported;
    for (const FaultReport::Entry &entry : FaultReport::instance().entries()) {
        EXPECT_EQ(entry.handler, QStringLiteral("timing test"));
        reported.push_back(entry.text.toStdString());
    }
    EXPECT_EQ(reported, c.reported);

    // Over: no tick comes however late it is, cancelling finds nothing running and stops
    // nothing more.
    tervex_sim::clearCalls();
    EXPECT_FALSE(tickAt(c.ticks.back() + 10.0));
    clickCancel();
    EXPECT_TRUE(shownLog(f).endsWith(NotRunning + LogBreak));
    EXPECT_TRUE(recorded::calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedTestCall,
    ::testing::Values(
        // A GPIO line held by another program, say: not a time-out.
        FailedCall{"StatusReadWhilePetting",
                   R"([{"op": "WDG_ReadStatus", "status": 16, "after": 2, "times": 1}])",
                   {1.0, 2.0, 3.0},
                   2,
                   2,
                   {stamped(petLine(1)), stamped(petLine(2)), {callError(16, "WDGReadStatus")}},
                   {},
                   WatchdogState::Idle},
        FailedCall{"StatusReadWhileWaiting",
                   R"([{"op": "WDG_ReadStatus", "status": 19, "after": 7, "times": 1}])",
                   {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 6.1, 6.2},
                   5,
                   5,
                   {stamped(petLine(1)),
                    stamped(petLine(2)),
                    stamped(petLine(3)),
                    stamped(petLine(4)),
                    stamped(petLine(5)),
                    {Waiting},
                    {callError(19, "WDGReadStatus")}},
                   {},
                   WatchdogState::Idle},
        // The pet that failed did not happen: not counted.
        FailedCall{"Pet",
                   R"([{"op": "WDG_Pet", "status": 19, "after": 2, "times": 1}])",
                   {1.0, 2.0, 3.0},
                   3,
                   2,
                   {stamped(petLine(1)), stamped(petLine(2)), {callError(19, "WDGPet")}},
                   {},
                   WatchdogState::Idle},
        // A driver that may not be stopped (nowayout): the log says so, the count runs on.
        FailedCall{"StatusReadAndTheStop",
                   R"([{"op": "WDG_ReadStatus", "status": 16, "after": 1, "times": 1},
                       {"op": "WDG_Stop", "status": 16}])",
                   {1.0, 2.0},
                   1,
                   1,
                   {stamped(petLine(1)),
                    {callError(16, "WDGReadStatus")},
                    {callError(16, "WDGStop")},
                    {MayStillBeArmed}},
                   {},
                   WatchdogState::Running},
        FailedCall{"StatusReadRaisedWhilePetting",
                   R"([{"op": "WDG_ReadStatus", "raise": "bus lost", "after": 2, "times": 1}])",
                   {1.0, 2.0, 3.0},
                   2,
                   2,
                   {stamped(petLine(1)), stamped(petLine(2))},
                   {"bus lost"},
                   WatchdogState::Idle},
        FailedCall{"StatusReadRaisedWhileWaiting",
                   R"([{"op": "WDG_ReadStatus", "raise": "bus lost", "after": 7, "times": 1}])",
                   {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 6.1, 6.2},
                   5,
                   5,
                   {stamped(petLine(1)),
                    stamped(petLine(2)),
                    stamped(petLine(3)),
                    stamped(petLine(4)),
                    stamped(petLine(5)),
                    {Waiting}},
                   {"bus lost"},
                   WatchdogState::Idle},
        // The pet that raised did not happen: neither counted nor logged.
        FailedCall{"PetRaised",
                   R"([{"op": "WDG_Pet", "raise": "pet lost", "after": 2, "times": 1}])",
                   {1.0, 2.0, 3.0},
                   3,
                   2,
                   {stamped(petLine(1)), stamped(petLine(2))},
                   {"pet lost"},
                   WatchdogState::Idle},
        // The stop after the fault raises too: both are reported, the step's first.
        FailedCall{"PetAndTheStopRaised",
                   R"([{"op": "WDG_Pet", "raise": "pet lost", "after": 1, "times": 1},
                       {"op": "WDG_Stop", "raise": "stop lost"}])",
                   {1.0, 2.0},
                   2,
                   1,
                   {stamped(petLine(1)), {MayStillBeArmed}},
                   {"pet lost", "stop lost"},
                   WatchdogState::Running},
        FailedCall{"StatusReadRaisedAndTheStopRefused",
                   R"([{"op": "WDG_ReadStatus", "raise": "bus lost", "after": 1, "times": 1},
                       {"op": "WDG_Stop", "status": 16}])",
                   {1.0, 2.0},
                   1,
                   1,
                   {stamped(petLine(1)), {callError(16, "WDGStop")}, {MayStillBeArmed}},
                   {"bus lost"},
                   WatchdogState::Running},
        FailedCall{"StatusReadFailedAndTheStopRaised",
                   R"([{"op": "WDG_ReadStatus", "status": 16, "after": 1, "times": 1},
                       {"op": "WDG_Stop", "raise": "stop lost"}])",
                   {1.0, 2.0},
                   1,
                   1,
                   {stamped(petLine(1)), {callError(16, "WDGReadStatus")}, {MayStillBeArmed}},
                   {"stop lost"},
                   WatchdogState::Running}),
    [](const auto &run) { return std::string(run.param.label); });

// A start that fails is shown as the error, not as started; nothing is armed after it and
// nothing is petted.
TEST_F(TimingTest, RefusedStartIsLoggedAndArmsNothing) {
    struct Case {
        const char *op;
        const char *call;
        unsigned status;
        std::vector<std::string> ops;
    };
    const Case cases[] = {
        {"TERVEX_GenericVendorWrite",
         "TERVEXGenericVendorWrite",
         22,
         {"TERVEX_GenericVendorWrite"}},
        {"WDG_SetResetDuration",
         "WDGSetResetDuration",
         5,
         {"TERVEX_GenericVendorWrite", "WDG_SetResetDuration"}},
        {"WDG_Start",
         "WDGStart",
         19,
         {"TERVEX_GenericVendorWrite", "WDG_SetResetDuration", "WDG_Start"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        TMainForm &f = start(std::string(R"({"cards": [{"faults": [{"op": ")") + c.op +
                             R"(", "status": )" + std::to_string(c.status) + "}]}]}");
        const qsizetype mark = shownLog(f).size();
        tervex_sim::clearCalls();
        clickStart();
        EXPECT_EQ(ops(), c.ops);
        EXPECT_EQ(messagesSince(shownLog(f), mark), QStringList{callError(c.status, c.call)});
        EXPECT_FALSE(ui.WDGTime->isActive());
        EXPECT_EQ(tervex_sim::card(0)->watchdog, WatchdogState::Idle);
        clickCancel();
        EXPECT_TRUE(shownLog(f).endsWith(NotRunning + LogBreak));
        EXPECT_TRUE(callsOf("WDG_Pet").empty());
        EXPECT_TRUE(callsOf("WDG_Stop").empty());
    }
}

// The card under test is the one stopped; its log says so. The selected card had no test:
// its log gets no line.
TEST_F(TimingTest, CancelStopsTheCardUnderTestWhicheverCardIsSelected) {
    TMainForm &f = start(TwoCards);
    const qsizetype markA = shownLog(f).size();
    clickStart();
    ASSERT_TRUE(tickAt(1.0));
    selectCard(f, 1);
    const QString logB = shownLog(f);
    clickCancel();

    EXPECT_FALSE(ui.WDGTime->isActive());
    EXPECT_EQ(cardsOf("WDG_Stop"), std::vector<int>{0});
    EXPECT_EQ(tervex_sim::card(0)->watchdog, WatchdogState::Idle);
    EXPECT_EQ(tervex_sim::card(1)->watchdog, WatchdogState::Idle);
    EXPECT_EQ(shownLog(f), logB);
    selectCard(f, 0);
    EXPECT_TRUE(matches(messagesSince(shownLog(f), markA),
                        {stamped(Started), {Led}, stamped(petLine(1)), {Cancelled}}));
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(cardLog(f, 0)));
}

// A stop that the driver refuses or that raises ends the test all the same; the log never
// calls it cancelled.
TEST_F(TimingTest, CancelWhoseStopFailsEndsTheTestAndSaysTheWatchdogMayBeArmed) {
    struct Case {
        const char *label;
        const char *stopRule;
        std::vector<Message> messages; // after the first pet's line
        int faults;                    // reported under the cancel button
    };
    const Case cases[] = {
        {"refused", R"("status": 16)", {{callError(16, "WDGStop")}, {MayStillBeArmed}}, 0},
        {"raised", R"("raise": "stop lost")", {{MayStillBeArmed}}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TMainForm &f = start(std::string(R"({"cards": [{"faults": [{"op": "WDG_Stop", )") +
                             c.stopRule + "}]}]}");
        FaultReport::instance().reset();
        const qsizetype mark = shownLog(f).size();
        clickStart();
        ASSERT_TRUE(tickAt(1.0));
        clickCancel();

        EXPECT_FALSE(ui.WDGTime->isActive());
        EXPECT_EQ(tervex_sim::card(0)->watchdog, WatchdogState::Running);
        std::vector<Message> expected = {stamped(Started), {Led}, stamped(petLine(1))};
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());
        EXPECT_TRUE(matches(messagesSince(shownLog(f), mark), expected));
        const auto &entries = FaultReport::instance().entries();
        ASSERT_EQ(entries.size(), static_cast<size_t>(c.faults));
        if (c.faults > 0) {
            EXPECT_EQ(entries[0].handler, QStringLiteral("Cancel Watchdog Timing"));
        }
        // The test no longer runs: no pet follows, a second cancel finds nothing running.
        tervex_sim::clearCalls();
        EXPECT_FALSE(tickAt(2.0));
        clickCancel();
        EXPECT_TRUE(shownLog(f).endsWith(NotRunning + LogBreak));
        EXPECT_TRUE(callsOf("WDG_Stop").empty());
        EXPECT_TRUE(callsOf("WDG_Pet").empty());
    }
}

TEST_F(TimingTest, CancelInTheWaitPhaseStopsTheCard) {
    TMainForm &f = start(TwoCards);
    const qsizetype mark = shownLog(f).size();
    clickStart();
    petFiveTimesAndSwitch(0.0);
    ASSERT_TRUE(tickAt(6.1));
    clickCancel();

    EXPECT_FALSE(ui.WDGTime->isActive());
    EXPECT_EQ(cardsOf("WDG_Stop"), std::vector<int>{0});
    EXPECT_EQ(tervex_sim::card(0)->watchdog, tervex_sim::WatchdogState::Idle);
    const QStringList messages = messagesSince(shownLog(f), mark);
    ASSERT_EQ(messages.size(), 2 + 5 + 2);
    EXPECT_EQ(messages.mid(7), (QStringList{Waiting, Cancelled}));
}

TEST_F(TimingTest, CancelWithNothingRunningOnlySaysSo) {
    TMainForm &f = start(TwoCards);
    selectCard(f, 1);
    const qsizetype mark = shownLog(f).size();
    tervex_sim::clearCalls();
    clickCancel();

    EXPECT_TRUE(matches(messagesSince(shownLog(f), mark), {{NotRunning}}));
    EXPECT_TRUE(callsOf("WDG_Stop").empty());
    EXPECT_FALSE(ui.WDGTime->isActive());
}

// The test that ran is stopped first, so that no watchdog is left counting unpetted.
TEST_F(TimingTest, StartingAgainStopsTheTestedCardAndRestartsForTheCardSelectedNow) {
    TMainForm &f = start(TwoCards);
    clickStart();
    petFiveTimesAndSwitch(0.0);
    ASSERT_TRUE(tickAt(6.1));
    const QString logA = shownLog(f);

    selectCard(f, 1);
    const qsizetype markB = shownLog(f).size();
    tervex_sim::setTime(6.15);
    tervex_sim::clearCalls();
    clickStart();
    EXPECT_EQ(ops(), (std::vector<std::string>{"WDG_Stop", "TERVEX_GenericVendorWrite",
                                               "WDG_SetResetDuration", "WDG_Start"}));
    EXPECT_EQ(cardsOf("WDG_Stop"), std::vector<int>{0});
    EXPECT_EQ(cardsOf("WDG_Start"), std::vector<int>{1});
    EXPECT_EQ(tervex_sim::card(0)->watchdog, WatchdogState::Idle);
    EXPECT_EQ(cardLog(f, 0), logA + Cancelled + LogBreak);
    expectPhase(PetIntervalMs, 1);

    for (int pet = 1; pet <= 2; ++pet) {
        ASSERT_TRUE(tickAt(6.15 + pet));
    }
    // Card 0 gets no further line; the test now belongs to card 1.
    EXPECT_EQ(cardLog(f, 0), logA + Cancelled + LogBreak);
    EXPECT_EQ(callsOf("WDG_Stop").size(), 1u);
    EXPECT_EQ(cardsOf("WDG_ReadStatus"), (std::vector<int>{1, 1}));
    EXPECT_EQ(cardsOf("WDG_Pet"), (std::vector<int>{1, 1}));
    EXPECT_TRUE(matches(messagesSince(shownLog(f), markB),
                        {stamped(Started), {Led}, stamped(petLine(1)), stamped(petLine(2))}));
}

// The previous card's stop is refused or raises: its log says it may still be armed, not
// cancelled. After a refusal the new test starts as asked; a fault ends the click before it and
// is reported.
TEST_F(TimingTest, StartingAgainAfterAFailedStopSaysTheOldCardMayBeArmed) {
    struct Case {
        const char *label;
        const char *stopRule;
        std::vector<QString> messages; // added to card 0's log
        std::vector<int> started;      // the cards of WDG_Start
        int faults;                    // reported under the start button
    };
    const Case cases[] = {
        {"refused", R"("status": 16)", {callError(16, "WDGStop"), MayStillBeArmed}, {0, 1}, 0},
        {"raised", R"("raise": "stop lost")", {MayStillBeArmed}, {0}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TMainForm &f = start(std::string(R"({"cards": [{"faults": [{"op": "WDG_Stop", )") +
                             c.stopRule + R"(}]}, {"name": "Bravo"}]})");
        FaultReport::instance().reset();
        clickStart();
        ASSERT_TRUE(tickAt(1.0));
        QString logA = cardLog(f, 0);
        selectCard(f, 1);
        clickStart();

        for (const QString &message : c.messages) {
            logA += message + LogBreak;
        }
        EXPECT_EQ(cardLog(f, 0), logA);
        EXPECT_EQ(tervex_sim::card(0)->watchdog, WatchdogState::Running);
        EXPECT_EQ(cardsOf("WDG_Start"), c.started);
        EXPECT_EQ(ui.WDGTime->isActive(), c.faults == 0);
        if (ui.WDGTime->isActive()) {
            expectPhase(PetIntervalMs, 1);
            // The new test pets the card it started on.
            tervex_sim::clearCalls();
            ASSERT_TRUE(tickAt(2.0));
            EXPECT_EQ(cardsOf("WDG_Pet"), std::vector<int>{1});
        }
        const auto &entries = FaultReport::instance().entries();
        ASSERT_EQ(entries.size(), static_cast<size_t>(c.faults));
        if (c.faults > 0) {
            EXPECT_EQ(entries[0].handler, QStringLiteral("Test Watchdog Timing"));
        }
    }
}

TEST_F(TimingTest, StartingAgainRestartsThePeriodAndTheCount) {
    TMainForm &f = start(TwoCards);
    const qsizetype mark = shownLog(f).size();
    clickStart();
    ASSERT_TRUE(tickAt(1.0));
    ASSERT_TRUE(tickAt(2.0));
    // Let a part of the running period pass on the real timer.
    QTest::qWait(300);
    ASSERT_LT(ui.WDGTime->remainingTime(), 800);
    tervex_sim::setTime(2.3);
    tervex_sim::clearCalls();
    clickStart();
    EXPECT_GT(ui.WDGTime->remainingTime(), 950);
    // Stopped and armed again; the log's new started line tells the restart.
    EXPECT_EQ(ops(), (std::vector<std::string>{"WDG_Stop", "TERVEX_GenericVendorWrite",
                                               "WDG_SetResetDuration", "WDG_Start"}));
    EXPECT_EQ(cardsOf("WDG_Stop"), std::vector<int>{0});

    ASSERT_TRUE(tickAt(3.3));
    EXPECT_TRUE(matches(messagesSince(shownLog(f), mark), {stamped(Started),
                                                           {Led},
                                                           stamped(petLine(1)),
                                                           stamped(petLine(2)),
                                                           stamped(Started),
                                                           {Led},
                                                           stamped(petLine(1))}));
}

TEST_F(TimingTest, SelectingAnotherCardLeavesTheTestOnItsCard) {
    TMainForm &f = start(TwoCards);
    const qsizetype mark = shownLog(f).size();
    clickStart();
    ASSERT_TRUE(tickAt(1.0));
    selectCard(f, 1);
    const QString logB = shownLog(f);
    tervex_sim::clearCalls();
    for (int tick = 2; tick <= 6; ++tick) {
        ASSERT_TRUE(tickAt(tick));
    }
    expectPhase(WaitIntervalMs, 0);
    EXPECT_EQ(cardsOf("WDG_Pet"), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(shownLog(f), logB);

    selectCard(f, 0);
    std::vector<Message> expected = {stamped(Started), {Led}};
    for (int pet = 1; pet <= 5; ++pet) {
        expected.push_back(stamped(petLine(pet)));
    }
    expected.push_back({Waiting});
    EXPECT_TRUE(matches(messagesSince(shownLog(f), mark), expected));
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(cardLog(f, 0)));
}

// Closing runs the window's close handling, which ends a running test: the card under test is
// stopped before the requests of every card are aborted.
TEST_F(TimingTest, ClosingMidTestStopsTheCardUnderTest) {
    TMainForm &f = start(TwoCards);
    const qsizetype mark = shownLog(f).size();
    clickStart();
    ASSERT_TRUE(tickAt(1.0));
    selectCard(f, 1);
    tervex_sim::clearCalls();
    EXPECT_TRUE(f.close());

    EXPECT_EQ(ops(), (std::vector<std::string>{"WDG_Stop", "GetNumCards", "WDG_AbortEventRequest",
                                               "WDG_AbortEventRequest"}));
    EXPECT_EQ(cardsOf("WDG_Stop"), std::vector<int>{0});
    EXPECT_EQ(tervex_sim::card(0)->watchdog, WatchdogState::Idle);
    EXPECT_FALSE(ui.WDGTime->isActive());
    EXPECT_TRUE(matches(messagesSince(cardLog(f, 0), mark),
                        {stamped(Started), {Led}, stamped(petLine(1))}));
}

TEST_F(TimingTest, ClosingStillAbortsEveryRequestWhenTheStopFaults) {
    TMainForm &f =
        start(R"({"cards": [{"faults": [{"op": "WDG_Stop", "raise": "bus lost"}]}, {}]})");
    clickStart();
    ASSERT_TRUE(tickAt(1.0));
    const int reported = FaultReport::instance().reported();
    tervex_sim::clearCalls();
    EXPECT_TRUE(f.close());

    EXPECT_EQ(ops(), (std::vector<std::string>{"WDG_Stop", "GetNumCards", "WDG_AbortEventRequest",
                                               "WDG_AbortEventRequest"}));
    EXPECT_TRUE(callsOf("WDG_Stop")[0].contains("fault"));
    EXPECT_EQ(FaultReport::instance().reported(), reported + 1);
    EXPECT_FALSE(ui.WDGTime->isActive());
}

// The one test on the wall clock: the precise timer keeps the pets a second apart.
TEST_F(TimingTest, PetsComeOneSecondApartInRealTime) {
    TMainForm &f = start(TwoCards);
    tervex_sim::useRealClock();
    tervex_sim::clearCalls();
    // A plain event loop: QTest::qWaitFor sleeps between its passes and would delay ticks.
    QEventLoop loop;
    QObject::connect(ui.WDGTime, &QTimer::timeout, &loop, [&] {
        if (ui.WDGTime->interval() == WaitIntervalMs) {
            loop.quit();
        }
    });
    QTimer::singleShot(7500, &loop, &QEventLoop::quit);
    clickStart();
    loop.exec();
    ASSERT_EQ(ui.WDGTime->interval(), WaitIntervalMs);
    clickCancel();

    const auto starts = callsOf("WDG_Start");
    const auto pets = callsOf("WDG_Pet");
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(pets.size(), 5u);
    double previous = starts[0]["t"].get<double>();
    for (const auto &pet : pets) {
        const double t = pet["t"].get<double>();
        EXPECT_NEAR(t - previous, 1.0, 0.005) << "pet at " << t;
        previous = t;
    }
    EXPECT_TRUE(shownLog(f).endsWith(Waiting + LogBreak + Cancelled + LogBreak));
}

} // namespace
