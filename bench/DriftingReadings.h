// The readings the panel's benchmarks plot: six analog readings drifting within their ranges,
// one sample a tenth of a second.
#pragma once

#include <array>
#include <cmath>

#include "tervex.h"

inline std::array<double, TERVEX_ANALOG_COUNT> driftingReadings(int sample) {
    const double phase = sample / 50.0;
    return {36 + 3 * std::sin(phase),          40 + 5 * std::cos(phase),
            12000 + 100 * std::sin(phase / 3), 3300 + 20 * std::cos(phase / 5),
            700 + 50 * std::sin(phase * 2),    1200 + 400 * std::sin(phase / 7)};
}
