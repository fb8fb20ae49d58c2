// What every kind of card means by its status byte and its vendor period write: the bit
// positions, the limits a card uses where its sensors have no alarm of their own, and the
// request and index of the vendor write that sets the watchdog period.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tervex {

enum StatusBit : unsigned {
    RunningBit = 0,
    TemperatureGoodBit = 1,
    IsolatedIn1Bit = 2,
    IsolatedIn0Bit = 3,
    FanGoodBit = 4,
    NoOvervoltageBit = 5,
    NoUndervoltageBit = 6,
    IrqGeneratedBit = 7,
};

// `on` at bit `position` of the status byte.
constexpr unsigned statusBit(bool on, StatusBit position) {
    return on ? 1u << position : 0u;
}

// Below this the card temperature is good.
constexpr double kHotCelsius = 70.0;
// The 12 V supply is good from the undervoltage to the overvoltage limit, both included.
constexpr double kOvervoltageMv = 13200.0;
constexpr double kUndervoltageMv = 10800.0;
// The reading of the 12 V supply among the six analog readings.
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
constexpr uint32_t kPeriodRequest = 0x40;
constexpr uint32_t kPeriodIndex = 0x55;

} // namespace tervex
