// LED colours in the trace: a line of their own for each colour the card shows, at the moment
// it began, also when one evaluation passes several of them.
#include <gmock/gmock.h>

#include "tests/fixtures/CardLibraryFixture.h"

namespace {

using namespace tervex_sim;
using ::testing::ElementsAre;

using LedTrace = CardLibraryTest;

TEST_F(LedTrace, TimingTestFlashesCyanOnEachPetThenAmberAndRed) {
    ASSERT_EQ(WDG_Start(0), Ok);
    for (int second = 1; second <= 2; ++second) {
        setTime(second);
        ASSERT_EQ(WDG_Pet(0), Ok);
    }
    setTime(10.0);
    GetNumCards();
    ASSERT_EQ(WDG_Stop(0), Ok);
    EXPECT_THAT((callsOf("led")),
                ElementsAre(R"({"t":1.0,"event":"led","card":0,"colour":"cyan"})",
                            R"({"t":1.1,"event":"led","card":0,"colour":"green"})",
                            R"({"t":2.0,"event":"led","card":0,"colour":"cyan"})",
                            R"({"t":2.1,"event":"led","card":0,"colour":"green"})",
                            R"({"t":5.0,"event":"led","card":0,"colour":"amber"})",
                            R"({"t":6.0,"event":"led","card":0,"colour":"red"})",
                            R"({"t":10.0,"event":"led","card":0,"colour":"green"})"));
}

// The colour a call brings follows that call's line; colours that time brings come before the
// call that found them, in order.
TEST_F(LedTrace, LinesStandBetweenTheCallsInOrder) {
    ASSERT_EQ(WDG_Start(0), Ok);
    setTime(2.95);
    ASSERT_EQ(WDG_Pet(0), Ok);
    setTime(8.0);
    uint32_t status = 0;
    ASSERT_EQ(WDG_ReadStatus(1, &status), Ok);
    ASSERT_EQ(WDG_ReadStatus(0, &status), Ok);
    EXPECT_THAT(calls(),
                ElementsAre(R"({"t":0.0,"op":"WDG_Start","card":0,"status":0})",
                            R"({"t":2.95,"op":"WDG_Pet","card":0,"status":0})",
                            R"({"t":2.95,"event":"led","card":0,"colour":"cyan"})",
                            R"({"t":8.0,"op":"WDG_ReadStatus","card":1,"cell":114,"status":0})",
                            R"({"t":3.05,"event":"led","card":0,"colour":"green"})",
                            R"({"t":5.95,"event":"growl","card":0})",
                            R"({"t":5.95,"event":"led","card":0,"colour":"amber"})",
                            R"({"t":6.95,"event":"bark","card":0})",
                            R"({"t":6.95,"event":"led","card":0,"colour":"red"})",
                            R"({"t":8.0,"op":"WDG_ReadStatus","card":0,"cell":242,"status":0})"));
}

TEST_F(LedTrace, PetWhileGrowlingTurnsAmberToCyan) {
    ASSERT_EQ(WDG_Start(0), Ok);
    setTime(3.5);
    ASSERT_EQ(WDG_Pet(0), Ok);
    EXPECT_THAT((callsOf("led")),
                ElementsAre(R"({"t":3.0,"event":"led","card":0,"colour":"amber"})",
                            R"({"t":3.5,"event":"led","card":0,"colour":"cyan"})"));
}

} // namespace
