// The six analog readings as the panel plots and drives them, in AI_ReadAll's order (the window's
// names and texts for them are kAnalogLines'): the key the channel uses, the range a slider spans
// in the reading's own unit, the colour of its text and line, and the narrowest scale the plot
// draws for it.
#pragma once

#include <array>
#include <cstddef>

#include <QColor>

#include "panel/SensedKeys.h"

struct Reading {
    const char *key;
    double low;
    double high;
    QColor colour;       // at least 4.5:1 against the panel's light backgrounds, as text needs
    double smallestSpan; // the plot's scale spans at least this much
};

inline const std::array<Reading, TERVEX_ANALOG_COUNT> kReadingList = {{
    {sensedKey(tervex_sim::SensedFirstReading + 0), tervex_sim::kCelsiusLow,
     tervex_sim::kCelsiusHigh, QColor(180, 40, 30), 1.0},
    {sensedKey(tervex_sim::SensedFirstReading + 1), 0, 100, QColor(25, 90, 180), 1.0},
    {sensedKey(tervex_sim::SensedFirstReading + 2), 10000, 14000, QColor(125, 80, 0), 10.0},
    {sensedKey(tervex_sim::SensedFirstReading + 3), 2800, 3800, QColor(125, 50, 160), 10.0},
    {sensedKey(tervex_sim::SensedFirstReading + 4), 0, 2000, QColor(15, 105, 55), 10.0},
    {sensedKey(tervex_sim::SensedFirstReading + 5), 0, 5000, QColor(85, 85, 85), 10.0},
}};
