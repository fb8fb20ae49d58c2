// What the card file says about one virtual card at power-on; anything it leaves out is a healthy
// default.
#pragma once

#include <cstdint>
#include <string>

#include "card.h"
#include "sensed_fields.h"

namespace tervex_sim {

using tervex::AnalogValues;

struct CardConfig {
    std::string name;
    uint32_t id = 0;
    uint32_t idStatus = 0;   // non-zero: QueryCardID fails with it
    uint32_t nameStatus = 0; // non-zero: QueryCardName fails with it
    uint8_t outputs = 0;
    bool loopback = false;
    // What the card senses, fixed: inputs 0 and the fan good where left out, the card
    // temperature and the readings drifting.
    SensedValues sensed;
};

// The healthy card `index` of the default table and of scenario cards that set nothing.
inline CardConfig defaultCardConfig(int32_t index) {
    CardConfig config;
    config.name = "Virtual Tervex WDG card " + std::to_string(index) + " (simulated)";
    config.id = 0x54570000u + static_cast<uint32_t>(index);
    // Odd cards power up with TTL out 0 and FET out 1 on, so that switching cards shows.
    config.outputs = index % 2 == 1 ? 0x05 : 0x00;
    return config;
}

} // namespace tervex_sim
