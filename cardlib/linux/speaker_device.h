// The speaker as an input event device: tones are EV_SND/SND_TONE events, 0 silences it. The
// node must say it takes SND_TONE (the PC speaker's pcspkr does) before anything is written.
#pragma once

#include <cstdint>
#include <string>

#include "unique_fd.h"

namespace tervex_linux {

// The frequency the speaker is given for a tone value: 0 stays 0 (off); pcspkr plays only
// 20 < f < 32767 Hz and silences anything else, so a value outside that range is brought to
// its nearest end: 65279 ("Tone Fastest") plays the highest tone, 32766 Hz.
uint32_t toneFrequency(uint32_t tone);

class SpeakerDevice {
public:
    explicit SpeakerDevice(std::string node);

    uint32_t setTone(uint32_t tone);
    // Silences a sounding speaker and closes the node.
    void release();

private:
    uint32_t open();

    std::string node_;
    tervex::UniqueFd device_; // opened on first use, again after the device went away
    bool sounding_ = false;
};

} // namespace tervex_linux
