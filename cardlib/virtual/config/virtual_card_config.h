// What the card file says about one virtual card at power-on; anything it leaves out is a healthy
// default.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "card.h"

namespace tervex_sim {

using tervex::AnalogValues;
// Readings fixed at a value; the others drift.
using FixedReadings = std::array<std::optional<double>, TERVEX_ANALOG_COUNT>;

// The names of the six readings in AI_ReadAll's order, as card files and the live channel write
// them.
inline constexpr std::array<std::string_view, TERVEX_ANALOG_COUNT> kReadingKeys = {
    "internal_temperature", "humidity", "supply_12v", "supply_3v3", "external", "light"};

// What a card senses and a person could change at a real one: a card file fixes these at
// power-on, a message on the live channel changes them while the card runs.
struct CardChange {
    std::optional<uint8_t> inputs;
    std::optional<double> temperature;
    std::optional<bool> fanGood;
    FixedReadings readings;
};

struct CardConfig {
    std::string name;
    uint32_t id = 0;
    uint32_t idStatus = 0;   // non-zero: QueryCardID fails with it
    uint32_t nameStatus = 0; // non-zero: QueryCardName fails with it
    uint8_t inputs = 0;
    uint8_t outputs = 0;
    FixedReadings analog;              // fixed readings instead of drifting ones
    std::optional<double> temperature; // fixed card temperature instead of a drifting one
    bool fanGood = true;
    bool loopback = false;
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
