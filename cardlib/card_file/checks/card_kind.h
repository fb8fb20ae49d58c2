// A kind of card as the card file knows it: the key that marks a card of the kind and the reader
// of such a card. Each kind's folder defines one; cardKinds() is the library's one list of them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "card_description.h"
#include "json_checks.h"

namespace tervex {

// The keys every card may hold whatever its kind; the card file reads them.
inline constexpr std::array<std::string_view, 1> kCardKeys = {"faults"};

struct CardKind {
    // The key whose presence makes a card of this kind ("linux"); empty for the kind of a card
    // that names no kind.
    std::string_view key;
    // Reads card `index`, the object `card` at `at`: its configuration and maker, or throws a
    // Refusal. It accepts kCardKeys beside its own.
    CardDescription (*read)(const JsonChecks &checks, const nlohmann::json &card,
                            const nlohmann::json::json_pointer &at, int32_t index);
};

// Every kind of card of the library. A card is of the first kind whose key it holds, else of
// the kind without a key.
std::span<const CardKind *const> cardKinds();

} // namespace tervex
