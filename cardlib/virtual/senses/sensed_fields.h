// What a virtual card senses and a person could change at a real card, one row a field: the key
// and the kind of its value. The card file fixes a field at power-on, a tool on the live channel
// changes it while the card runs, the channel's change events and state replies report it, and
// the front panel drives it: all of them by this table. It needs no part of the library.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "tervex.h"

namespace tervex_sim {

enum class SensedValue {
    Levels,  // the input byte, 0 to 255
    Celsius, // a temperature in the card sensor's range
    Good,    // true or false
    Reading, // any number, in the reading's own unit
};

struct SensedField {
    std::string_view key;
    SensedValue value;
};

// The card temperature sensor's range, in degrees Celsius.
inline constexpr double kCelsiusLow = -55.0;
inline constexpr double kCelsiusHigh = 125.0;

// The rows: the inputs, the card temperature and the fan, then the readings in AI_ReadAll's order.
enum SensedIndex : std::size_t { SensedInputs, SensedTemperature, SensedFan, SensedFirstReading };
inline constexpr std::size_t kSensedFieldCount = SensedFirstReading + TERVEX_ANALOG_COUNT;

inline constexpr std::array<SensedField, kSensedFieldCount> kSensedFields = {{
    {"inputs", SensedValue::Levels},
    {"temperature", SensedValue::Celsius},
    {"fan", SensedValue::Good},
    {"internal_temperature", SensedValue::Reading},
    {"humidity", SensedValue::Reading},
    {"supply_12v", SensedValue::Reading},
    {"supply_3v3", SensedValue::Reading},
    {"external", SensedValue::Reading},
    {"light", SensedValue::Reading},
}};

// The row of reading `index` (0 to TERVEX_ANALOG_COUNT - 1).
constexpr const SensedField &readingField(std::size_t index) {
    return kSensedFields[SensedFirstReading + index];
}

// Values of the fields, by row: what a card file fixes or a change sets (levels as integers,
// good as 1 or 0); a field left out is not fixed (the readings drift) or not changed.
using SensedValues = std::array<std::optional<double>, kSensedFieldCount>;

} // namespace tervex_sim
