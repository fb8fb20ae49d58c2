// What every kind of card means by its status byte and its vendor period write: the bit
// positions, the limits a card uses where its sensors have no alarm of their own, and the
// request and index of the vendor write that sets the watchdog period.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tervex.h"

namespace tervex {

enum StatusBit : unsigned {
    RunningBit = TERVEX_STATUS_RUNNING,
    TemperatureGoodBit = TERVEX_STATUS_TEMPERATURE_GOOD,
    IsolatedIn1Bit = TERVEX_STATUS_ISOLATED_IN_1,
    IsolatedIn0Bit = TERVEX_STATUS_ISOLATED_IN_0,
    FanGoodBit = TERVEX_STATUS_FAN_GOOD,
    NoOvervoltageBit = TERVEX_STATUS_NO_OVERVOLTAGE,
    NoUndervoltageBit = TERVEX_STATUS_NO_UNDERVOLTAGE,
    IrqGeneratedBit = TERVEX_STATUS_IRQ_GENERATED,
};

// `on` at bit `position` of the status byte.
constexpr unsigned statusBit(bool on, StatusBit position) {
    return on ? 1u << position : 0u;
}

// The bits a card has in its output and its input byte.
constexpr unsigned kOutputMask = (1u << TERVEX_OUTPUT_COUNT) - 1;
constexpr unsigned kInputMask = (1u << TERVEX_INPUT_COUNT) - 1;

// Below this the card temperature is good.
constexpr double kHotCelsius = 70.0;
// The 12 V supply is good from the undervoltage to the overvoltage limit, both included.
constexpr double kOvervoltageMv = 13200.0;
constexpr double kUndervoltageMv = 10800.0;
// The reading of the 12 V supply among the analog readings.
constexpr std::size_t kSupply12V = 2;

constexpr bool temperatureGood(double celsius) {
    return celsius < kHotCelsius;
}
constexpr bool overvoltage(double millivolts) {
    return millivolts > kOvervoltageMv;
}
constexpr bool undervoltage(double millivolts) {
    return millivolts < kUndervoltageMv;
}

// The status bits of the isolated inputs, from the input byte's bits 0 and 1.
constexpr unsigned isolatedInputBits(unsigned levels) {
    return statusBit(levels & 0x02u, IsolatedIn1Bit) | statusBit(levels & 0x01u, IsolatedIn0Bit);
}

// The vendor write that sets the watchdog period in milliseconds.
constexpr uint32_t kPeriodRequest = TERVEX_PERIOD_REQUEST;
constexpr uint32_t kPeriodIndex = TERVEX_PERIOD_INDEX;

} // namespace tervex
