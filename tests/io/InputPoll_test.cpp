// The input poll on the virtual cards: its timer, each tick's readback and readings as switched
// on, the converter switched with the analog reading, failing reads, and a raising read switched
// off and logged before its fault goes on.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include "io/InputPoll.h"
#include "io/OutputMirror.h"
#include "tervex.h"
#include "tests/CardLogsFixture.h"
#include "tests/LibraryState.h"
#include "tests/ProgramTexts.h"
#include "tests/RecordedCalls.h"
#include "tests/TimerTick.h"

namespace {

using Ops = std::vector<std::string>;

Ops ops() {
    Ops names;
    for (const CallLine &call : recorded::calls()) {
        names.push_back(call["op"].get<std::string>());
    }
    return names;
}

// A step the poll ran through its runner, and the fault it ended with.
struct Step {
    std::string name;
    std::string fault; // empty when it ended normally
    bool operator==(const Step &) const = default;
};

void PrintTo(const Step &step, std::ostream *os) {
    *os << step.name << ": " << step.fault;
}

// A poll of its own, as the window makes one, with a runner that keeps each step and its fault.
struct Poll {
    std::vector<Step> steps;
    CardLogs logs;
    OutputMirror mirror{logs};
    InputPoll poll{logs, mirror, [this](const char *name, const std::function<void()> &body) {
                       const size_t at = steps.size();
                       steps.push_back({name, {}});
                       try {
                           body();
                       } catch (const std::exception &fault) {
                           steps[at].fault = fault.what();
                       }
                   }};
    QSignalSpy digitalRead{&poll, &InputPoll::digitalRead};
    QSignalSpy analogRead{&poll, &InputPoll::analogRead};
    QSignalSpy readFailed{&poll, &InputPoll::readFailed};
    QSignalSpy readFaulted{&poll, &InputPoll::readFaulted};
    QSignalSpy switched{&poll, &InputPoll::switched};
    QSignalSpy outputsRead{&mirror, &OutputMirror::outputsRead};

    QStringList logOf(int32_t card) const { return messagesOf(logs, card); }

    QTimer *timer() const {
        auto *found = poll.findChild<QTimer *>(QStringLiteral("PollTime"));
        EXPECT_NE(found, nullptr);
        return found;
    }

    // A tick of the poll's timer, as the event loop delivers it.
    void tick() { deliverTick(timer()); }
};

class InputPollTest : public LibraryStateTest {
protected:
    // Loads `scenario` and makes a fresh poll whose logs hold every card it lists.
    Poll &load(const std::string &scenario) {
        resetLibraryState();
        rig.emplace();
        loadCards(rig->logs, scenario);
        return *rig;
    }

    // Loads `scenario`, polls card 0 with the readings switched as given, and forgets the calls
    // and the steps so far.
    Poll &start(const std::string &scenario, bool digital, bool analog) {
        Poll &p = load(scenario);
        p.poll.follow(0);
        p.poll.switchDigital(digital);
        p.poll.switchAnalog(0, analog);
        tervex_sim::clearCalls();
        for (QSignalSpy *spy : {&p.digitalRead, &p.analogRead, &p.readFailed, &p.readFaulted,
                                &p.switched, &p.outputsRead}) {
            spy->clear();
        }
        p.steps.clear();
        return p;
    }

    std::optional<Poll> rig;
};

// Ticks start at the first card followed and are never stopped by another; the timer keeps
// its name and period for whoever looks for it.
TEST_F(InputPollTest, TheTimerRunsFromTheFirstCardFollowedUntilStopped) {
    Poll &p = load(R"({"cards": [{}, {}]})");
    QTimer *pollTime = p.timer();
    ASSERT_NE(pollTime, nullptr);
    EXPECT_FALSE(pollTime->isActive());
    EXPECT_EQ(pollTime->interval(), 100);
    EXPECT_EQ(pollTime->timerType(), Qt::CoarseTimer);
    p.tick();
    EXPECT_TRUE(ops().empty()) << "no tick before the first card change";

    p.poll.follow(0);
    EXPECT_TRUE(pollTime->isActive());
    const int id = pollTime->timerId();
    p.poll.follow(1);
    EXPECT_TRUE(pollTime->isActive());
    EXPECT_EQ(pollTime->timerId(), id) << "a card change does not restart the period";
    EXPECT_EQ(p.poll.card(), 1);

    p.poll.stop();
    EXPECT_FALSE(pollTime->isActive());
}

struct TickCase {
    bool digital;
    bool analog;
    Ops ops;
};

const TickCase TickCases[] = {
    {false, false, {"DO_ReadbackAll"}},
    {true, false, {"DO_ReadbackAll", "DI_ReadAll"}},
    {false, true, {"DO_ReadbackAll", "AI_ReadAll"}},
    {true, true, {"DO_ReadbackAll", "DI_ReadAll", "AI_ReadAll"}},
};

// A sound card: the levels and readings as the card gives them, the external temperature
// channel uncorrected (correcting it is the showing's part).
TEST_F(InputPollTest, EachTickReadsBackThenTheReadingsSwitchedOn) {
    const char *scenario = R"({"cards": [{"outputs": 10, "inputs": 21,
        "analog": [38.46, 40.0, 12000.0, 3300.25, 460.0, -1234.56]}, {}]})";
    const AnalogReadings readings{38.46, 40.0, 12000.0, 3300.25, 460.0, -1234.56};
    for (const TickCase &c : TickCases) {
        SCOPED_TRACE(testing::Message() << c.digital << c.analog);
        Poll &p = start(scenario, c.digital, c.analog);
        p.tick();
        EXPECT_EQ(ops(), c.ops);
        for (const CallLine &call : recorded::calls()) {
            EXPECT_EQ(call["card"], 0);
        }
        ASSERT_EQ(p.outputsRead.size(), 1);
        EXPECT_EQ(p.outputsRead[0], (QVariantList{0, 0x0Au}));
        ASSERT_EQ(p.digitalRead.size(), c.digital ? 1 : 0);
        if (c.digital) {
            EXPECT_EQ(p.digitalRead[0][0].toInt(), 0);
            EXPECT_EQ(p.digitalRead[0][1].value<uint8_t>(), 0x15);
        }
        ASSERT_EQ(p.analogRead.size(), c.analog ? 1 : 0);
        if (c.analog) {
            EXPECT_EQ(p.analogRead[0][0].toInt(), 0);
            EXPECT_EQ(p.analogRead[0][1].value<AnalogReadings>(), readings);
        }
        EXPECT_TRUE(p.readFailed.isEmpty());
        EXPECT_EQ(p.steps, (std::vector<Step>{{"polling", ""}}));
        EXPECT_EQ(p.logOf(0), QStringList{});
    }
}

// The poll follows the card it was last given, the readings as they were switched: the new
// card's converter is not switched on for it.
TEST_F(InputPollTest, TicksReadTheCardFollowedLast) {
    Poll &p = start(R"({"cards": [{"inputs": 1}, {"inputs": 2}]})", true, true);
    p.poll.follow(1);
    p.tick();
    const auto calls = recorded::calls();
    ASSERT_EQ(calls.size(), 3u);
    for (const CallLine &call : calls) {
        EXPECT_EQ(call["card"], 1);
    }
    EXPECT_EQ(p.digitalRead.value(0), (QVariantList{1, QVariant::fromValue<uint8_t>(2)}));
    // Card 1's converter is down: its read fails and says so.
    ASSERT_EQ(p.readFailed.size(), 1);
    EXPECT_EQ(p.readFailed[0][0].toInt(), 1);
    EXPECT_EQ(p.readFailed[0][1].value<InputReading>(), InputReading::Analog);
    EXPECT_EQ(p.readFailed[0][2].toUInt(), TERVEX_ADC_DISABLED);
    EXPECT_TRUE(p.switched.isEmpty());
}

struct FailingRead {
    const char *name;
    const char *op;
    InputReading reading;
    uint32_t status;
    const char *text;
};

// A read that returns a status: reported in place of its reading, each tick, with nothing
// logged and the reading left on.
TEST_F(InputPollTest, AFailingReadIsReportedAtEveryTickAndStaysOn) {
    const FailingRead cases[] = {
        {"digital", "DI_ReadAll", InputReading::Digital, 16, "Error 16 from DIReadAll."},
        {"analog", "AI_ReadAll", InputReading::Analog, 19, "Error 19 from AIReadAll."},
    };
    for (const FailingRead &c : cases) {
        SCOPED_TRACE(c.name);
        Poll &p = start(std::string(R"({"cards": [{"faults": [{"op": ")") + c.op +
                            R"(", "status": )" + std::to_string(c.status) + R"(, "times": 2}]}]})",
                        true, true);
        for (int ticks = 0; ticks < 2; ++ticks) {
            p.tick();
        }
        ASSERT_EQ(p.readFailed.size(), 2);
        for (const QVariantList &failure : p.readFailed) {
            EXPECT_EQ(failure[0].toInt(), 0);
            EXPECT_EQ(failure[1].value<InputReading>(), c.reading);
            EXPECT_EQ(failure[2].toUInt(), c.status);
            EXPECT_EQ(failure[3].toString(), QString::fromLatin1(c.text));
        }
        // The other reading is read as usual.
        EXPECT_EQ(p.digitalRead.size() + p.analogRead.size(), 2);
        EXPECT_TRUE(p.poll.isOn(InputReading::Digital));
        EXPECT_TRUE(p.poll.isOn(InputReading::Analog));
        EXPECT_TRUE(p.switched.isEmpty());
        EXPECT_EQ(p.logOf(0), QStringList{});

        p.tick();
        EXPECT_EQ(p.readFailed.size(), 2) << "the third read succeeds";
        EXPECT_EQ(p.digitalRead.size() + p.analogRead.size(), 4);
    }
}

struct RaisingRead {
    const char *name;
    const char *op;
    InputReading reading;
    Ops faultTick; // the tick that raises
    Ops laterTick; // the next one
    std::vector<Step> steps;
    const char *logged;
};

const RaisingRead RaisingReads[] = {
    // The rest of the tick is skipped: no analog read after the digital fault.
    {"digital",
     "DI_ReadAll",
     InputReading::Digital,
     {"DO_ReadbackAll", "DI_ReadAll"},
     {"DO_ReadbackAll", "AI_ReadAll"},
     {{"polling", "converter jammed"}},
     "Fault in DIReadAll: converter jammed. \"Read Digital Inputs\" is switched off; check it to "
     "read again."},
    // The converter goes down with the reading, as a step of its own inside the tick.
    {"analog",
     "AI_ReadAll",
     InputReading::Analog,
     {"DO_ReadbackAll", "DI_ReadAll", "AI_ReadAll", "AI_Disable"},
     {"DO_ReadbackAll", "DI_ReadAll"},
     {{"polling", "converter jammed"}, {"Read Analog Inputs", ""}},
     "Fault in AIReadAll: converter jammed. \"Read Analog Inputs\" is switched off; check it to "
     "read again."},
};

TEST_F(InputPollTest, ARaisingReadIsSwitchedOffAndLoggedBeforeItsFaultGoesOn) {
    for (const RaisingRead &c : RaisingReads) {
        SCOPED_TRACE(c.name);
        Poll &p = start(std::string(R"({"cards": [{"faults": [{"op": ")") + c.op +
                            R"(", "raise": "converter jammed", "times": 1}]}]})",
                        true, true);
        p.tick();
        EXPECT_EQ(ops(), c.faultTick);
        EXPECT_TRUE(recorded::callsOf(c.op).at(0).contains("fault"));
        // The tick ended with the read's fault, the switch-off's own step inside it.
        EXPECT_EQ(p.steps, c.steps);
        EXPECT_EQ(p.logOf(0), QStringList{QString::fromUtf8(c.logged)});
        ASSERT_EQ(p.readFaulted.size(), 1);
        EXPECT_EQ(p.readFaulted[0][0].toInt(), 0);
        EXPECT_EQ(p.readFaulted[0][1].value<InputReading>(), c.reading);
        EXPECT_EQ(p.readFaulted[0][2].toString(), QStringLiteral("converter jammed"));
        ASSERT_EQ(p.switched.size(), 1);
        EXPECT_EQ(p.switched[0][0].value<InputReading>(), c.reading);
        EXPECT_FALSE(p.switched[0][1].toBool());
        EXPECT_FALSE(p.poll.isOn(c.reading));
        EXPECT_EQ(tervex_sim::card(0)->adcEnabled, c.reading == InputReading::Digital);
        EXPECT_TRUE(p.timer()->isActive());

        // The next ticks go without it, until it is switched on again.
        tervex_sim::clearCalls();
        p.tick();
        EXPECT_EQ(ops(), c.laterTick);
        if (c.reading == InputReading::Digital) {
            p.poll.switchDigital(true);
        } else {
            p.poll.switchAnalog(0, true);
        }
        tervex_sim::clearCalls();
        p.tick();
        EXPECT_EQ(ops(), (Ops{"DO_ReadbackAll", "DI_ReadAll", "AI_ReadAll"}));
        EXPECT_EQ(p.logOf(0).size(), 1);
    }
}

// The converter's switch-off faults too: both faults go on, the read's first, and the reading is
// off all the same.
TEST_F(InputPollTest, AFaultOfTheSwitchOffIsReportedAfterTheReadsFault) {
    Poll &p = start(
        R"({"cards": [{"faults": [{"op": "AI_ReadAll", "raise": "converter jammed", "times": 1},
                                    {"op": "AI_Disable", "raise": "converter gone", "times": 1}]}]})",
        false, true);
    p.tick();
    EXPECT_EQ(p.steps, (std::vector<Step>{{"polling", "converter jammed"},
                                          {"Read Analog Inputs", "converter gone"}}));
    EXPECT_EQ(recorded::callsOf("AI_Disable").size(), 1u);
    EXPECT_FALSE(p.poll.isOn(InputReading::Analog));
    EXPECT_EQ(p.logOf(0).size(), 1);
}

// A fault's text is one line in the card's log, however it runs, and cut where it runs long.
TEST_F(InputPollTest, TheLoggedFaultIsOneLineCutToTheShownLength) {
    const std::string longText(300, 'x');
    Poll &p =
        start(R"({"cards": [{"faults": [{"op": "DI_ReadAll", "raise": "line one\n\n  line two\t)" +
                  longText + R"("}]}]})",
              true, false);
    p.tick();
    const QString expected =
        QStringLiteral("Fault in DIReadAll: ") +
        (QStringLiteral("line one line two ") + QString::fromStdString(longText)).left(240) +
        QChar(u'\u2026') +
        QStringLiteral(". \"Read Digital Inputs\" is switched off; check it "
                       "to read again.");
    EXPECT_EQ(p.logOf(0), QStringList{expected});
    EXPECT_EQ(p.readFaulted.value(0).value(2).toString().size(), 241);
}

// Only a reading's own fault switches it off: a fault of the readback ends the tick, the
// readings stay on for the next.
TEST_F(InputPollTest, AReadbackFaultEndsTheTickAndLeavesTheReadingsOn) {
    Poll &p = start(R"({"cards": [{"faults": [{"op": "DO_ReadbackAll", "raise": "readback lost",
                                     "times": 1}]}]})",
                    true, true);
    p.tick();
    EXPECT_EQ(ops(), Ops{"DO_ReadbackAll"});
    EXPECT_EQ(p.steps, (std::vector<Step>{{"polling", "readback lost"}}));
    EXPECT_TRUE(p.poll.isOn(InputReading::Digital));
    EXPECT_TRUE(p.poll.isOn(InputReading::Analog));
    EXPECT_TRUE(p.switched.isEmpty());
    EXPECT_EQ(p.logOf(0), QStringList{});
    tervex_sim::clearCalls();
    p.tick();
    EXPECT_EQ(ops(), (Ops{"DO_ReadbackAll", "DI_ReadAll", "AI_ReadAll"}));
}

struct SwitchCase {
    const char *name;
    const char *scenario;
    QStringList logged; // to card 1
};

// The analog reading powers the converter of the card it is switched on: AI_Enable and
// AI_Disable go only with a change, to the card given. A refusal is logged, and the reading
// is switched as asked.
TEST_F(InputPollTest, SwitchingTheAnalogReadingSwitchesTheConverter) {
    const SwitchCase cases[] = {
        {"sound card", R"({"cards": [{}, {}]})", {}},
        {"refused",
         R"({"cards": [{}, {"faults": [{"op": "AI_Enable", "status": 5},
                                       {"op": "AI_Disable", "status": 7}]}]})",
         {texts::callError(5, "AIEnable"), texts::callError(7, "AIDisable")}},
    };
    for (const SwitchCase &c : cases) {
        SCOPED_TRACE(c.name);
        Poll &p = start(c.scenario, false, false);
        p.poll.switchAnalog(1, true);
        p.poll.switchAnalog(1, true);
        EXPECT_TRUE(p.poll.isOn(InputReading::Analog));
        EXPECT_EQ(tervex_sim::card(1)->adcEnabled, c.logged.isEmpty());
        p.poll.switchAnalog(1, false);
        p.poll.switchAnalog(1, false);
        EXPECT_FALSE(p.poll.isOn(InputReading::Analog));
        EXPECT_FALSE(tervex_sim::card(1)->adcEnabled);
        EXPECT_EQ(ops(), (Ops{"AI_Enable", "AI_Disable"}));
        for (const CallLine &call : recorded::calls()) {
            EXPECT_EQ(call["card"], 1);
        }
        ASSERT_EQ(p.switched.size(), 2);
        EXPECT_EQ(p.switched[0], (QVariantList{QVariant::fromValue(InputReading::Analog), true}));
        EXPECT_EQ(p.switched[1], (QVariantList{QVariant::fromValue(InputReading::Analog), false}));
        EXPECT_EQ(p.logOf(1), c.logged);
        EXPECT_EQ(p.logOf(0), QStringList{});

        // The digital reading has no converter to switch.
        p.poll.switchDigital(true);
        p.poll.switchDigital(true);
        EXPECT_EQ(recorded::calls().size(), 2u);
        EXPECT_EQ(p.switched.size(), 3);
    }
}

// A raising AI_Enable leaves by its fault, the reading switched on: the next reads say why.
TEST_F(InputPollTest, ARaisingConverterSwitchLeavesTheReadingSwitchedAsAsked) {
    Poll &p = start(R"({"cards": [{"faults": [{"op": "AI_Enable", "raise": "no power"}]}]})", false,
                    false);
    EXPECT_THROW(p.poll.switchAnalog(0, true), std::exception);
    EXPECT_TRUE(p.poll.isOn(InputReading::Analog));
    p.tick();
    EXPECT_EQ(ops(), (Ops{"AI_Enable", "DO_ReadbackAll", "AI_ReadAll"}));
    EXPECT_EQ(p.readFailed.size(), 1);
}

} // namespace
