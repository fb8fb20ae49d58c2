// An emulated PWM chip's sysfs directory, as drivers/pwm/sysfs.c and the PWM core treat it:
// writing a channel number to `export` makes pwmN (period, duty_cycle and enable at 0), and
// every write to a channel is applied as a whole state, which the core refuses with EINVAL
// when its period is 0 or its duty cycle exceeds its period.
#pragma once

#include <cerrno>
#include <charconv>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testbed/LinuxTestbed.h"

namespace linux_testbed {

class EmulatedPwmChip {
public:
    explicit EmulatedPwmChip(Testbed &testbed, unsigned channels = 8,
                             const std::string &name = "pwmchip0")
        : path(
              testbed.addDevice("pwm", name, {{"npwm", std::to_string(channels)}, {"export", ""}})),
          testbed_(testbed) {
        testbed.checkWrites(path, "export", [this, channels](const std::string &text) {
            const auto channel = number(text);
            if (!channel || *channel >= channels) {
                return EINVAL;
            }
            const std::lock_guard lock(mutex_);
            if (channels_.contains(static_cast<unsigned>(*channel))) {
                return EBUSY;
            }
            addChannel(static_cast<unsigned>(*channel), {});
            return 0;
        });
    }

    // A channel exported before the card came, in the state someone left it.
    void exported(unsigned channel, uint64_t period, uint64_t duty, bool enabled = false) {
        const std::lock_guard lock(mutex_);
        addChannel(channel, {period, duty, enabled});
    }

    // The state of an exported channel: "period/duty/enable", as the writes left it.
    std::string state(unsigned channel) const {
        const std::lock_guard lock(mutex_);
        const auto &found = channels_.at(channel);
        return std::to_string(found.period) + "/" + std::to_string(found.duty) + "/" +
               (found.enabled ? "1" : "0");
    }
    // The attributes written, in order: "pwm6/period 1000000", "pwm6/enable 1", ...
    std::vector<std::string> writes() const {
        const std::lock_guard lock(mutex_);
        return writes_;
    }
    std::string exports() const { return testbed_.fileContents(path + "/export"); }

    // The chip's directory as the testbed made it, which a card file may name.
    const std::string path;

private:
    struct Channel {
        uint64_t period = 0;
        uint64_t duty = 0;
        bool enabled = false;
    };

    static std::optional<uint64_t> number(std::string text) {
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
            return std::nullopt;
        }
        return value;
    }

    void addChannel(unsigned channel, Channel state) {
        channels_[channel] = state;
        const std::string name = "pwm" + std::to_string(channel);
        const std::string directory =
            testbed_.addDevice("pwm", name,
                               {{"period", std::to_string(state.period)},
                                {"duty_cycle", std::to_string(state.duty)},
                                {"enable", state.enabled ? "1" : "0"}},
                               path);
        for (const char *attribute : {"period", "duty_cycle", "enable"}) {
            testbed_.checkWrites(directory, attribute,
                                 [this, channel, name, attribute](const std::string &text) {
                                     return store(channel, name + "/" + attribute, text);
                                 });
        }
    }

    int store(unsigned channel, const std::string &attribute, const std::string &text) {
        const auto value = number(text);
        const std::lock_guard lock(mutex_);
        writes_.push_back(attribute + " " + text);
        Channel next = channels_.at(channel);
        if (!value) {
            return EINVAL;
        }
        if (attribute.ends_with("/period")) {
            next.period = *value;
        } else if (attribute.ends_with("/duty_cycle")) {
            next.duty = *value;
        } else if (*value > 1) {
            return EINVAL;
        } else {
            next.enabled = *value == 1;
        }
        if (next.period == 0 || next.duty > next.period) {
            return EINVAL;
        }
        channels_[channel] = next;
        return 0;
    }

    Testbed &testbed_;
    mutable std::mutex mutex_;
    std::map<unsigned, Channel> channels_;
    std::vector<std::string> writes_;
};

} // namespace linux_testbed
