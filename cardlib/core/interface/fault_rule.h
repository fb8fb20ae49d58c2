// A fault rule of the card file: which calls of one card fail, and how.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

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

} // namespace tervex
