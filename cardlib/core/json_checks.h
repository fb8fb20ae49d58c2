// Checking a JSON document value by value, as the card file and the live channel's messages
// are read: each check gives the value or throws a Refusal that names its place and reason.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json_text.h"
#include "virtual_card_config.h"

namespace tervex {

// Thrown while checking: the JSON pointer of the value and why it is refused.
struct Refusal {
    std::string place;
    std::string reason;
};

// What a virtual card senses: the keys a card of the file and a change on the channel share.
inline constexpr std::array<std::string_view, 3 + TERVEX_ANALOG_COUNT> kChangeKeys = {
    "inputs",
    "temperature",
    "fan",
    tervex_sim::kReadingKeys[0],
    tervex_sim::kReadingKeys[1],
    tervex_sim::kReadingKeys[2],
    tervex_sim::kReadingKeys[3],
    tervex_sim::kReadingKeys[4],
    tervex_sim::kReadingKeys[5]};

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
    // Degrees Celsius in the card's range.
    double temperatureAt(const json &value, const Pointer &at) const;
    // The keys of kChangeKeys that `object` holds, checked.
    tervex_sim::CardChange changeAt(const json &object, const Pointer &at) const;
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
