// An emulated input event device: answers EVIOCGBIT with the event types and sound codes it
// was built with (the PC speaker has EV_SND with SND_TONE and SND_BELL) and records the events
// written to it.
#pragma once

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <linux/input.h>

#include "testbed/LinuxTestbed.h"

namespace linux_testbed {

inline const std::string kSpeakerNode = std::string(kNodeDirectory) + "/event3";

class EmulatedSpeaker {
public:
    explicit EmulatedSpeaker(Testbed &testbed, unsigned long types = 1u << EV_SYN | 1u << EV_SND,
                             unsigned long sounds = 1u << SND_BELL | 1u << SND_TONE) {
        NodeDriver driver;
        driver.ioctl = [types, sounds](unsigned long request, std::vector<uint8_t> &data) {
            const auto bits = [&](unsigned long mask) {
                std::fill(data.begin(), data.end(), 0);
                std::memcpy(data.data(), &mask, std::min(data.size(), sizeof mask));
                return 0;
            };
            if (request == EVIOCGBIT(0, data.size())) {
                return bits(types);
            }
            if (request == EVIOCGBIT(EV_SND, data.size())) {
                return bits(sounds);
            }
            return ENOTTY;
        };
        driver.write = [this](const std::vector<uint8_t> &data) {
            const std::lock_guard lock(mutex_);
            if (toTake_ > 0) {
                --toTake_;
            } else if (failures_ > 0) {
                --failures_;
                return writeError_;
            }
            written_.push_back(data);
            return 0;
        };
        testbed.addDriverNode(kSpeakerNode, std::move(driver));
    }

    // After `after` more writes taken, the next `times` are refused with `error`, as a device
    // that went away would refuse them; a refused write sounds no tone.
    void failWrites(int error, int times = 1, int after = 0) {
        const std::lock_guard lock(mutex_);
        writeError_ = error;
        failures_ = times;
        toTake_ = after;
    }

    // The values of the SND_TONE events the device took, each followed by its EV_SYN.
    std::vector<int> tones() const {
        const std::lock_guard lock(mutex_);
        std::vector<int> values;
        for (const auto &data : written_) {
            for (std::size_t at = 0; at + sizeof(input_event) <= data.size();
                 at += sizeof(input_event)) {
                input_event event{};
                std::memcpy(&event, data.data() + at, sizeof event);
                if (event.type == EV_SND && event.code == SND_TONE) {
                    values.push_back(event.value);
                }
            }
        }
        return values;
    }
    // Every write ends with a report.
    bool everyToneReported() const {
        const std::lock_guard lock(mutex_);
        for (const auto &data : written_) {
            input_event last{};
            if (data.size() < sizeof last) {
                return false;
            }
            std::memcpy(&last, data.data() + data.size() - sizeof last, sizeof last);
            if (last.type != EV_SYN || last.code != SYN_REPORT) {
                return false;
            }
        }
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<uint8_t>> written_; // each write the device took, whole
    int writeError_ = 0;
    int failures_ = 0;
    int toTake_ = 0;
};

} // namespace linux_testbed
