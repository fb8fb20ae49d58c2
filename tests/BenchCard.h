// A card with every item of its state set to a known value, for the channel and panel suites.
#pragma once

#include <gtest/gtest.h>

#include "tervex.h"
#include "tervex_sim.h"

inline constexpr auto kBenchCard = R"({"cards": [
    {"name": "Bench", "inputs": 5, "analog": [36.5, 41.0, 12100, 3310, 720, 900],
     "temperature": 41.5, "fan": false},
    {}]})";

// Card 0 of kBenchCard with a period of 2 s and a reset duration of 1.5 s, an event request
// for a soft restart armed, outputs, PWM channel 2, the speaker and the converter set, and
// the watchdog started at 1 s.
inline void setUpBenchCard() {
    using namespace tervex_sim;
    ASSERT_EQ(loadScenario(kBenchCard), "");
    double reset = 1.5;
    ASSERT_EQ(
        TERVEX_GenericVendorWrite(0, TERVEX_PERIOD_REQUEST, 2000, TERVEX_PERIOD_INDEX, 0, nullptr),
        Ok);
    ASSERT_EQ(WDG_SetResetDuration(0, &reset), Ok);
    ASSERT_EQ(WDG_HandleEvent(0, 2), Ok);
    ASSERT_EQ(DO_WriteAll(0, 0x15), Ok);
    ASSERT_EQ(DO_SetPWM(0, 2, 77, -1), Ok);
    ASSERT_EQ(Speaker_SetFreq(0, 3), Ok);
    ASSERT_EQ(AI_Enable(0), Ok);
    setTime(1.0);
    ASSERT_EQ(WDG_Start(0), Ok);
}
