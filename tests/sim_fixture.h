// Shared set-up of the virtual card suites: every case starts from the two default cards,
// the manual clock at zero, no trace file and an empty record of calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tervex_sim.h"

inline void resetSimulation() {
    tervex_sim::loadDefaultCards();
    tervex_sim::useManualClock(0);
    tervex_sim::setTracePath("");
    tervex_sim::recordCalls(true);
    tervex_sim::clearCalls();
}

class SimTest : public ::testing::Test {
protected:
    void SetUp() override { resetSimulation(); }
};

template <class Param>
class SimTestWithParam : public SimTest, public ::testing::WithParamInterface<Param> {};

// The recorded lines as their JSON text, in order.
inline std::vector<std::string> recordedText(const std::vector<nlohmann::ordered_json> &lines) {
    std::vector<std::string> text;
    text.reserve(lines.size());
    for (const auto &line : lines) {
        text.push_back(line.dump());
    }
    return text;
}

inline uint32_t statusByte(int32_t card) {
    uint32_t status = 0;
    EXPECT_EQ(WDG_ReadStatus(card, &status), tervex_sim::Ok);
    return status;
}
