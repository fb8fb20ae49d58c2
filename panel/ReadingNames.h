// The six analog readings as the panel plots and drives them, in AI_ReadAll's order (the window's
// names and texts for them are kAnalogLines'): the key the channel uses, the range the plot and
// a slider span, in the reading's own unit, and the plot's colour.
#pragma once

#include <array>
#include <cstddef>

#include <QColor>

#include "panel/SensedKeys.h"

struct Reading {
    const char *key;
    double low;
    double high;
    QColor colour;
};

inline const std::array<Reading, TERVEX_ANALOG_COUNT> kReadingList = {{
    {sensedKey(tervex_sim::SensedFirstReading + 0), tervex_sim::kCelsiusLow,
     tervex_sim::kCelsiusHigh, QColor(200, 60, 40)},
    {sensedKey(tervex_sim::SensedFirstReading + 1), 0, 100, QColor(40, 110, 200)},
    {sensedKey(tervex_sim::SensedFirstReading + 2), 10000, 14000, QColor(200, 150, 0)},
    {sensedKey(tervex_sim::SensedFirstReading + 3), 2800, 3800, QColor(140, 60, 170)},
    {sensedKey(tervex_sim::SensedFirstReading + 4), 0, 2000, QColor(40, 150, 90)},
    {sensedKey(tervex_sim::SensedFirstReading + 5), 0, 5000, QColor(90, 90, 90)},
}};
