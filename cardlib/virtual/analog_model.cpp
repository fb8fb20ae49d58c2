#include "analog_model.h"

#include <cmath>
#include <numbers>

namespace tervex_sim {
namespace {

// A reading that wanders around `centre` by up to `amplitude` over `periodSeconds`.
struct Drift {
    double centre;
    double amplitude;
    double periodSeconds;

    double at(int32_t index, double now) const {
        // Each card has its own phase so that two cards never read alike.
        const double phase = 1.7 * index;
        return centre + amplitude * std::sin(2.0 * std::numbers::pi * now / periodSeconds + phase);
    }
};

constexpr Drift kTemperature{38.0, 0.5, 900.0};
// Humidity, 12 V, 3.3 V, external temperature channel, light; index 0 is the card temperature.
constexpr Drift kChannels[] = {
    kTemperature,         {40.0, 1.5, 1300.0},  {12000.0, 30.0, 700.0},
    {3300.0, 8.0, 500.0}, {710.0, 5.0, 1100.0}, {1200.0, 30.0, 400.0},
};
static_assert(std::size(kChannels) == TERVEX_ANALOG_COUNT);

} // namespace

// One sensor: a fixed temperature, else the fixed internal reading, else the drifting one.
double cardTemperature(const CardConfig &config, int32_t index, double now) {
    if (const auto fixed = config.sensed[SensedTemperature]) {
        return *fixed;
    }
    return config.sensed[SensedFirstReading].value_or(kTemperature.at(index, now));
}

AnalogValues analogReadings(const CardConfig &config, int32_t index, double now) {
    AnalogValues values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = config.sensed[SensedFirstReading + i].value_or(kChannels[i].at(index, now));
    }
    // Without a fixed internal reading the card's one sensor gives it.
    if (!config.sensed[SensedFirstReading]) {
        values[0] = cardTemperature(config, index, now);
    }
    return values;
}

} // namespace tervex_sim
