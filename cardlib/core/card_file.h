// Reading a scenario: the cards a JSON text describes, or the reason it is refused; and reading
// a message of the live channel with the same checks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "faults.h"
#include "linux_card_config.h"
#include "virtual_card_config.h"

namespace tervex {

// Bounds that keep reading a scenario quick and small.
constexpr std::size_t kScenarioMaxBytes = std::size_t{1024} * 1024;
constexpr std::size_t kScenarioMaxCards = 1024;

// What the card file says about one card: a virtual card or a Linux card, and its faults.
struct CardDescription {
    std::variant<tervex_sim::CardConfig, tervex_linux::LinuxCardConfig> kind;
    std::vector<FaultRule> faults;
};

struct Scenario {
    std::vector<CardDescription> cards;
    std::string error; // empty when accepted; "<source>: <place>: <reason>" when refused
};

Scenario parseScenario(std::string_view text, std::string_view source);
Scenario readScenarioFile(const std::string &path);

// A line that a tool sends over the live channel: a request for the cards' state
// ({"get": "state"}) or a change to what one virtual card senses ({"card": N, "set": {...}},
// with the keys and ranges of a virtual card in the card file). Checked as strictly as a card
// file.
constexpr std::size_t kChannelMessageMaxBytes = 4096;

struct ChannelMessage {
    enum class Kind { State, Change };
    Kind kind = Kind::State;
    int32_t card = 0;
    tervex_sim::CardChange change;
    std::string error; // empty when accepted; "<place>: <reason>" when refused
};

ChannelMessage parseChannelMessage(std::string_view text);

} // namespace tervex
