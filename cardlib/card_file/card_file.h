// Reading a scenario: the cards a JSON text describes, or the reason it is refused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "card_description.h"
#include "channel_protocol.h"

namespace tervex {

// Bounds that keep reading a scenario quick and small. The card table is no longer than the live
// channel's replies are sized for.
constexpr std::size_t kScenarioMaxBytes = std::size_t{1024} * 1024;
constexpr std::size_t kScenarioMaxCards = kChannelMaxCards;

struct Scenario {
    std::vector<CardDescription> cards;
    std::string error; // empty when accepted; "<source>: <place>: <reason>" when refused
};

Scenario parseScenario(std::string_view text, std::string_view source);
Scenario readScenarioFile(const std::string &path);
// The cards of a library without a card file: two cards that set nothing.
std::vector<CardDescription> defaultCards();

} // namespace tervex
