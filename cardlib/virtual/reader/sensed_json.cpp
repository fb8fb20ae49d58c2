/*
 * Turns the sensed fields of a JSON object into SensedValues, walking kSensedFields so that entry
 * i belongs to row i. A missing key leaves its entry empty, and a present value is checked by its
 * row's kind before it is stored as a double.
 */
#include "sensed_json.h"

#include <string>

namespace tervex_sim {

SensedValues sensedAt(const tervex::JsonChecks &checks, const nlohmann::json &object,
                      const nlohmann::json::json_pointer &at) {
    SensedValues values;
    for (std::size_t i = 0; i < kSensedFields.size(); ++i) {
        const auto &[key, kind] = kSensedFields[i];
        const std::string name(key);
        // Tested first because nlohmann's const operator[] is undefined for a missing key.
        if (!object.contains(name)) {
            continue;
        }
        const auto &value = object[name];
        const auto place = at / name;
        switch (kind) {
        case SensedValue::Levels:
            values[i] = static_cast<double>(checks.unsignedAt(value, place, 0, 255));
            break;
        case SensedValue::Celsius: {
            const double celsius = checks.numberAt(value, place);
            // Both ends are allowed. The casts to int make the message read "-55 to 125" without
            // the six decimals std::to_string gives a double.
            if (celsius < kCelsiusLow || celsius > kCelsiusHigh) {
                checks.refuse(place, checks.written(value, place) + " is out of range " +
                                         std::to_string(static_cast<int>(kCelsiusLow)) + " to " +
                                         std::to_string(static_cast<int>(kCelsiusHigh)));
            }
            values[i] = celsius;
            break;
        }
        case SensedValue::Good:
            values[i] = checks.booleanAt(value, place) ? 1.0 : 0.0;
            break;
        case SensedValue::Reading:
            values[i] = checks.numberAt(value, place);
            break;
        }
    }
    return values;
}

} // namespace tervex_sim
