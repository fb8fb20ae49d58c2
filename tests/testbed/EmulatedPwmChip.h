// An emulated PWM chip's sysfs directory, as drivers/pwm/sysfs.c and the PWM core treat it:
// writing a channel number to `export` makes pwmN (period, duty_cycle and enable at 0), and
// every write to a channel is applied as a whole state, which the core refuses with EINVAL
// when its period is 0 or its duty cycle exceeds its period. It may also stand for the chip
// as the udev rule grants it to a user without root, a moment after each export.
#pragma once

#include <cerrno>
#include <charconv>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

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

    ~EmulatedPwmChip() {
        for (auto &grant : grants_) {
            grant.join();
        }
    }
    EmulatedPwmChip(const EmulatedPwmChip &) = delete;
    EmulatedPwmChip &operator=(const EmulatedPwmChip &) = delete;

    // The chip as packaging/60-wdg-sample.rules leaves it for the group, and an Unprivileged
    // user in its place: `export` is theirs from the start; a channel's period, duty_cycle and
    // enable are writable by nobody but root as the export makes them, and theirs `delay` after
    // it, as udev runs the rule a moment after the export has returned; never without a delay
    // (the rule not installed). Others' rights stand for the group's.
    void applyUdevRule(std::optional<std::chrono::milliseconds> delay) {
        for (std::string directory = path; directory.size() > 1;
             directory.resize(directory.rfind('/'))) {
            ::chmod((testbed_.root() + directory).c_str(), 0755);
        }
        ::chmod(testbed_.root().c_str(), 0755);
        ::chmod((testbed_.root() + path + "/export").c_str(), 0666);
        const std::lock_guard lock(mutex_);
        ruled_ = true;
        grantDelay_ = delay;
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
    // The channels exported, in order.
    std::vector<unsigned> channelsExported() const {
        const std::lock_guard lock(mutex_);
        std::vector<unsigned> list;
        for (const auto &entry : channels_) {
            list.push_back(entry.first);
        }
        return list;
    }
    // The attributes written, in order: "pwm6/period 1000000", "pwm6/enable 1", ...
    std::vector<std::string> writes() const {
        const std::lock_guard lock(mutex_);
        return writes_;
    }
    std::string exports() const { return testbed_.fileContents(path + "/export"); }
    // The next `times` writes `write` ("pwm4/enable 0") are refused with `error`, as a driver
    // that cannot apply the state refuses it; the channel keeps its state.
    void refuse(const std::string &write, int error, int times = 1) {
        const std::lock_guard lock(mutex_);
        refusals_[write] = {error, times};
    }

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
        if (ruled_) {
            chmodAttributes(directory, 0444);
            if (grantDelay_) {
                grants_.emplace_back([this, directory, delay = *grantDelay_] {
                    std::this_thread::sleep_for(delay);
                    chmodAttributes(directory, 0666);
                });
            }
        }
    }

    void chmodAttributes(const std::string &directory, mode_t mode) const {
        for (const char *attribute : {"period", "duty_cycle", "enable"}) {
            ::chmod((testbed_.root() + directory + "/" + attribute).c_str(), mode);
        }
    }

    int store(unsigned channel, const std::string &attribute, const std::string &text) {
        const auto value = number(text);
        const std::lock_guard lock(mutex_);
        writes_.push_back(attribute + " " + text);
        if (auto refusal = refusals_.find(writes_.back());
            refusal != refusals_.end() && refusal->second.times > 0) {
            --refusal->second.times;
            return refusal->second.error;
        }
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
    struct Refusal {
        int error = 0;
        int times = 0;
    };
    std::map<std::string, Refusal> refusals_;
    bool ruled_ = false;
    std::optional<std::chrono::milliseconds> grantDelay_;
    std::vector<std::thread> grants_; // udev running the rule for each export
};

} // namespace linux_testbed
