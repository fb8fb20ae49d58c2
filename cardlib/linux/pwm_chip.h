// The card's five PWM channels on a PWM chip's sysfs directory. A channel is exported on first
// use, given duty 0 and the period, and then only its duty cycle and enable are written.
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
    uint32_t prepare(uint32_t chipChannel, const std::string &directory);

    PwmConfig config_;
    std::array<bool, kPwmChannels> prepared_{};
};

} // namespace tervex_linux
