// The six analog readings as the panel shows and drives them, in AI_ReadAll's order: the key
// the channel uses, a caption, the unit and the range the plot and a slider span.
#pragma once

#include <array>

#include <QColor>

struct Reading {
    const char *key;
    const char *caption;
    const char *unit;
    double low;
    double high;
    QColor colour;
};

inline const std::array<Reading, 6> kReadingList = {{
    {"internal_temperature", "Internal temperature", "°C", -55, 125, QColor(200, 60, 40)},
    {"humidity", "Humidity", "%RH", 0, 100, QColor(40, 110, 200)},
    {"supply_12v", "12 V supply", "mV", 10000, 14000, QColor(200, 150, 0)},
    {"supply_3v3", "3.3 V supply", "mV", 2800, 3800, QColor(140, 60, 170)},
    {"external", "External channel", "mV", 0, 2000, QColor(40, 150, 90)},
    {"light", "Light", "mV", 0, 5000, QColor(90, 90, 90)},
}};
