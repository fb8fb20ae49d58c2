// An emulated input event device: answers EVIOCGBIT with the event types and sound codes it
// was built with (the PC speaker has EV_SND with SND_TONE and SND_BELL) and records the events
// written to it.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <linux/input.h>

#include "testbed/LinuxTestbed.h"

namespace linux_testbed {

inline const std::string kSpeakerNode = std::string(kNodeDirectory) + "/event3";

class EmulatedSpeaker {
public:
    explicit EmulatedSpeaker(Testbed &testbed, unsigned long types = 1u << EV_SYN | 1u << EV_SND,
                             unsigned long sounds = 1u << SND_BELL | 1u << SND_TONE)
        : testbed_(testbed) {
        testbed.addIoctlNode(
            kSpeakerNode, [types, sounds](unsigned long request, std::vector<uint8_t> &data) {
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
            });
    }

    // The values of the SND_TONE events written, each followed by its EV_SYN.
    std::vector<int> tones() const {
        std::vector<int> values;
        for (const auto &call : testbed_.calls()) {
            if (call.node != kSpeakerNode || call.request != 0) {
                continue;
            }
            for (std::size_t at = 0; at + sizeof(input_event) <= call.data.size();
                 at += sizeof(input_event)) {
                input_event event{};
                std::memcpy(&event, call.data.data() + at, sizeof event);
                if (event.type == EV_SND && event.code == SND_TONE) {
                    values.push_back(event.value);
                }
            }
        }
        return values;
    }
    // Every write ends with a report.
    bool everyToneReported() const {
        for (const auto &call : testbed_.calls()) {
            if (call.node == kSpeakerNode && call.request == 0) {
                input_event last{};
                if (call.data.size() < sizeof last) {
                    return false;
                }
                std::memcpy(&last, call.data.data() + call.data.size() - sizeof last, sizeof last);
                if (last.type != EV_SYN || last.code != SYN_REPORT) {
                    return false;
                }
            }
        }
        return true;
    }

private:
    Testbed &testbed_;
};

} // namespace linux_testbed
