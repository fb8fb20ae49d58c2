// Which calls of a card its card file's fault rules affect.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fault_rule.h"

namespace tervex {

class FaultSchedule {
public:
    explicit FaultSchedule(std::vector<FaultRule> rules);

    // Counts a call of `op` and returns the first rule that covers it, or nullptr.
    const FaultRule *nextCall(Op op);

private:
    std::vector<FaultRule> rules_;
    std::array<uint64_t, kOpCount> callsSoFar_{};
};

} // namespace tervex
