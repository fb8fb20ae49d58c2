// What a virtual card senses as JSON, field by field as kSensedFields says: read from a card's
// object in the card file or a change on the live channel, written into the channel's events.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "json_checks.h"
#include "sensed_fields.h"

namespace tervex_sim {

// The fields' keys, for JsonChecks::checkKeys.
inline constexpr auto kSensedKeys = [] {
    std::array<std::string_view, kSensedFieldCount> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i] = kSensedFields[i].key;
    }
    return keys;
}();

// The fields `object` holds, each checked for the kind of its value.
SensedValues sensedAt(const tervex::JsonChecks &checks, const nlohmann::json &object,
                      const nlohmann::json::json_pointer &at);

// Writes each value `values` holds under its field's key into `object`: levels as an integer,
// good as a boolean, the others as numbers.
template <class Json> void writeSensed(const SensedValues &values, Json &object) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i]) {
            continue;
        }
        auto &value = object[std::string(kSensedFields[i].key)];
        switch (kSensedFields[i].value) {
        case SensedValue::Levels:
            value = static_cast<uint8_t>(*values[i]);
            break;
        case SensedValue::Good:
            value = *values[i] != 0;
            break;
        case SensedValue::Celsius:
        case SensedValue::Reading:
            value = *values[i];
            break;
        }
    }
}

} // namespace tervex_sim
