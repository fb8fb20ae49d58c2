// Reading a scenario: the cards a JSON text describes, or the reason it is refused.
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

} // namespace tervex
