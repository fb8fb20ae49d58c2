// Connector and sensors of a virtual card: status byte, digital I/O, PWM, speaker and ADC.
#include <gmock/gmock.h>

#include <array>
#include <cstring>

#include "tests/fixtures/CardLibraryFixture.h"
#include "tests/fixtures/SameBits.h"
#include "tests/fixtures/StatusMasks.h"

namespace {

using namespace tervex_sim;
using namespace status_masks;
using Readings = std::array<double, TERVEX_ANALOG_COUNT>;

std::string oneCard(const std::string &card) {
    return R"({"cards": [)" + card + "]}";
}

Readings readAnalog(int32_t card) {
    Readings values{};
    EXPECT_EQ(AI_ReadAll(card, values.data()), Ok);
    return values;
}

double readTemperature(int32_t card) {
    double celsius = 0.0;
    EXPECT_EQ(WDG_ReadTemp(card, &celsius), Ok);
    return celsius;
}

uint8_t readInputs(int32_t card) {
    uint8_t levels = 0;
    EXPECT_EQ(DI_ReadAll(card, &levels), Ok);
    return levels;
}

uint32_t readOutputs(int32_t card) {
    uint32_t cell = 0;
    EXPECT_EQ(DO_ReadbackAll(card, &cell), Ok);
    return cell;
}

struct StatusCase {
    const char *card;
    uint32_t status;
};

void PrintTo(const StatusCase &c, std::ostream *out) {
    *out << c.card;
}

class StatusByte : public CardLibraryTestWithParam<StatusCase> {};

TEST_P(StatusByte, ReflectsTemperatureInputsAndSupply) {
    ASSERT_EQ(loadScenario(oneCard(GetParam().card)), "");
    EXPECT_EQ(statusByte(0), GetParam().status);
}

const StatusCase kStatusCases[] = {
    {"{}", kHealthy},
    {R"({"temperature": 69.9})", kHealthy},
    {R"({"temperature": 70})", kHealthy & ~kTemperatureGood},
    {R"({"analog": [75, 40, 12000, 3300, 710, 1200]})", kHealthy & ~kTemperatureGood},
    {R"({"inputs": 1})", kHealthy | kIsolatedIn0},
    {R"({"inputs": 2})", kHealthy | kIsolatedIn1},
    {R"({"inputs": 252})", kHealthy},
    {R"({"analog": [38, 40, 13200, 3300, 710, 1200]})", kHealthy},
    {R"({"analog": [38, 40, 13201, 3300, 710, 1200]})", kHealthy & ~kNoOvervoltage},
    {R"({"analog": [38, 40, 10800, 3300, 710, 1200]})", kHealthy},
    {R"({"analog": [38, 40, 10799, 3300, 710, 1200]})", kHealthy & ~kNoUndervoltage},
};
INSTANTIATE_TEST_SUITE_P(Conditions, StatusByte, ::testing::ValuesIn(kStatusCases));

using CardIo = CardLibraryTest;

TEST_F(CardIo, StatusByteFollowsTheConnectorAndTheWatchdog) {
    setInputs(0, 0x03);
    ASSERT_EQ(WDG_Start(0), Ok);
    EXPECT_EQ(statusByte(0), kHealthy | kRunning | kIsolatedIn1 | kIsolatedIn0);
    EXPECT_EQ(statusByte(1), kHealthy);
}

TEST_F(CardIo, OutputsAreMaskedToFiveBitsAndReadBack) {
    EXPECT_EQ(readOutputs(0), 0x00u);
    EXPECT_EQ(readOutputs(1), 0x05u) << "the two default cards power up differently";
    const std::pair<uint32_t, uint32_t> writes[] = {
        {0x1F, 0x1F}, {0x15, 0x15}, {0x20, 0x00}, {0xFF, 0x1F}, {0xFFFFFFFF, 0x1F}, {0x00, 0x00},
    };
    for (const auto &[value, latched] : writes) {
        EXPECT_EQ(DO_WriteAll(0, value), Ok) << value;
        EXPECT_EQ(readOutputs(0), latched) << value;
        EXPECT_EQ(card(0)->outputs, latched) << value;
    }
    EXPECT_EQ(readOutputs(1), 0x05u);
}

TEST_F(CardIo, InputsReportSixBitsAndLoopbackDrivesTheTtlInputs) {
    setInputs(0, 0xFF);
    ASSERT_EQ(DO_WriteAll(0, 0x11), Ok);
    EXPECT_EQ(readInputs(0), 0x3F) << "without loopback the outputs do not matter";
    ASSERT_EQ(DO_WriteAll(0, 0x00), Ok);
    EXPECT_EQ(readInputs(0), 0x3F);

    ASSERT_EQ(loadScenario(oneCard(R"({"loopback": true, "inputs": 63})")), "");
    const std::pair<uint32_t, uint8_t> loops[] = {
        {0x00, 0x0F}, {0x01, 0x1F}, {0x10, 0x2F}, {0x11, 0x3F}, {0x0E, 0x0F},
    };
    for (const auto &[outputs, inputs] : loops) {
        ASSERT_EQ(DO_WriteAll(0, outputs), Ok);
        EXPECT_EQ(readInputs(0), inputs) << outputs;
        EXPECT_EQ(card(0)->inputs, inputs) << outputs;
    }
    setInputs(0, 0x30);
    EXPECT_EQ(readInputs(0), 0x00) << "loopback overrides the connector's TTL inputs";
}

TEST_F(CardIo, PwmChannelsStartAndStopWithoutTouchingTheLatch) {
    for (uint32_t channel = 0; channel < TERVEX_PWM_CHANNEL_COUNT; ++channel) {
        const auto duty = static_cast<uint8_t>(10 + channel);
        ASSERT_EQ(DO_SetPWM(0, channel, duty, -1), Ok);
        EXPECT_EQ(card(0)->pwm[channel].duty, duty);
        EXPECT_TRUE(card(0)->pwm[channel].running);
    }
    ASSERT_EQ(DO_SetPWM(0, 2, 99, 0), Ok);
    EXPECT_FALSE(card(0)->pwm[2].running);
    EXPECT_EQ(card(0)->pwm[2].duty, 99);
    EXPECT_TRUE(card(0)->pwm[3].running);
    for (const uint32_t bad : {uint32_t{TERVEX_PWM_CHANNEL_COUNT}, 100u, 0xFFFFFFFFu}) {
        EXPECT_EQ(DO_SetPWM(0, bad, 1, -1), BadArgument) << bad;
    }
    EXPECT_EQ(readOutputs(0), 0x00u);
    EXPECT_FALSE(card(1)->pwm[0].running);
}

TEST_F(CardIo, SpeakerKeepsTheToneUntilSwitchedOff) {
    ASSERT_EQ(Speaker_SetFreq(0, 440), Ok);
    EXPECT_EQ(card(0)->tone, 440u);
    EXPECT_EQ(card(1)->tone, 0u);
    ASSERT_EQ(Speaker_SetFreq(0, 0), Ok);
    EXPECT_EQ(card(0)->tone, 0u);
}

TEST_F(CardIo, AnalogReadNeedsTheConverterPoweredUp) {
    double values[TERVEX_ANALOG_COUNT];
    std::memset(values, 0xA5, sizeof values);
    double untouched[TERVEX_ANALOG_COUNT];
    std::memcpy(untouched, values, sizeof values);
    EXPECT_EQ(AI_ReadAll(0, values), AdcDisabled);
    EXPECT_TRUE(sameBits(values, untouched));

    ASSERT_EQ(AI_Enable(0), Ok);
    EXPECT_TRUE(card(0)->adcEnabled);
    EXPECT_EQ(AI_ReadAll(1, values), AdcDisabled) << "the converter is per card";
    EXPECT_EQ(AI_ReadAll(0, values), Ok);
    EXPECT_FALSE(sameBits(values, untouched));
    ASSERT_EQ(AI_Disable(0), Ok);
    EXPECT_EQ(AI_ReadAll(0, values), AdcDisabled);
}

TEST_F(CardIo, DefaultReadingsDriftSlowlyAroundHealthyValues) {
    ASSERT_EQ(AI_Enable(0), Ok);
    ASSERT_EQ(AI_Enable(1), Ok);
    // Centre and allowed wander of each reading.
    const std::pair<double, double> bands[] = {
        {38.0, 1.0}, {40.0, 2.0}, {12000.0, 50.0}, {3300.0, 20.0}, {710.0, 10.0}, {1200.0, 50.0},
    };
    std::vector<Readings> seen;
    for (const double time : {0.0, 60.0, 300.0, 3600.0}) {
        setTime(time);
        for (const int32_t number : {0, 1}) {
            const auto values = readAnalog(number);
            for (std::size_t i = 0; i < values.size(); ++i) {
                EXPECT_NEAR(values[i], bands[i].first, bands[i].second) << i << " at " << time;
            }
            EXPECT_DOUBLE_EQ(readTemperature(number), values[0]);
            seen.push_back(values);
        }
    }
    for (std::size_t i = 0; i < TERVEX_ANALOG_COUNT; ++i) {
        EXPECT_NE(seen[0][i], seen[2][i]) << "reading " << i << " drifts over a minute";
        EXPECT_NE(seen[0][i], seen[1][i]) << "reading " << i << " differs between cards";
    }
    setTime(60.001);
    EXPECT_NEAR(readAnalog(0)[2], seen[2][2], 0.1) << "the drift is slow";
}

TEST_F(CardIo, ReadingsFixedByTheScenarioDoNotDrift) {
    ASSERT_EQ(loadScenario(oneCard(R"({"temperature": 45.5,
                                      "analog": [41, 55, 11900, 3310, 720, 900]})")),
              "");
    ASSERT_EQ(AI_Enable(0), Ok);
    for (const double time : {0.0, 123.4, 86400.0}) {
        setTime(time);
        EXPECT_THAT(readAnalog(0), ::testing::ElementsAre(41, 55, 11900, 3310, 720, 900));
        EXPECT_EQ(readTemperature(0), 45.5);
    }
}

} // namespace
