// Checking a JSON document value by value, as the card file and the live channel's messages
// are read: each check gives the value or throws a Refusal that names its place and reason.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json_text.h"

namespace tervex {

// The largest number a card file's 32-bit values (statuses, ids, call counts) may hold.
inline constexpr uint64_t kUint32Max = std::numeric_limits<uint32_t>::max();

// Thrown while checking: the JSON pointer of the value and why it is refused.
struct Refusal {
    std::string place;
    std::string reason;
};

class JsonChecks {
public:
    using Json = nlohmann::json;
    using Pointer = Json::json_pointer;

    explicit JsonChecks(const JsonText &document) : document_(document) {}

    const Json &document() const { return document_.value; }

    [[noreturn]] void refuse(const Pointer &at, std::string reason) const;
    // Refuses the first key of `object` that is neither in `known` nor in `alsoKnown`.
    void checkKeys(const Json &object, const Pointer &at,
                   std::initializer_list<std::string_view> known,
                   std::span<const std::string_view> alsoKnown = {}) const;
    const Json &objectAt(const Json &value, const Pointer &at) const;
    const Json &listAt(const Json &value, const Pointer &at) const;
    std::string stringAt(const Json &value, const Pointer &at) const;
    uint64_t unsignedAt(const Json &value, const Pointer &at, uint64_t low, uint64_t high) const;
    bool booleanAt(const Json &value, const Pointer &at) const;
    double numberAt(const Json &value, const Pointer &at) const;
    // A number as the text writes it.
    std::string written(const Json &number, const Pointer &at) const;

private:
    bool writtenAsInteger(const Json &number, const Pointer &at) const;
    std::string describe(const Json &value, const Pointer &at) const;
    [[noreturn]] void wrongType(const Pointer &at, std::string_view expected,
                                const Json &found) const;

    const JsonText &document_;
};

} // namespace tervex
