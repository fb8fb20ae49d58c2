// What a scenario says about one card at power-on; anything it leaves out is a healthy default.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sim_ops.h"
#include "tervex.h"

namespace tervex_sim {

// Makes calls of `op` fail: the calls numbered after .. after + times - 1 (all later ones when
// `times` is absent) return `effect`'s status or raise a Fault with its text.
struct FaultRule {
    Op op = Op::QueryCardID;
    uint64_t after = 0;
    std::optional<uint64_t> times;
    std::variant<uint32_t, std::string> effect;
};

using AnalogValues = std::array<double, TERVEX_ANALOG_COUNT>;

struct CardConfig {
    std::string name;
    uint32_t id = 0;
    uint32_t idStatus = 0;   // non-zero: QueryCardID fails with it
    uint32_t nameStatus = 0; // non-zero: QueryCardName fails with it
    uint8_t inputs = 0;
    uint8_t outputs = 0;
    std::optional<AnalogValues> analog; // fixed readings instead of drifting ones
    std::optional<double> temperature;  // fixed card temperature instead of a drifting one
    bool loopback = false;
};

// The healthy card `index` of the default table and of scenario cards that set nothing.
CardConfig defaultCardConfig(int32_t index);

} // namespace tervex_sim
