// The card's five PWM channels on a PWM chip's sysfs directory. A channel is exported on first
// use, and written once udev has granted its attributes (a bounded wait); a start writes the
// period and the duty cycle in the order the PWM core accepts from the channel's current state
// (it refuses a duty cycle above the period), then enables it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "linux_card_config.h"

namespace tervex_linux {

class PwmChip {
public:
    explicit PwmChip(PwmConfig config);

    // duty 0..255 of the period; run -1 enables the output, 0 disables it.
    uint32_t set(uint32_t channel, uint8_t duty, int32_t run);

private:
    uint32_t exportChannel(uint32_t chipChannel, const std::string &directory) const;
    uint32_t setWaveform(const std::string &directory, uint64_t dutyNs) const;

    PwmConfig config_;
};

} // namespace tervex_linux
