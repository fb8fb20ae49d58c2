// The kernel devices one Linux card is made of, as its card file names them. Only the watchdog
// is required; a part left out answers its operations with EOPNOTSUPP.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "tervex.h"

namespace tervex_linux {

inline constexpr std::size_t kInputLines = TERVEX_INPUT_COUNT;
inline constexpr std::size_t kOutputLines = TERVEX_OUTPUT_COUNT;
inline constexpr std::size_t kPwmChannels = TERVEX_PWM_CHANNEL_COUNT;

// A hwmon chip, by its `name` attribute or by its sysfs directory (a path starting with '/'),
// and its channels ("temp1", "humidity1", "in0", "fan1", "curr1"): the card temperature, the
// fan and the six readings of AI_ReadAll (reading 2, the 12 V supply, also gives the voltage
// bits of the status byte). A reading without a channel reads as NaN.
struct HwmonConfig {
    std::string chip;
    std::optional<std::string> temperature;
    std::optional<std::string> fan;
    std::array<std::optional<std::string>, TERVEX_ANALOG_COUNT> analog;
};

// A GPIO character device and the line offsets of the inputs (bits 0-5 of DI_ReadAll) and the
// outputs (bits 0-4 of DO_WriteAll); a bit without a line reads as 0 and is not written.
struct GpioConfig {
    std::string chip;
    std::array<std::optional<uint32_t>, kInputLines> inputs;
    std::array<std::optional<uint32_t>, kOutputLines> outputs;
};

// A PWM chip's sysfs directory, the chip channel of each card channel and the
// period in nanoseconds.
struct PwmConfig {
    std::string chip;
    std::array<std::optional<uint32_t>, kPwmChannels> channels;
    uint64_t periodNs = 1000000;
};

struct LinuxCardConfig {
    std::string watchdog; // the device node, e.g. /dev/watchdog0
    // Whether the watchdog's time-out resets the machine, as the card file says; unset: as its
    // driver shows (any watchdog but softdog loaded with soft_noboot).
    std::optional<bool> timeoutResets;
    std::optional<HwmonConfig> hwmon;
    std::optional<GpioConfig> gpio;
    std::optional<PwmConfig> pwm;
    std::optional<std::string> speaker; // an input event device that takes EV_SND/SND_TONE
};

} // namespace tervex_linux
