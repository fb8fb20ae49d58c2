#include "speaker_device.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "card_status.h"
#include "kernel_error.h"

namespace tervex_linux {
namespace {

constexpr uint32_t kLowestTone = 21;
constexpr uint32_t kHighestTone = 32766;

// Whether bit `bit` is set in the event device's bitmap for event type `type` (0: the types).
int hasBit(int fd, unsigned type, unsigned bit, bool &set) {
    // Starts zeroed, so bits the kernel does not fill in read as unset. The bit is not checked
    // against the array's size; the callers ask for EV_SND and SND_TONE, which lie well inside it.
    std::array<unsigned long, 4> bits{};
    if (::ioctl(fd, EVIOCGBIT(type, sizeof bits), bits.data()) < 0) {
        return errno;
    }
    constexpr unsigned kBitsPerWord = sizeof(unsigned long) * CHAR_BIT;
    set = (bits[bit / kBitsPerWord] >> (bit % kBitsPerWord) & 1u) != 0;
    return 0;
}

} // namespace

uint32_t toneFrequency(uint32_t tone) {
    // Zero is tested before the clamp, which would otherwise turn "off" into an audible 21 Hz.
    return tone == 0 ? 0 : std::clamp(tone, kLowestTone, kHighestTone);
}

SpeakerDevice::SpeakerDevice(std::string node) : node_(std::move(node)) {}

uint32_t SpeakerDevice::open() {
    device_.reset(::open(node_.c_str(), O_WRONLY | O_CLOEXEC));
    if (!device_.valid()) {
        return deviceError(errno);
    }
    bool sound = false;
    bool tone = false;
    int error = hasBit(device_.get(), 0, EV_SND, sound);
    if (error == 0 && sound) {
        error = hasBit(device_.get(), EV_SND, SND_TONE, tone);
    }
    if (error == 0 && !tone) {
        // An input device of another kind (a keyboard, a mouse): nothing is written to it.
        error = ENOTTY;
    }
    // Without this reset the rejected descriptor would stay valid, and the next setTone would skip
    // open and write to it.
    if (error != 0) {
        device_.reset();
    }
    return deviceError(error);
}

uint32_t SpeakerDevice::setTone(uint32_t tone) {
    if (!device_.valid()) {
        if (const uint32_t status = open(); status != tervex::Ok) {
            return status;
        }
    }
    const uint32_t hertz = toneFrequency(tone);
    // The timestamps stay zero, as the kernel stamps injected events itself. SYN_REPORT ends the
    // packet.
    std::array<input_event, 2> events{};
    events[0].type = EV_SND;
    events[0].code = SND_TONE;
    events[0].value = static_cast<int32_t>(hertz);
    events[1].type = EV_SYN;
    events[1].code = SYN_REPORT;
    const ssize_t written = ::write(device_.get(), events.data(), sizeof events);
    if (written == static_cast<ssize_t>(sizeof events)) {
        sounding_ = hertz != 0;
        return tervex::Ok;
    }
    // errno is copied before the reset, whose close may overwrite it. A short write sets no errno
    // and is reported as EIO.
    const int error = written < 0 ? errno : EIO;
    device_.reset();
    return deviceError(error);
}

void SpeakerDevice::release() {
    // A tone may still sound after a silence that failed, which also closed the node: the
    // silence is tried once more on a node opened anew.
    if (sounding_) {
        setTone(0);
    }
    device_.reset();
}

} // namespace tervex_linux
