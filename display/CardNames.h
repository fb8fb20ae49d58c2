// What the window calls a card's parts, in the order it lists them, and the texts it shows for
// their readings. The front panel shows the same parts by the same names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <QString>

#include "cardlib/tervex.h" // by path: the panel shares these names without the card library

// A digital output: its caption and its bit in DO_WriteAll's value.
struct OutputName {
    const char *caption;
    int bit;
};

// In the order the "Digital Out" group lists them.
inline constexpr auto kOutputNames = std::to_array<OutputName>({
    {"TTL Out 0", 0},
    {"TTL Out 1", 4},
    {"Relay Out 0", 3},
    {"FET Out 0", 1},
    {"FET Out 1", 2},
});
static_assert(kOutputNames.size() == TERVEX_OUTPUT_COUNT);

// PWM channels 0, 1, ...
inline constexpr auto kPwmChannelNames =
    std::to_array<const char *>({"Relay", "FET 0", "FET 1", "TTL 0", "TTL 1"});
static_assert(kPwmChannelNames.size() == TERVEX_PWM_CHANNEL_COUNT);

// Bits 0, 1, ... of the digital input byte.
inline constexpr auto kInputNames = std::to_array<const char *>(
    {"Isolated In 0", "Isolated In 1", "Isolated In 2", "Isolated In 3", "TTL In 0", "TTL In 1"});
static_assert(kInputNames.size() == TERVEX_INPUT_COUNT);

// An analog reading's line: name + ": " + (reading - offset) + unit.
struct AnalogLine {
    const char *name;
    const char *unit;
    double offset; // subtracted from the reading
};

// Readings 0, 1, ... of AI_ReadAll.
inline constexpr auto kAnalogLines = std::to_array<AnalogLine>({
    {"Internal Temp", "\u00B0C", 0.0},
    {"Humidity", " %RH", 0.0},
    {"12V Power", " mV", 0.0},
    {"3.3V Power", " mV", 0.0},
    {"External Temp", " mV", 460.0},
    {"Light Sensor", " mV", 0.0},
});
static_assert(kAnalogLines.size() == TERVEX_ANALOG_COUNT);

// Shown in place of a reading that is not a number (NaN or an infinity, as a card without that
// sensor gives): what is not known is never shown as a value, nor with a unit.
inline constexpr char kNoReadingText[] = "not available";

// `reading` as valueText() writes it, or kNoReadingText when it is not a finite number.
QString readingText(double reading);

// Reading `index` (below kAnalogLines.size()) as the window shows it: "External Temp: 250.0 mV",
// "12V Power: not available".
QString analogReadingText(std::size_t index, double reading);

// The restart choices of the watchdog event handler, by their base action code.
struct RestartChoice {
    const char *caption;
    uint32_t base;
};
inline constexpr std::array<RestartChoice, 3> kRestartChoices{{
    {"\"Mostly Soft\" Restart", 4},
    {"\"Soft\" Restart", 2},
    {"Do Not Restart", 0},
}};
// Added to the base action code by the "Disable Watchdog Timer" box.
inline constexpr char kDisableWatchdogCaption[] = "Disable Watchdog Timer";

// An action code in the captions the user chose it by ("\"Soft\" Restart, Disable Watchdog
// Timer"); a code no choice makes is "action <code>".
QString restartActionText(uint32_t code);
