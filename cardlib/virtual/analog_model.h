// Sensor readings of a card: slow, deterministic drift around healthy values, or the values a
// scenario fixes.
#pragma once

#include <cstdint>

#include "virtual_card_config.h"

namespace tervex_sim {

double cardTemperature(const CardConfig &config, int32_t index, double now);
AnalogValues analogReadings(const CardConfig &config, int32_t index, double now);

} // namespace tervex_sim
