#include "speaker_device.h"

#include <array>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include "card_status.h"
#include "sysfs_file.h"

namespace tervex_linux {

SpeakerDevice::SpeakerDevice(std::string node) : node_(std::move(node)) {}

uint32_t SpeakerDevice::setTone(uint32_t hertz) {
    if (hertz > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        return tervex::BadArgument;
    }
    if (!device_.valid()) {
        device_.reset(::open(node_.c_str(), O_WRONLY | O_CLOEXEC));
        if (!device_.valid()) {
            return deviceError(errno);
        }
    }
    std::array<input_event, 2> events{};
    events[0].type = EV_SND;
    events[0].code = SND_TONE;
    events[0].value = static_cast<int32_t>(hertz);
    events[1].type = EV_SYN;
    events[1].code = SYN_REPORT;
    const ssize_t written = ::write(device_.get(), events.data(), sizeof events);
    if (written == static_cast<ssize_t>(sizeof events)) {
        return tervex::Ok;
    }
    const int error = written < 0 ? errno : EIO;
    device_.reset();
    return deviceError(error);
}

} // namespace tervex_linux
