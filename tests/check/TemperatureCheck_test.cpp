// The temperature check on virtual cards: the card's temperature within its range passes; one
// outside it, a read that writes nothing (the preset -1.0 left), a refused or raising read fails,
// naming the value and its limits or the call. A reading that is no number is never a pass.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "check/ReadingCheck.h"
#include "check/TemperatureCheck.h"
#include "tests/fixtures/IoCheckFixture.h"

namespace {

using nlohmann::json;

using TemperatureCheckTest = IoCheckFixture;

// The same range as the default profile's 0 to 70 °C but with the upper limit raised to 80, so one
// reading of 72.5 fails under the default and passes here.
Profile hotCabinet() {
    Profile profile;
    profile.temperature.card = {0.0, 80.0};
    return profile;
}

TEST_F(TemperatureCheckTest, TheTemperatureIsJudgedAgainstItsRange) {
    // An empty third entry means the default profile. The row whose read answers status 0 without
    // writing a value shows why the preset is -1.0: it lies below the lower limit of 0, so a
    // reading that never arrived fails as out of range.
    const std::vector<CardCase> cases{
        {"within", {{"temperature", 41.0}}, {}, Outcome::Pass, ""},
        {"above",
         {{"temperature", 72.5}},
         {},
         Outcome::Fail,
         "card_temperature 72.500 °C not within 0.000 °C .. 70.000 °C"},
        {"above, in a profile that allows it",
         {{"temperature", 72.5}},
         hotCabinet(),
         Outcome::Pass,
         ""},
        {"below",
         {{"temperature", -10.0}},
         {},
         Outcome::Fail,
         "card_temperature -10.000 °C not within 0.000 °C .. 70.000 °C"},
        {"a read that writes nothing",
         {{"faults", {{{"op", "WDG_ReadTemp"}, {"status", 0}}}}},
         {},
         Outcome::Fail,
         "card_temperature -1.000 °C not within 0.000 °C .. 70.000 °C"},
        {"a refused read",
         {{"faults", {{{"op", "WDG_ReadTemp"}, {"status", 95}}}}},
         {},
         Outcome::Fail,
         "WDG_ReadTemp refused: Error 95 from WDGReadTemp. ("},
        {"a card this user may not open",
         {{"faults", {{{"op", "WDG_ReadTemp"}, {"status", 1013}}}}},
         {},
         Outcome::Skip,
         "WDG_ReadTemp refused: Error 1013 from WDGReadTemp. (EACCES"},
        {"a read that raises",
         {{"faults", {{{"op", "WDG_ReadTemp"}, {"raise", "bus error"}}}}},
         {},
         Outcome::Fail,
         "raised: "},
    };
    for (const CardCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture object, and the exact match on sent() below leaves no room
        // for a read made by an earlier row.
        freshCase();
        TemperatureCheck check;
        expectCase(check, c);
        // Both passing rows set "temperature"; the fault rows do not, and the const operator[] of
        // nlohmann::json must not be given a missing key. A new passing row has to set it too.
        if (c.outcome == Outcome::Pass) {
            const Measurement *temperature = measurement(QStringLiteral("card_temperature"));
            ASSERT_NE(temperature, nullptr);
            // Exact equality is fine here because 41.0 and 72.5 have exact binary forms; a value
            // such as 41.3 could differ if it went through a float on the way.
            EXPECT_EQ(temperature->value, c.card["temperature"].get<double>());
            EXPECT_EQ(temperature->units, QStringLiteral("°C"));
        }
        // Exactly one read, to card 1, is expected in the refused and raising rows as well, so a
        // retry would fail this.
        EXPECT_EQ(sent({"WDG_ReadTemp"}, {"card"}), std::vector<std::string>{"WDG_ReadTemp 1"});
    }
}

TEST(JudgedReading, AReadingThatIsNoNumberIsNotAvailableNeverAPass) {
    const Range range{0.0, 70.0};
    // NaN compares false with both limits, so a plain "below low or above high" test would let it
    // pass. Infinity has to be reported as not available too, not as a value above 70.
    for (const double value :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const JudgedReading reading =
            judgedReading(QStringLiteral("card_temperature"), value, QStringLiteral("°C"), range);
        EXPECT_FALSE(reading.measurement);
        EXPECT_EQ(reading.problem, QStringLiteral("card_temperature not available"));
        // One limit is enough to make a missing reading a failure.
        const JudgedReading below = judgedReading(QStringLiteral("light"), value,
                                                  QStringLiteral("mV"), Range{std::nullopt, 10.0});
        EXPECT_EQ(below.problem, QStringLiteral("light not available"));
        // With no limit the profile says the card lacks the sensor: noted, not failed.
        const JudgedReading lacked =
            judgedReading(QStringLiteral("light"), value, QStringLiteral("mV"), Range{});
        EXPECT_FALSE(lacked.measurement);
        EXPECT_EQ(lacked.problem, QString());
        EXPECT_EQ(lacked.note, QStringLiteral("light not available; no limit is set"));
    }
    // A finite value without limits still gives a measurement, and passes even when negative.
    const JudgedReading open =
        judgedReading(QStringLiteral("light"), -3.0, QStringLiteral("mV"), {});
    ASSERT_TRUE(open.measurement);
    EXPECT_EQ(open.measurement->outcome, Outcome::Pass);
    // Limits are inclusive: 70.0 against 0 to 70 passes.
    const JudgedReading edge =
        judgedReading(QStringLiteral("t"), 70.0, QStringLiteral("°C"), range);
    ASSERT_TRUE(edge.measurement);
    EXPECT_EQ(edge.measurement->outcome, Outcome::Pass);
}

} // namespace
