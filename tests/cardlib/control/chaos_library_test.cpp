// The hostile library of setChaos: replays from its seed, writes what it promises and never
// past the caller's buffers.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include <QByteArray>
#include <QString>

#include "tests/fixtures/CardLibraryFixture.h"

namespace {

using namespace tervex_sim;

// Switches on the library's chaos through setChaos and checks what the calls then do to their
// caller. callRound turns one pass of calls into bytes and chaosRun joins 300 such passes, so that
// whole runs can be compared for the seed test. The other tests set one of the four rates to 1 and
// the rest to 0, which sends their calls down a single path. The setting outlives the calls that
// use it, so it has to be ended after each test.
class Chaos : public CardLibraryTest {
protected:
    // GoogleTest runs this even when an ASSERT has left the test early, so no chaos leaks into the
    // next one.
    void TearDown() override { clearChaos(); }
};

// One pass over the operations with out-arguments, written down as text: statuses, the
// bytes written and the faults raised.
std::string callRound(int32_t card) {
    std::string seen;
    // The size is passed along because the bytes may contain zeros, at which a C string would end.
    const auto note = [&](const void *data, std::size_t size) {
        seen.append(static_cast<const char *>(data), size);
    };
    // A Fault leaves no status, so its text goes into the record instead; an exception of another
    // type passes through and fails the test.
    const auto guarded = [&](auto call) {
        try {
            const uint32_t status = call();
            note(&status, sizeof status);
        } catch (const Fault &fault) {
            seen += fault.what();
        }
    };
    // The arguments start at fixed values and are noted after the calls, so one that no call wrote
    // gives the same bytes in both runs.
    uint32_t cell = 0;
    double number = 0;
    double values[TERVEX_ANALOG_COUNT] = {};
    uint8_t byte = 0;
    char name[TERVEX_NAME_BUFFER_SIZE] = {};
    int32_t length = TERVEX_NAME_BUFFER_SIZE;
    guarded([&] { return QueryCardID(card, &cell); });
    guarded([&] { return QueryCardName(card, &length, name); });
    guarded([&] { return WDG_ReadStatus(card, &cell); });
    guarded([&] { return WDG_ReadTemp(card, &number); });
    guarded([&] { return DI_ReadAll(card, &byte); });
    guarded([&] { return AI_ReadAll(card, values); });
    guarded([&] { return WDG_Pet(card); });
    guarded([&] { return static_cast<uint32_t>(GetNumCards()); });
    note(&cell, sizeof cell);
    note(&number, sizeof number);
    note(values, sizeof values);
    note(&byte, sizeof byte);
    note(name, sizeof name);
    note(&length, sizeof length);
    return seen;
}

std::string chaosRun(uint64_t seed) {
    setChaos(seed, {.fault = 0.1, .hostile = 0.3, .status = 0.3, .count = 0.3});
    std::string seen;
    for (int round = 0; round < 300; ++round) {
        // The remainder runs through 0, 1 and 2; the table holds two cards, so every third round
        // asks for one outside it.
        seen += callRound(round % 3);
    }
    return seen;
}

TEST_F(Chaos, TheSameSeedGivesTheSameCallsAnotherSeedOthers) {
    const std::string first = chaosRun(7);
    // The second run must begin from the same card state as the first, or its bytes could differ
    // although the seed is equal.
    resetSharedState();
    EXPECT_EQ(chaosRun(7), first);
    resetSharedState();
    EXPECT_NE(chaosRun(8), first);
}

TEST_F(Chaos, NameBytesStayWithinTheBufferTheCallerDeclared) {
    setChaos(3, {.fault = 0, .hostile = 1, .status = 0, .count = 0});
    // The upper half belongs to the test alone, so a write that runs past the library's buffer
    // size lands where it can be seen.
    constexpr std::size_t kGuarded = std::size_t{2} * TERVEX_NAME_BUFFER_SIZE;
    std::set<int32_t> reported;
    for (const int32_t declared : {-5, 0, 1, 17, TERVEX_NAME_BUFFER_SIZE, 300}) {
        SCOPED_TRACE(declared);
        // The number of bytes a call may touch: -5 gives 0, 17 gives 17, and 300 is cut to the
        // buffer size.
        const auto written =
            static_cast<std::size_t>(std::clamp<int32_t>(declared, 0, TERVEX_NAME_BUFFER_SIZE));
        for (int call = 0; call < 200; ++call) {
            char name[kGuarded];
            std::memset(name, 0xA5, sizeof name);
            // The call overwrites the length, so each call needs the declared value anew.
            int32_t length = declared;
            QueryCardName(0, &length, name);
            reported.insert(length);
            for (std::size_t at = written; at < kGuarded; ++at) {
                ASSERT_EQ(static_cast<unsigned char>(name[at]), 0xA5) << "byte " << at;
            }
        }
    }
    // The lengths lie in every way the program must survive.
    for (const int32_t hostile : {-5, 0, 255, 256, 257, 100000}) {
        // Each length must have come up at least once in the 6 x 200 calls, whatever was declared.
        EXPECT_TRUE(reported.count(hostile)) << hostile;
    }
}

TEST_F(Chaos, HostileWritesCoverTheAwkwardNumbersAndAllCellBits) {
    setChaos(5, {.fault = 0, .hostile = 1, .status = 0, .count = 0});
    bool nan = false;
    bool infinity = false;
    bool negativeInfinity = false;
    bool huge = false;
    bool negativeZero = false;
    bool subnormal = false;
    bool highCellBits = false;
    bool textBroken = false;
    std::set<uint32_t> statuses;
    for (int call = 0; call < 2000; ++call) {
        double values[TERVEX_ANALOG_COUNT];
        statuses.insert(AI_ReadAll(0, values));
        for (const double value : values) {
            nan = nan || std::isnan(value);
            infinity = infinity || value == std::numeric_limits<double>::infinity();
            negativeInfinity =
                negativeInfinity || value == -std::numeric_limits<double>::infinity();
            huge = huge || value == 1e308;
            // -0.0 compares equal to 0, so the sign bit has to tell them apart.
            negativeZero = negativeZero || (value == 0 && std::signbit(value));
            subnormal = subnormal || std::fpclassify(value) == FP_SUBNORMAL;
        }
        uint32_t cell = 0;
        WDG_ReadStatus(0, &cell);
        // The mask drops the low 8 bits: 0x100 counts here, 0xFF does not.
        highCellBits = highCellBits || (cell & 0xFFFFFF00u) != 0;
        char name[TERVEX_NAME_BUFFER_SIZE];
        int32_t length = TERVEX_NAME_BUFFER_SIZE;
        QueryCardName(0, &length, name);
        // The whole buffer is taken, since the returned length may be hostile too.
        const QByteArray bytes(name, sizeof name);
        // Decoding puts U+FFFD in place of an invalid byte, so 0xFF comes back as EF BF BD and the
        // texts differ.
        textBroken = textBroken || QString::fromUtf8(bytes).toUtf8() != bytes;
    }
    EXPECT_TRUE(nan && infinity && negativeInfinity && huge && negativeZero && subnormal);
    EXPECT_TRUE(highCellBits);
    EXPECT_TRUE(textBroken) << "names carry bytes that are not UTF-8";
    EXPECT_THAT(statuses, ::testing::IsSupersetOf({0u, 1u, 0xFFFFFFFFu}));
    // Three calls in each pass, each counted once, make 6000.
    EXPECT_EQ(chaosCounts().hostile, 3u * 2000u);
}

TEST_F(Chaos, RandomStatusesWriteNothing) {
    setChaos(11, {.fault = 0, .hostile = 0, .status = 1, .count = 0});
    std::set<uint32_t> statuses;
    for (int call = 0; call < 500; ++call) {
        uint32_t cell = 0xA5A5A5A5u;
        statuses.insert(DO_ReadbackAll(1, &cell));
        ASSERT_EQ(cell, 0xA5A5A5A5u);
    }
    EXPECT_GT(statuses.size(), 3u);
    EXPECT_TRUE(statuses.count(0)) << "success without a write is among them";
}

TEST_F(Chaos, CardCountsAreHostileButBounded) {
    setChaos(13, {.fault = 0, .hostile = 0, .status = 0, .count = 1});
    bool negative = false;
    bool none = false;
    bool pastTheTable = false;
    for (int call = 0; call < 1000; ++call) {
        const int32_t count = GetNumCards();
        ASSERT_LE(count, 300);
        negative = negative || count < 0;
        none = none || count == 0;
        // A program that believes a count of 3 would go on to ask for card 2, which the table does
        // not have.
        pastTheTable = pastTheTable || count > 2;
    }
    EXPECT_TRUE(negative && none && pastTheTable);
}

TEST_F(Chaos, FaultsAreRaisedTracedAndCountedUntilChaosEnds) {
    setChaos(17, {.fault = 1, .hostile = 0, .status = 0, .count = 0});
    uint32_t cell = 0;
    EXPECT_THROW(WDG_ReadStatus(0, &cell), Fault);
    EXPECT_THROW(DO_WriteAll(5, 0), std::exception) << "outside the table too";
    EXPECT_THROW(GetNumCards(), Fault);
    EXPECT_EQ(chaosCounts().faults, 3u);
    // The call threw before it could return a status, yet it must have left its one line in the
    // trace.
    const auto lines = recorded::callsOf("WDG_ReadStatus");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["chaos"], "fault");
    EXPECT_TRUE(lines[0].contains("fault"));

    clearChaos();
    EXPECT_EQ(WDG_ReadStatus(0, &cell), Ok);
    EXPECT_EQ(cell, statusByte(0));
    EXPECT_EQ(GetNumCards(), 2);
    // The two calls just made are not counted, and the earlier counts are gone.
    EXPECT_EQ(chaosCounts().calls, 0u);
}

} // namespace
