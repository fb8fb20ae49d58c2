// The speaker as an input event device: tones are EV_SND/SND_TONE events, 0 silences it.
#pragma once

#include <cstdint>
#include <string>

#include "unique_fd.h"

namespace tervex_linux {

class SpeakerDevice {
public:
    explicit SpeakerDevice(std::string node);

    uint32_t setTone(uint32_t hertz);

private:
    std::string node_;
    UniqueFd device_; // opened on first use, again after the device went away
};

} // namespace tervex_linux
