// Calls that must fail without writing: card numbers outside the table, missing out-arguments.
#include <gmock/gmock.h>

#include <climits>
#include <cstring>

#include "tests/fixtures/CardLibraryFixture.h"
#include "tests/fixtures/SameBits.h"

namespace {

using namespace tervex_sim;

// Every out-argument a call may write, filled with a pattern no call produces.
struct OutArguments {
    // Shared by the three calls that return a 32-bit value: the card's id, the watchdog status and
    // the output readback.
    uint32_t cell;
    // Goes both ways: the caller states the room in name, and the call may replace it.
    int32_t length;
    char name[TERVEX_NAME_BUFFER_SIZE];
    double number;
    uint8_t byte;
    double values[TERVEX_ANALOG_COUNT];
};

OutArguments filled() {
    OutArguments out;
    std::memset(&out, 0xA5, sizeof out);
    // The pattern would read as a negative length, which is refused as a bad argument; 16 leaves
    // the card number as the only ground for refusal.
    out.length = 16;
    return out;
}

// Member by member: the padding between members is not part of what a call may write.
bool untouched(const OutArguments &out) {
    // Built anew by the same function, so the length is compared with 16 and the other members
    // with the pattern.
    const OutArguments fresh = filled();
    return sameBits(out.cell, fresh.cell) && sameBits(out.length, fresh.length) &&
           sameBits(out.name, fresh.name) && sameBits(out.number, fresh.number) &&
           sameBits(out.byte, fresh.byte) && sameBits(out.values, fresh.values);
}

// The name is also the key under which the test looks up the call's trace line, so it must match
// the operation's name there exactly.
struct Operation {
    const char *name;
    // A plain function pointer: the lambdas below can capture nothing and get the card and the
    // out-arguments handed in.
    uint32_t (*call)(int32_t card, OutArguments &out);
};

// Both table tests run through this list, so an operation added here is covered by each. Its other
// arguments have to be valid, or a refusal would not prove that the card number was checked.
const Operation kOperations[] = {
    {"QueryCardID",
     [](int32_t c, OutArguments &o) {
         return QueryCardID(c, &o.cell);
     }},
    {"QueryCardName",
     [](int32_t c, OutArguments &o) {
         return QueryCardName(c, &o.length, o.name);
     }},
    {"WDG_SetResetDuration",
     [](int32_t c, OutArguments &) {
         // The duration is only an input although it goes by pointer, so it stays out of
         // OutArguments. It differs from the 1.0 the cards start with, which makes a stray write
         // visible.
         double duration = 2.0;
         return WDG_SetResetDuration(c, &duration);
     }},
    {"WDG_Start",
     [](int32_t c, OutArguments &) {
         return WDG_Start(c);
     }},
    {"WDG_Pet",
     [](int32_t c, OutArguments &) {
         return WDG_Pet(c);
     }},
    {"WDG_Stop",
     [](int32_t c, OutArguments &) {
         return WDG_Stop(c);
     }},
    {"WDG_ReadStatus",
     [](int32_t c, OutArguments &o) {
         return WDG_ReadStatus(c, &o.cell);
     }},
    {"WDG_ReadTemp",
     [](int32_t c, OutArguments &o) {
         return WDG_ReadTemp(c, &o.number);
     }},
    {"WDG_HandleEvent",
     [](int32_t c, OutArguments &) {
         return WDG_HandleEvent(c, 0);
     }},
    {"WDG_WaitForEvent",
     [](int32_t c, OutArguments &) {
         return WDG_WaitForEvent(c);
     }},
    {"WDG_AbortEventRequest",
     [](int32_t c, OutArguments &) {
         return WDG_AbortEventRequest(c);
     }},
    {"DI_ReadAll",
     [](int32_t c, OutArguments &o) {
         return DI_ReadAll(c, &o.byte);
     }},
    {"DO_WriteAll",
     [](int32_t c, OutArguments &) {
         // Differs from the outputs of both cards, 0x00 and 0x05, so a write that reached either
         // would show.
         return DO_WriteAll(c, 0x1F);
     }},
    {"DO_ReadbackAll",
     [](int32_t c, OutArguments &o) {
         return DO_ReadbackAll(c, &o.cell);
     }},
    {"DO_SetPWM",
     [](int32_t c, OutArguments &) {
         // Channel 0 is the one whose running flag is checked afterwards.
         return DO_SetPWM(c, 0, 10, -1);
     }},
    {"AI_Enable",
     [](int32_t c, OutArguments &) {
         return AI_Enable(c);
     }},
    {"AI_Disable",
     [](int32_t c, OutArguments &) {
         return AI_Disable(c);
     }},
    {"AI_ReadAll",
     [](int32_t c, OutArguments &o) {
         return AI_ReadAll(c, o.values);
     }},
    {"Speaker_SetFreq",
     [](int32_t c, OutArguments &) {
         return Speaker_SetFreq(c, 440);
     }},
    {"TERVEX_GenericVendorWrite",
     [](int32_t c, OutArguments &) {
         // The cards' period is 4000, so a 1000 that got through to one of them would be noticed.
         return TERVEX_GenericVendorWrite(c, TERVEX_PERIOD_REQUEST, 1000, TERVEX_PERIOD_INDEX, 0,
                                          nullptr);
     }},
};

class CardOutsideTable : public CardLibraryTestWithParam<int32_t> {};

// Runs the whole list with one bad number, then looks at the two real cards for any trace of those
// calls.
TEST_P(CardOutsideTable, EveryOperationFailsWritesNothingAndIsTraced) {
    const int32_t number = GetParam();
    // Card 0 starts enabled and card 1 disabled, so a stray AI_Disable shows on the first and a
    // stray AI_Enable on the second. The trace is cleared afterwards, as this call's own line
    // would upset the count below.
    ASSERT_EQ(AI_Enable(0), Ok);
    clearCalls();
    for (const auto &operation : kOperations) {
        SCOPED_TRACE(operation.name);
        // Filled again for each operation, so that a write is blamed on the call that made it.
        OutArguments out = filled();
        EXPECT_EQ(operation.call(number, out), NoSuchCard);
        EXPECT_TRUE(untouched(out));
        const auto lines = recorded::callsOf(operation.name);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]["card"], number);
        EXPECT_EQ(lines[0]["status"], NoSuchCard);
        // The keys under which the trace gives the values a call wrote; a refused call has none to
        // give.
        for (const char *written : {"id", "name", "cell", "byte", "temp", "values"}) {
            EXPECT_FALSE(lines[0].contains(written)) << written;
        }
    }
    // One line for each operation and no others, so no call was traced under a second name.
    EXPECT_EQ(calls().size(), std::size(kOperations));
    EXPECT_FALSE(card(number));
    // No call reached a card in the table through a truncated or wrapped number.
    for (const int32_t inTable : {0, 1}) {
        const auto view = card(inTable);
        // The two cards begin with different outputs, hence the two expected values.
        EXPECT_EQ(view->outputs, inTable == 0 ? 0x00 : 0x05);
        EXPECT_EQ(view->watchdog, WatchdogState::Idle);
        EXPECT_EQ(view->periodMs, 4000u);
        EXPECT_EQ(view->resetDuration, 1.0);
        EXPECT_EQ(view->tone, 0u);
        EXPECT_FALSE(view->pwm[0].running);
        EXPECT_FALSE(view->pendingAction);
        EXPECT_EQ(view->adcEnabled, inTable == 0);
    }
}

// -1 and 2 lie right beside the two valid numbers. INT32_MIN is 0x80000000: cut to its low 16 bits
// it becomes 0 and would reach card 0.
INSTANTIATE_TEST_SUITE_P(Numbers, CardOutsideTable,
                         ::testing::Values(-1, 2, 1002, INT32_MIN, INT32_MAX));

// With no card at all, card 0 is outside the table too.
using EmptyTable = CardLibraryTest;

TEST_F(EmptyTable, CardZeroIsOutsideAnEmptyTable) {
    // Replaces the fixture's two cards, so that even the lowest number has no card behind it.
    ASSERT_EQ(loadScenario(R"({"cards": []})"), "");
    EXPECT_EQ(GetNumCards(), 0);
    for (const auto &operation : kOperations) {
        OutArguments out = filled();
        EXPECT_EQ(operation.call(0, out), NoSuchCard) << operation.name;
        EXPECT_TRUE(untouched(out)) << operation.name;
    }
}

using MissingArgument = CardLibraryTest;

TEST_F(MissingArgument, NullOrNegativeOutArgumentsAreRefused) {
    // With the inputs enabled, the null pointer is the one thing wrong with the AI_ReadAll call
    // below.
    ASSERT_EQ(AI_Enable(0), Ok);
    char name[8];
    std::memset(name, 0xA5, sizeof name);
    int32_t length = -1;
    // The calls run here, in the order listed, while the table is being filled; the loop
    // afterwards only compares their statuses.
    const std::pair<const char *, uint32_t> results[] = {
        {"QueryCardID", QueryCardID(0, nullptr)},
        {"QueryCardName length", QueryCardName(0, nullptr, name)},
        {"QueryCardName buffer", QueryCardName(0, &length, nullptr)},
        {"QueryCardName negative", QueryCardName(0, &length, name)},
        {"WDG_SetResetDuration", WDG_SetResetDuration(0, nullptr)},
        {"WDG_ReadStatus", WDG_ReadStatus(0, nullptr)},
        {"WDG_ReadTemp", WDG_ReadTemp(0, nullptr)},
        {"DI_ReadAll", DI_ReadAll(0, nullptr)},
        {"DO_ReadbackAll", DO_ReadbackAll(0, nullptr)},
        {"AI_ReadAll", AI_ReadAll(0, nullptr)},
    };
    for (const auto &[call, status] : results) {
        EXPECT_EQ(status, BadArgument) << call;
    }
    // A refused call must not correct the caller's length or begin on the name.
    EXPECT_EQ(length, -1);
    EXPECT_EQ(static_cast<unsigned char>(name[0]), 0xA5);
}

} // namespace
