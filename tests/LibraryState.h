// What the test cases of one process share with the card library, put back to its start before
// each case: the virtual cards, the clock, the trace, the recorded calls, chaos, the scenario
// read from the environment, and the locales.
#pragma once

#include <gtest/gtest.h>

void resetLibraryState();

// The base of the procedures' fixtures: a case starts as if its process were fresh.
class LibraryStateTest : public ::testing::Test {
protected:
    void SetUp() override { resetLibraryState(); }
};
