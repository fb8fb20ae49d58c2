// The card file's fault rules, and which calls of a card they affect.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ops.h"

namespace tervex {

// Makes calls of `op` fail: the calls numbered after .. after + times - 1 (all later ones when
// `times` is absent) return `effect`'s status or raise a Fault with its text.
struct FaultRule {
    Op op = Op::QueryCardID;
    uint64_t after = 0;
    std::optional<uint64_t> times;
    std::variant<uint32_t, std::string> effect;
};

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
