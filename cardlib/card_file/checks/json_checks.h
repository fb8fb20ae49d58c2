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
    using json = nlohmann::json;
    using Pointer = json::json_pointer;

    explicit JsonChecks(const JsonText &document) : document_(document) {}

    const json &document() const { return document_.value; }

    [[noreturn]] void refuse(const Pointer &at, std::string reason) const;
    // Refuses the first key of `object` that is neither in `known` nor in `alsoKnown`.
    void checkKeys(const json &object, const Pointer &at,
                   std::initializer_list<std::string_view> known,
                   std::span<const std::string_view> alsoKnown = {}) const;
    const json &objectAt(const json &value, const Pointer &at) const;
    const json &listAt(const json &value, const Pointer &at) const;
    std::string stringAt(const json &value, const Pointer &at) const;
    uint64_t unsignedAt(const json &value, const Pointer &at, uint64_t low, uint64_t high) const;
    bool booleanAt(const json &value, const Pointer &at) const;
    double numberAt(const json &value, const Pointer &at) const;
    // A number as the text writes it.
    std::string written(const json &number, const Pointer &at) const;

private:
    bool writtenAsInteger(const json &number, const Pointer &at) const;
    std::string describe(const json &value, const Pointer &at) const;
    [[noreturn]] void wrongType(const Pointer &at, std::string_view expected,
                                const json &found) const;

    const JsonText &document_;
};

} // namespace tervex
