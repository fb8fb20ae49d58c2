// Everything test cases of one process share, put back to its start before each case: the
// virtual cards, the clock, the trace, the recorded calls, chaos, the scenario read from the
// environment, the fault report and the locales.
#pragma once

#include <gtest/gtest.h>

void resetSharedState();

// The base of every fixture: a case starts as if its process were fresh.
class SharedStateTest : public ::testing::Test {
protected:
    void SetUp() override { resetSharedState(); }
};
