/*
 * Tests parsed JSON values against the type, range or keys a caller expects, and words the message
 * when they do not fit. A wrong type goes through wrongType, and every refusal ends in refuse,
 * where the exception is thrown. Numbers are quoted by looking up their original text under their
 * JSON pointer, so the pointer passed in must be the value's real place in the document. No check
 * changes any state.
 */
#include "json_checks.h"

#include <algorithm>

namespace tervex {

using nlohmann::json;

void JsonChecks::refuse(const Pointer &at, std::string reason) const {
    throw Refusal{placeOf(at), std::move(reason)};
}

// Keys are visited in the sorted order of nlohmann's default object, so of two unknown keys "b"
// and "a", the message names "a" even if "b" is written first.
void JsonChecks::checkKeys(const json &object, const Pointer &at,
                           std::initializer_list<std::string_view> known,
                           std::span<const std::string_view> alsoKnown) const {
    for (const auto &item : object.items()) {
        const bool isKnown =
            std::find(known.begin(), known.end(), item.key()) != known.end() ||
            std::find(alsoKnown.begin(), alsoKnown.end(), item.key()) != alsoKnown.end();
        if (!isKnown) {
            refuse(at / item.key(), "unknown key");
        }
    }
}

// Returns the very value passed in, not a copy, so the result lives only as long as the document.
const json &JsonChecks::objectAt(const json &value, const Pointer &at) const {
    if (!value.is_object()) {
        wrongType(at, "an object", value);
    }
    return value;
}

const json &JsonChecks::listAt(const json &value, const Pointer &at) const {
    if (!value.is_array()) {
        wrongType(at, "a list", value);
    }
    return value;
}

std::string JsonChecks::stringAt(const json &value, const Pointer &at) const {
    if (!value.is_string()) {
        wrongType(at, "a string", value);
    }
    return value.get<std::string>();
}

// Separates two refusals: 1.0 or 1e2 is not an integer, while -1 or an integer too large for 64
// bits is out of range. Both bounds are inclusive.
uint64_t JsonChecks::unsignedAt(const json &value, const Pointer &at, uint64_t low,
                                uint64_t high) const {
    if (!writtenAsInteger(value, at)) {
        wrongType(at, "an integer", value);
    }
    // -0 is read as a signed 0.
    const bool natural =
        value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0);
    // Negative numbers skip the conversion, which would wrap -1 to 18446744073709551615.
    if (natural) {
        const auto number = value.get<uint64_t>();
        if (number >= low && number <= high) {
            return number;
        }
    }
    refuse(at, written(value, at) + " is out of range " + std::to_string(low) + " to " +
                   std::to_string(high));
}

bool JsonChecks::booleanAt(const json &value, const Pointer &at) const {
    if (!value.is_boolean()) {
        wrongType(at, "true or false", value);
    }
    return value.get<bool>();
}

// Integers are accepted too, so 3 gives 3.0.
double JsonChecks::numberAt(const json &value, const Pointer &at) const {
    if (!value.is_number()) {
        wrongType(at, "a number", value);
    }
    return value.get<double>();
}

// A float absent from the map is one whose dump() already equals its text.
std::string JsonChecks::written(const json &number, const Pointer &at) const {
    if (number.is_number_float()) {
        if (const auto text = document_.numbers.find(at.to_string());
            text != document_.numbers.end()) {
            return text->second;
        }
    }
    return number.dump();
}

// An integer too large for any integer type is read as a floating-point number.
bool JsonChecks::writtenAsInteger(const json &number, const Pointer &at) const {
    // Holds for signed and unsigned integers, and is false for values that are not numbers.
    if (!number.is_number_float()) {
        return number.is_number_integer();
    }
    // The spelling decides: 18446744073709551616 is held as a float but is all digits, so it
    // counts as an integer; 1e2 does not.
    const std::string text = written(number, at);
    const std::size_t digits = text.starts_with('-') ? 1 : 0;
    return text.size() > digits &&
           text.find_first_not_of("0123456789", digits) == std::string::npos;
}

// Numbers and booleans are shown as written, other values by their kind.
std::string JsonChecks::describe(const json &value, const Pointer &at) const {
    switch (value.type()) {
    case json::value_t::object:
        return "an object";
    case json::value_t::array:
        return "a list";
    case json::value_t::string:
        return "a string";
    case json::value_t::null:
        return "null";
    default:
        return written(value, at);
    }
}

void JsonChecks::wrongType(const Pointer &at, std::string_view expected, const json &found) const {
    // For 1.50 where an integer is needed, this gives "expected an integer, found 1.50".
    refuse(at, "expected " + std::string(expected) + ", found " + describe(found, at));
}

} // namespace tervex
