// The card library's core linked alone, with kinds of card of the test's own: the table, the card
// number rule, the fault rules, the out-argument rule and the answer to an operation a kind does
// not write hold for any kind, and the core needs nothing of the virtual card, the Linux card, the
// card file or the live channel to link.
#include <any>
#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "library.h"
#include "ops.h"
#include "tervex.h"
#include "tervex_extras.h"

namespace {

using tervex::Card;
using tervex::CardDescription;

// A kind that answers from a few values and counts the calls that reach it.
struct TallyConfig {
    uint32_t id = 0;
    uint32_t petStatus = TERVEX_OK;
};

int petsReached = 0;

class TallyCard final : public Card {
public:
    explicit TallyCard(TallyConfig config) : config_(config) {}
    const char *kind() const override { return "tally"; }
    uint32_t queryId(double /*now*/, uint32_t &id) override {
        id = config_.id;
        return TERVEX_OK;
    }
    uint32_t start(double /*now*/) override { return TERVEX_OK; }
    uint32_t pet(double /*now*/) override {
        ++petsReached;
        return config_.petStatus;
    }
    uint32_t stop(double /*now*/) override { return TERVEX_OK; }
    uint32_t readStatus(double /*now*/, uint32_t & /*status*/) override {
        return TERVEX_KERNEL_ERROR(5);
    }
    uint32_t readTemperature(double /*now*/, double &celsius) override {
        celsius = 21.5;
        return TERVEX_OK;
    }

private:
    TallyConfig config_;
};

std::unique_ptr<Card> makeTally(const std::any &config, int32_t /*index*/) {
    return std::make_unique<TallyCard>(std::any_cast<const TallyConfig &>(config));
}

CardDescription tally(TallyConfig config, std::vector<tervex::FaultRule> faults = {}) {
    return {config, &makeTally, std::move(faults)};
}

// A kind that writes only what every kind must: its name and the watchdog's start. The rest
// answers as a Linux card does for a part it does not have.
int startsReached = 0;
constexpr uint32_t kNotSupported = TERVEX_KERNEL_ERROR(EOPNOTSUPP);
constexpr uint32_t kUntouched = 0xABCDu;

class StartOnlyCard final : public Card {
public:
    const char *kind() const override { return "start-only"; }
    uint32_t start(double /*now*/) override {
        ++startsReached;
        return TERVEX_OK;
    }
};

std::unique_ptr<Card> makeStartOnly(const std::any & /*config*/, int32_t /*index*/) {
    return std::make_unique<StartOnlyCard>();
}

// A channel that never listens.
class NoChannel final : public tervex::ChannelHook {
public:
    std::string listen(const std::string & /*path*/) override { return {}; }
    std::string path() const override { return {}; }
    void setUser(uid_t /*uid*/) override {}
};

void useCards(const std::vector<CardDescription> &cards) {
    auto &state = tervex::library();
    const std::lock_guard lock(state.mutex);
    tervex::replaceCards(state, cards);
    petsReached = 0;
    startsReached = 0;
}

// A call of `read` on card 0 whose out-argument must keep what the caller put there.
template <class Value>
std::function<uint32_t()> readKeeping(uint32_t (*read)(int32_t, Value *), Value kept) {
    return [read, kept] {
        Value value = kept;
        const uint32_t status = read(0, &value);
        EXPECT_EQ(value, kept);
        return status;
    };
}

// Keeps the trace's lines in memory while it lives.
class RecordedTrace {
public:
    RecordedTrace() {
        auto &state = tervex::library();
        const std::lock_guard lock(state.mutex);
        state.trace.clearRecorded();
        state.trace.setRecording(true);
    }
    RecordedTrace(const RecordedTrace &) = delete;
    RecordedTrace &operator=(const RecordedTrace &) = delete;
    ~RecordedTrace() {
        auto &state = tervex::library();
        const std::lock_guard lock(state.mutex);
        state.trace.setRecording(false);
        state.trace.clearRecorded();
    }
    std::vector<tervex::TraceLine> lines() const {
        auto &state = tervex::library();
        const std::lock_guard lock(state.mutex);
        return state.trace.recorded();
    }
};

TEST(CoreAlone, CallsReachTheCardOfTheirNumberAndNoOtherNumber) {
    useCards({tally({.id = 7}), tally({.id = 9, .petStatus = TERVEX_NOT_RUNNING})});
    ASSERT_EQ(GetNumCards(), 2);
    uint32_t id = 0;
    EXPECT_EQ(QueryCardID(1, &id), TERVEX_OK);
    EXPECT_EQ(id, 9u);
    EXPECT_EQ(WDG_Pet(1), TERVEX_NOT_RUNNING);
    for (const int32_t outside : {-1, 2, INT32_MAX}) {
        id = 0;
        EXPECT_EQ(QueryCardID(outside, &id), TERVEX_NO_SUCH_CARD) << outside;
        EXPECT_EQ(id, 0u) << outside;
        EXPECT_EQ(WDG_Pet(outside), TERVEX_NO_SUCH_CARD) << outside;
    }
    EXPECT_EQ(petsReached, 1);
}

TEST(CoreAlone, OutArgumentsAreWrittenOnlyOnSuccessAndNeverThroughNull) {
    useCards({tally({})});
    uint32_t cell = 0xABCDu;
    EXPECT_EQ(WDG_ReadStatus(0, &cell), TERVEX_KERNEL_ERROR(5));
    EXPECT_EQ(cell, 0xABCDu);
    double celsius = 0;
    EXPECT_EQ(WDG_ReadTemp(0, &celsius), TERVEX_OK);
    EXPECT_EQ(celsius, 21.5);
    EXPECT_EQ(WDG_ReadTemp(0, nullptr), TERVEX_BAD_ARGUMENT);
}

TEST(CoreAlone, FaultRulesTakeTheCallsTheyCoverOverAnyKind) {
    useCards({tally(
        {},
        {{.op = tervex::Op::WDG_Pet, .after = 1, .times = 1, .effect = 1234u},
         {.op = tervex::Op::WDG_Stop, .after = 0, .times = {}, .effect = std::string("stuck")}})});
    EXPECT_EQ(WDG_Pet(0), TERVEX_OK);
    EXPECT_EQ(WDG_Pet(0), 1234u);
    EXPECT_EQ(WDG_Pet(0), TERVEX_OK);
    EXPECT_EQ(petsReached, 2);
    EXPECT_THROW(WDG_Stop(0), tervex::Fault);
}

TEST(CoreAlone, OperationsAKindDoesNotWriteAnswerNotSupportedAndWriteNothing) {
    useCards({{std::any{}, &makeStartOnly, {}}});
    const RecordedTrace trace;
    // Each call with arguments the library accepts, so that it reaches the card; each checks
    // that its out-arguments kept what the caller put there.
    const std::vector<std::pair<std::string, std::function<uint32_t()>>> calls = {
        {"QueryCardID", readKeeping(&QueryCardID, uint32_t{kUntouched})},
        {"QueryCardName",
         [] {
             char name[TERVEX_NAME_BUFFER_SIZE] = "kept";
             int32_t length = TERVEX_NAME_BUFFER_SIZE;
             const uint32_t status = QueryCardName(0, &length, name);
             EXPECT_EQ(length, TERVEX_NAME_BUFFER_SIZE);
             EXPECT_STREQ(name, "kept");
             return status;
         }},
        {"WDG_SetResetDuration",
         [] {
             double seconds = 0.5;
             return WDG_SetResetDuration(0, &seconds);
         }},
        {"WDG_Pet",
         [] {
             return WDG_Pet(0);
         }},
        {"WDG_Stop",
         [] {
             return WDG_Stop(0);
         }},
        {"WDG_ReadStatus", readKeeping(&WDG_ReadStatus, uint32_t{kUntouched})},
        {"WDG_ReadTemp", readKeeping(&WDG_ReadTemp, -1.0)},
        {"WDG_HandleEvent",
         [] {
             return WDG_HandleEvent(0, 1);
         }},
        {"WDG_WaitForEvent",
         [] {
             return WDG_WaitForEvent(0);
         }},
        {"WDG_AbortEventRequest",
         [] {
             return WDG_AbortEventRequest(0);
         }},
        {"DI_ReadAll", readKeeping(&DI_ReadAll, uint8_t{0x5A})},
        {"DO_WriteAll",
         [] {
             return DO_WriteAll(0, 0x1F);
         }},
        {"DO_ReadbackAll", readKeeping(&DO_ReadbackAll, uint32_t{kUntouched})},
        {"DO_SetPWM",
         [] {
             return DO_SetPWM(0, 0, 128, -1);
         }},
        {"AI_Enable",
         [] {
             return AI_Enable(0);
         }},
        {"AI_Disable",
         [] {
             return AI_Disable(0);
         }},
        {"AI_ReadAll",
         [] {
             std::array<double, TERVEX_ANALOG_COUNT> values{};
             values.fill(-1.0);
             const uint32_t status = AI_ReadAll(0, values.data());
             for (const double value : values) {
                 EXPECT_EQ(value, -1.0);
             }
             return status;
         }},
        {"Speaker_SetFreq",
         [] {
             return Speaker_SetFreq(0, 2000);
         }},
        {"TERVEX_GenericVendorWrite",
         [] {
             return TERVEX_GenericVendorWrite(0, 0x40, 1000, 0x55, 0, nullptr);
         }},
        {"TervexCard_TimeoutResets", readKeeping(&TervexCard_TimeoutResets, int32_t{-7})},
        {"TervexCard_BootStatus", readKeeping(&TervexCard_BootStatus, uint32_t{kUntouched})},
    };
    // The lock is the core's, not the kind's: a kind that drives no device takes none.
    ASSERT_EQ(calls.size() + 3, tervex::kOpCount) << "every operation but start and the lock";
    EXPECT_EQ(TervexCard_Lock(0, nullptr, nullptr), TERVEX_OK);
    EXPECT_EQ(TervexCard_Unlock(0), TERVEX_OK);
    for (const auto &[op, call] : calls) {
        SCOPED_TRACE(op);
        EXPECT_EQ(call(), kNotSupported);
        const auto lines = trace.lines();
        ASSERT_FALSE(lines.empty());
        const auto &line = lines.back();
        EXPECT_EQ(line.value("op", ""), op);
        EXPECT_EQ(line.value("status", 0u), kNotSupported);
        for (const char *written :
             {"id", "name", "cell", "byte", "temp", "values", "resets", "flags"}) {
            EXPECT_FALSE(line.contains(written)) << written;
        }
    }
    EXPECT_EQ(WDG_Start(0), TERVEX_OK);
    EXPECT_EQ(startsReached, 1);
}
} // namespace

// The core asks whoever assembles the library to configure it: here, the test.
void tervex::configureLibrary(Library &state) {
    state.channel = std::make_unique<NoChannel>();
}
