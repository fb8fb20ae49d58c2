// The analog check on virtual cards: the six readings taken on the input poll's first tick, each
// judged against its limits; the converter powered up for it and left as found; a refused or
// raising read fails; stop() before the tick ends the poll and powers the converter down again.
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "check/AnalogCheck.h"
#include "tests/fixtures/IoCheckFixture.h"

namespace {

using nlohmann::json;
using testing::ElementsAre;
using testing::HasSubstr;

using AnalogCheckTest = IoCheckFixture;

// In the order the readings are recorded: internal temperature, humidity, 12 V supply, 3.3 V
// supply, external temperature, light. The failing cases below change one value by its place, so
// 3000.0 in the fourth place is a low 3.3 V supply.
const json kSound = {{"analog", {38.0, 40.0, 12000.0, 3300.0, 710.0, 1200.0}}};

// The converter and reading calls, with their statuses.
std::vector<std::string> converterCalls() {
    // Renders a call as its name, card and status, so "AI_ReadAll 1 6" is a read on card 1
    // answered with status 6. A call that raises has no status to print and ends after the card.
    return sent({"AI_Enable", "AI_Disable", "AI_ReadAll"}, {"card", "status"});
}

TEST_F(AnalogCheckTest, ASoundCardPassesAndTheConverterIsLeftPoweredDown) {
    AnalogCheck check;
    // The sound card sits at index 1 behind an empty one, so a check that ignored its card number
    // and used card 0 would show in the call list.
    runCheck(check, json::array({json::object(), kSound}), 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(record.outcome, Outcome::Pass) << message();
    std::vector<std::string> names;
    for (const Measurement &each : record.measurements) {
        names.push_back(each.name.toStdString() + " " + each.units.toStdString());
    }
    EXPECT_THAT(names, ElementsAre("internal_temperature °C", "humidity %RH", "voltage_12v mV",
                                   "voltage_3v3 mV", "external_temperature mV", "light mV"));
    const Measurement *supply = measurement(QStringLiteral("voltage_12v"));
    ASSERT_NE(supply, nullptr);
    // The limits are 5 % either side of 12000 mV: 12000 - 600 = 11400 and 12000 + 600 = 12600.
    EXPECT_EQ(supply->low, 11400.0);
    EXPECT_EQ(supply->high, 12600.0);
    // The probe finds it down; up for the reading, down again at the end.
    EXPECT_EQ(converterCalls(), (std::vector<std::string>{"AI_ReadAll 1 6", "AI_Enable 1 0",
                                                          "AI_ReadAll 1 0", "AI_Disable 1 0"}));
    EXPECT_EQ(ticks, 1);
}

TEST_F(AnalogCheckTest, AConverterFoundPoweredUpStaysUp) {
    ASSERT_EQ(tervex_sim::loadScenario(json{{"cards", {kSound}}}.dump()), "");
    // The power-up has to fall between loading the cards and starting the check, so this test
    // starts the check by hand. The log is cleared afterwards, which keeps this call out of the
    // expected list.
    ASSERT_EQ(AI_Enable(0), 0u);
    AnalogCheck check;
    tervex_sim::clearCalls();
    QObject::connect(&check, &Check::finished, [this] { ++finished; });
    check.start(0, {}, record);
    deliverTicks(check);
    EXPECT_EQ(record.outcome, Outcome::Pass) << message();
    // The first read, the probe, succeeds with status 0, which tells the check that the converter
    // was already up. AI_Enable is still sent before the reading, but no AI_Disable follows at the
    // end.
    EXPECT_EQ(converterCalls(),
              (std::vector<std::string>{"AI_ReadAll 0 0", "AI_Enable 0 0", "AI_ReadAll 0 0"}));
}

struct AnalogCase {
    const char *name;
    json card;
    const char *message; // in caseMessage
    std::vector<std::string> calls;
};

TEST_F(AnalogCheckTest, AReadingOutOfItsLimitsOrAFailedReadFails) {
    // Adds faults to a card whose values are all within limits, so a failure can only come from
    // the read itself. With "after" at 1 the fault lets the probe's AI_ReadAll through and strikes
    // the second one, the actual reading.
    const auto reading = [](json faults) {
        json card = kSound;
        card["faults"] = std::move(faults);
        return card;
    };
    // The 3.3 V limits are again 5 % wide: 3300 - 165 = 3135 and 3300 + 165 = 3465, so 3000 is too
    // low. Whatever the failure, the call list still ends in AI_Disable, because the probe found
    // the converter down.
    const std::vector<AnalogCase> cases{
        {"a low 3.3 V supply",
         {{"analog", {38.0, 40.0, 12000.0, 3000.0, 710.0, 1200.0}}},
         "voltage_3v3 3000.000 mV not within 3135.000 mV .. 3465.000 mV",
         {"AI_ReadAll 0 6", "AI_Enable 0 0", "AI_ReadAll 0 0", "AI_Disable 0 0"}},
        {"a humid card",
         {{"analog", {38.0, 101.0, 12000.0, 3300.0, 710.0, 1200.0}}},
         "humidity 101.000 %RH not within 0.000 %RH .. 100.000 %RH",
         {"AI_ReadAll 0 6", "AI_Enable 0 0", "AI_ReadAll 0 0", "AI_Disable 0 0"}},
        {"a refused read",
         reading({{{"op", "AI_ReadAll"}, {"status", 22}, {"after", 1}}}),
         "AI_ReadAll refused: Error 22 from AIReadAll. (",
         {"AI_ReadAll 0 6", "AI_Enable 0 0", "AI_ReadAll 0 22", "AI_Disable 0 0"}},
        {"a read that raises",
         reading({{{"op", "AI_ReadAll"}, {"raise", "bus error"}, {"after", 1}}}),
         "raised: ",
         {"AI_ReadAll 0 6", "AI_Enable 0 0", "AI_ReadAll 0", "AI_Disable 0 0"}},
    };
    for (const AnalogCase &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture object, and each expects exactly one finish and its own
        // message, so the state must start anew here.
        freshCase();
        AnalogCheck check;
        runCheck(check, json::array({c.card}), 0);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(record.outcome, Outcome::Fail);
        EXPECT_THAT(message(), HasSubstr(c.message));
        EXPECT_EQ(converterCalls(), c.calls);
    }
}

TEST_F(AnalogCheckTest, StopBeforeTheTickEndsThePollAndPowersTheConverterDown) {
    AnalogCheck check;
    // Unlike runCheck, this must leave the tick undelivered, so that stop() meets a poll still
    // waiting. The timer is then looked up by its object name, which the check has to keep.
    startCheck(check, json::array({kSound}), 0);
    auto *const timer = check.findChild<QTimer *>(QStringLiteral("PollTime"));
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(timer->isActive());
    check.stop();
    EXPECT_FALSE(timer->isActive());
    // stop() ends the check without announcing it: no finished signal is emitted. The call list
    // holds only the probe's read, so no reading was taken between the power-up and the
    // power-down.
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(converterCalls(),
              (std::vector<std::string>{"AI_ReadAll 0 6", "AI_Enable 0 0", "AI_Disable 0 0"}));
}

} // namespace

// A converter found powered up that a fault of the reading powered down, and whose power-up the
// end cannot make: the check's end says so, and why.
TEST_F(AnalogCheckTest, APowerUpTheEndCannotMakeIsItsUnsafeEnd) {
    // The "after" counts pick the call that fails. The read fault passes the probe and strikes the
    // reading. The AI_Enable fault passes two calls, the test's own power-up and the check's, and
    // strikes the third, with which the end tries to put the converter back up.
    const std::vector<UnsafeEndCase> cases{
        {"the power-up refused",
         json::array({{{"op", "AI_ReadAll"}, {"raise", "bus error"}, {"after", 1}},
                      {{"op", "AI_Enable"}, {"status", 16}, {"after", 2}}}),
         "raised: bus error",
         "the converter was not put back powered up: AI_Enable refused: Error 16 from AIEnable. "
         "(not a status the card library documents)"},
        {"the power-up raises",
         json::array({{{"op", "AI_ReadAll"}, {"raise", "bus error"}, {"after", 1}},
                      {{"op", "AI_Enable"}, {"raise", "adc lost"}, {"after", 2}}}),
         "raised: bus error; the safe end raised: adc lost",
         "the converter was not put back powered up: raised: adc lost"},
    };
    for (const UnsafeEndCase &c : cases) {
        SCOPED_TRACE(c.name);
        freshCase();
        json card = kSound;
        card["faults"] = c.faults;
        ASSERT_EQ(tervex_sim::loadScenario(json{{"cards", {card}}}.dump()), "");
        // This call is the first of the two power-ups the fault lets through, and it makes the
        // probe find the converter up. Without it the end would have no power-up to restore.
        ASSERT_EQ(AI_Enable(0), 0u);
        AnalogCheck check;
        QObject::connect(&check, &Check::finished, [this] { ++finished; });
        check.start(0, {}, record);
        deliverTicks(check);
        expectUnsafeEnd(check, c);
    }
}
