// Set-up of the card library suites: every case starts from the shared reset (the two default
// virtual cards, the manual clock at zero, no trace file, an empty record of calls, no chaos).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tervex_sim.h"
#include "tests/RecordedCalls.h"
#include "tests/SharedState.h"

using CardLibraryTest = SharedStateTest;

template <class Param>
class CardLibraryTestWithParam : public CardLibraryTest,
                                 public ::testing::WithParamInterface<Param> {};

inline uint32_t statusByte(int32_t card) {
    uint32_t status = 0;
    EXPECT_EQ(WDG_ReadStatus(card, &status), tervex_sim::Ok);
    return status;
}
