// Scenario keys for what a card senses: the fan and each of the six readings on its own, fixed
// like "analog" fixes all six while the others drift.
#include <gmock/gmock.h>

#include "tests/fixtures/CardLibraryFixture.h"
#include "tests/fixtures/StatusMasks.h"

namespace {

using namespace tervex_sim;

using SensorKeys = CardLibraryTest;

using status_masks::kFanGood;
using status_masks::kNoOvervoltage;

// Three cards share one scenario, so index 0 has the key false, index 1 true and index 2 leaves it
// out; the last one pins down the default.
TEST_F(SensorKeys, FanFalseClearsFanGoodAndTrueKeepsIt) {
    ASSERT_EQ(loadScenario(R"({"cards": [{"fan": false}, {"fan": true}, {}]})"), "");
    EXPECT_EQ(statusByte(0) & kFanGood, 0u);
    EXPECT_EQ(statusByte(1) & kFanGood, kFanGood);
    EXPECT_EQ(statusByte(2) & kFanGood, kFanGood) << "a card that sets nothing has a good fan";
    EXPECT_FALSE(card(0)->fanGood);
}

TEST_F(SensorKeys, EachReadingIsFixedOnItsOwnAndTheOthersDrift) {
    ASSERT_EQ(loadScenario(R"({"cards": [{"internal_temperature": 30.5, "humidity": 61,
        "supply_12v": 13500, "supply_3v3": 3250.5, "external": 700, "light": 15}, {"light": 15}]})"),
              "");
    ASSERT_EQ(AI_Enable(0), Ok);
    ASSERT_EQ(AI_Enable(1), Ok);
    double fixed[TERVEX_ANALOG_COUNT] = {};
    // Row 0 holds card 1's readings at 10 s and row 1 those at 200 s, so the two moments can be
    // compared after the loop.
    double partly[2][TERVEX_ANALOG_COUNT] = {};
    for (const double time : {10.0, 200.0}) {
        setTime(time);
        ASSERT_EQ(AI_ReadAll(0, fixed), Ok);
        EXPECT_THAT(fixed, ::testing::ElementsAre(30.5, 61.0, 13500.0, 3250.5, 700.0, 15.0));
        ASSERT_EQ(AI_ReadAll(1, partly[time == 10.0 ? 0 : 1]), Ok);
    }
    EXPECT_EQ(partly[0][5], 15.0);
    EXPECT_EQ(partly[1][5], 15.0);
    // Index 5 is the light reading, which card 1 fixes at 15, so the drift check stops before it.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NE(partly[0][i], partly[1][i]) << "reading " << i << " drifts";
    }
    double temperature = 0;
    ASSERT_EQ(WDG_ReadTemp(0, &temperature), Ok);
    EXPECT_EQ(temperature, 30.5) << "the internal reading is the card's temperature";
    // The bit is set while there is no overvoltage, so the fixed 13500 on the 12 V supply has to
    // clear it.
    EXPECT_EQ(statusByte(0) & kNoOvervoltage, 0u);
}

} // namespace
