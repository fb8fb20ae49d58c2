// One card as the card file describes it: the configuration its kind read, the kind's way of
// making the card from it, and the card's fault rules. The library keeps the table of such cards
// without knowing any kind: it only calls `make`.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <vector>

#include "card.h"
#include "fault_rule.h"

namespace tervex {

struct CardDescription {
    // The kind's own configuration (a virtual card's, a Linux card's), as its reader made it.
    std::any config;
    // Makes the card from `config` as card `index` of the table.
    std::unique_ptr<Card> (*make)(const std::any &config, int32_t index) = nullptr;
    std::vector<FaultRule> faults;
};

} // namespace tervex
