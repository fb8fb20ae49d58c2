// The status check on virtual cards: the health bits a sound card sets pass; a stopped fan, a
// supply out of range or a read that is refused or raises fails, naming the bit or the call; a
// bit the profile leaves unchecked is measured and passes.
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "check/StatusCheck.h"
#include "tests/fixtures/IoCheckFixture.h"

namespace {

using nlohmann::json;

using StatusCheckTest = IoCheckFixture;

Profile withoutFan() {
    Profile profile;
    profile.status.fanGood = false;
    return profile;
}

TEST_F(StatusCheckTest, TheHealthBitsAreJudgedOrTheRefusalIsNamed) {
    const std::vector<CardCase> cases{
        {"a sound card", json::object(), {}, Outcome::Pass, ""},
        {"a stopped fan", {{"fan", false}}, {}, Outcome::Fail, "fan_good 0 not within 1 .. 1"},
        {"a stopped fan the profile does not check",
         {{"fan", false}},
         withoutFan(),
         Outcome::Pass,
         ""},
        {"a hot card",
         {{"temperature", 75.0}},
         {},
         Outcome::Fail,
         "temperature_good 0 not within 1 .. 1"},
        {"an undervoltage",
         {{"supply_12v", 10000.0}},
         {},
         Outcome::Fail,
         "no_undervoltage 0 not within 1 .. 1"},
        {"an overvoltage",
         {{"supply_12v", 14000.0}},
         {},
         Outcome::Fail,
         "no_overvoltage 0 not within 1 .. 1"},
        {"a refused read",
         {{"faults", {{{"op", "WDG_ReadStatus"}, {"status", 22}}}}},
         {},
         Outcome::Fail,
         "WDG_ReadStatus refused: Error 22 from WDGReadStatus. ("},
        {"a busy card",
         {{"faults", {{{"op", "WDG_ReadStatus"}, {"status", 1016}}}}},
         {},
         Outcome::Skip,
         "WDG_ReadStatus refused: Error 1016 from WDGReadStatus. (EBUSY"},
        {"a read that raises",
         {{"faults", {{{"op", "WDG_ReadStatus"}, {"raise", "bus error"}}}}},
         {},
         Outcome::Fail,
         "raised: "},
    };
    for (const CardCase &c : cases) {
        SCOPED_TRACE(c.name);
        freshCase();
        StatusCheck check;
        expectCase(check, c);
        if (c.outcome == Outcome::Pass) {
            EXPECT_EQ(record.measurements.size(), 4u);
        }
        // The read went to the card under test alone.
        EXPECT_EQ(sent({"WDG_ReadStatus"}, {"card"}), std::vector<std::string>{"WDG_ReadStatus 1"});
    }
}

TEST_F(StatusCheckTest, ABitLeftUncheckedIsStillMeasured) {
    StatusCheck check;
    runCheck(check, json::array({{{"fan", false}}}), 0, withoutFan());
    ASSERT_EQ(record.outcome, Outcome::Pass) << message();
    const Measurement *fan = measurement(QStringLiteral("fan_good"));
    ASSERT_NE(fan, nullptr);
    EXPECT_EQ(fan->value, 0.0);
    EXPECT_FALSE(fan->low);
    EXPECT_FALSE(fan->high);
    const Measurement *supply = measurement(QStringLiteral("no_undervoltage"));
    ASSERT_NE(supply, nullptr);
    EXPECT_EQ(supply->value, 1.0);
    EXPECT_EQ(supply->low, 1.0);
}

} // namespace
