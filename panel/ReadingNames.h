// The six analog readings as the panel plots and drives them, in AI_ReadAll's order (the window's
// names and texts for them are kAnalogLines'): the key the channel uses, the range the plot and
// a slider span, in the reading's own unit, and the plot's colour.
#pragma once

#include <array>

#include <QColor>

#include "tervex.h"

struct Reading {
    const char *key;
    double low;
    double high;
    QColor colour;
};

inline const std::array<Reading, TERVEX_ANALOG_COUNT> kReadingList = {{
    {"internal_temperature", -55, 125, QColor(200, 60, 40)},
    {"humidity", 0, 100, QColor(40, 110, 200)},
    {"supply_12v", 10000, 14000, QColor(200, 150, 0)},
    {"supply_3v3", 2800, 3800, QColor(140, 60, 170)},
    {"external", 0, 2000, QColor(40, 150, 90)},
    {"light", 0, 5000, QColor(90, 90, 90)},
}};
