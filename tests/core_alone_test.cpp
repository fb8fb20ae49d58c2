// The card library's core linked alone, with a kind of card of the test's own: the table, the card
// number rule, the fault rules and the out-argument rule hold for any kind, and the core needs
// nothing of the virtual card, the Linux card, the card file or the live channel to link.
#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library.h"
#include "tervex.h"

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
    std::vector<tervex::CardEvent> advanceTo(double /*now*/) override { return {}; }
    uint32_t queryId(double /*now*/, uint32_t &id) override {
        id = config_.id;
        return TERVEX_OK;
    }
    uint32_t queryName(double /*now*/, std::string &name) override {
        name = "tally";
        return TERVEX_OK;
    }
    uint32_t setResetDuration(double /*now*/, double /*seconds*/) override { return TERVEX_OK; }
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
    uint32_t handleEvent(double /*now*/, uint32_t /*action*/) override { return TERVEX_OK; }
    uint32_t waitForEvent(double /*now*/) override { return TERVEX_OK; }
    uint32_t abortEventRequest(double /*now*/) override { return TERVEX_OK; }
    uint32_t readInputs(double /*now*/, uint8_t & /*levels*/) override { return TERVEX_OK; }
    uint32_t writeOutputs(double /*now*/, uint32_t /*value*/) override { return TERVEX_OK; }
    uint32_t readOutputs(double /*now*/, uint32_t & /*cell*/) override { return TERVEX_OK; }
    uint32_t setPwm(double /*now*/, uint32_t /*channel*/, uint8_t /*duty*/,
                    int32_t /*run*/) override {
        return TERVEX_OK;
    }
    uint32_t setAnalogEnabled(double /*now*/, bool /*enabled*/) override { return TERVEX_OK; }
    uint32_t readAnalog(double /*now*/, tervex::AnalogValues & /*values*/) override {
        return TERVEX_OK;
    }
    uint32_t setTone(double /*now*/, uint32_t /*tone*/) override { return TERVEX_OK; }
    uint32_t vendorWrite(double /*now*/, uint32_t /*request*/, uint32_t /*value*/,
                         uint32_t /*index*/) override {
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
}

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

} // namespace

// The core asks whoever assembles the library to configure it: here, the test.
void tervex::configureLibrary(Library &state) {
    state.channel = std::make_unique<NoChannel>();
}
