// Everything test cases of one process share, put back to its start before each case: the card
// library's state (LibraryState.h) and the fault report.
#pragma once

#include <gtest/gtest.h>

void resetSharedState();

// The base of every window fixture: a case starts as if its process were fresh.
class SharedStateTest : public ::testing::Test {
protected:
    void SetUp() override { resetSharedState(); }
};
