// The grammar of a line a tool sends over the live channel: a request for the cards' state
// ({"get": "state"}) or a change to what one virtual card senses ({"card": N, "set": {...}},
// with the keys and ranges of a virtual card in the card file), checked as strictly as a card
// file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sensed_fields.h"

namespace tervex {

struct ChannelMessage {
    enum class Kind { State, Change };
    Kind kind = Kind::State;
    int32_t card = 0;
    tervex_sim::SensedValues change;
    std::string error; // empty when accepted; "<place>: <reason>" when refused
};

// One line without its line end.
ChannelMessage parseChannelMessage(std::string_view text);

} // namespace tervex
