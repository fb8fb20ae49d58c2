// Emulated drivers on a umockdev testbed, for the Linux card's tests and benchmarks: a
// watchdog that answers the watchdog core's ioctls, and a GPIO chip that answers line
// requests. Each records what reached it.
#pragma once

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/gpio.h>
#include <linux/watchdog.h>

#include "testbed/LinuxTestbed.h"

namespace linux_testbed {

inline const std::string kWatchdogNode = std::string(kNodeDirectory) + "/watchdog0";

inline int intArgument(const std::vector<uint8_t> &data) {
    int value = 0;
    std::memcpy(&value, data.data(), std::min(data.size(), sizeof value));
    return value;
}

// A watchdog driver: answers the ioctls of the watchdog core, each with the errno the test
// chose for it (0 unless told).
class EmulatedWatchdog {
public:
    explicit EmulatedWatchdog(
        Testbed &testbed, const std::vector<std::pair<std::string, std::string>> &attributes =
                              {{"identity", "iTCO_wdt"}, {"timeout", "30"}, {"fw_version", "7"}})
        : testbed_(testbed) {
        sysfs = testbed.addDevice("watchdog", "watchdog0", attributes);
        testbed.addIoctlNode(kWatchdogNode, [this](unsigned long request, std::vector<uint8_t> &) {
            const std::lock_guard lock(mutex_);
            const auto failure = failures_.find(request);
            return failure == failures_.end() ? 0 : failure->second;
        });
    }

    void fail(unsigned long request, int error) {
        const std::lock_guard lock(mutex_);
        failures_[request] = error;
    }

    // What reached the node, in order: "SETOPTIONS ENABLECARD", "SETTIMEOUT 4", "KEEPALIVE",
    // "write V", ...
    std::vector<std::string> calls() const {
        std::vector<std::string> text;
        for (const auto &call : testbed_.calls()) {
            if (call.node == kWatchdogNode) {
                text.push_back(describe(call));
            }
        }
        return text;
    }

    std::string sysfs;

private:
    static std::string describe(const DeviceCall &call) {
        switch (call.request) {
        case 0:
            return "write " + std::string(call.data.begin(), call.data.end());
        case WDIOC_SETOPTIONS: {
            const int options = intArgument(call.data);
            return options == WDIOS_ENABLECARD    ? "SETOPTIONS ENABLECARD"
                   : options == WDIOS_DISABLECARD ? "SETOPTIONS DISABLECARD"
                                                  : "SETOPTIONS " + std::to_string(options);
        }
        case WDIOC_SETTIMEOUT:
            return "SETTIMEOUT " + std::to_string(intArgument(call.data));
        case WDIOC_KEEPALIVE:
            return "KEEPALIVE";
        case WDIOC_GETTIMEOUT:
            return "GETTIMEOUT";
        default:
            return "ioctl " + std::to_string(call.request);
        }
    }

    Testbed &testbed_;
    mutable std::mutex mutex_;
    std::map<unsigned long, int> failures_;
};

inline const std::string kChipNode = std::string(kNodeDirectory) + "/gpiochip0";
inline const std::string kLinesNode = std::string(kNodeDirectory) + "/gpiochip0-lines";
inline const std::string kSpeakerNode = std::string(kNodeDirectory) + "/event3";

// A GPIO chip: a line request opens the node that stands for the request's file, whose
// ioctls get and set the levels of the requested lines.
class EmulatedGpioChip {
public:
    explicit EmulatedGpioChip(Testbed &testbed) : testbed_(testbed) {
        testbed.addIoctlNode(kLinesNode, [this](unsigned long request, std::vector<uint8_t> &data) {
            return lines(request, data);
        });
        testbed.addIoctlNode(kChipNode, [this](unsigned long request, std::vector<uint8_t> &data) {
            return chip(request, data);
        });
    }

    void setLevel(uint32_t offset, bool high) {
        const std::lock_guard lock(mutex_);
        levels_[offset] = high;
    }
    bool level(uint32_t offset) const {
        const std::lock_guard lock(mutex_);
        const auto found = levels_.find(offset);
        return found != levels_.end() && found->second;
    }
    void failLines(int error) {
        const std::lock_guard lock(mutex_);
        linesError_ = error;
    }
    std::vector<gpio_v2_line_request> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<unsigned long> lineCalls() const { return testbed_.requests(kLinesNode); }

private:
    int chip(unsigned long request, std::vector<uint8_t> &data) {
        if (request != GPIO_V2_GET_LINE_IOCTL) {
            return ENOTTY;
        }
        gpio_v2_line_request lineRequest{};
        std::memcpy(&lineRequest, data.data(), sizeof lineRequest);
        const int fd = ::open(kLinesNode.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            return errno;
        }
        lineRequest.fd = fd;
        std::memcpy(data.data(), &lineRequest, sizeof lineRequest);
        const std::lock_guard lock(mutex_);
        requests_.push_back(lineRequest);
        return 0;
    }

    int lines(unsigned long request, std::vector<uint8_t> &data) {
        const std::lock_guard lock(mutex_);
        if (linesError_ != 0) {
            return linesError_;
        }
        if (requests_.empty()) {
            return EBADF;
        }
        const auto &lineRequest = requests_.back();
        gpio_v2_line_values values{};
        std::memcpy(&values, data.data(), sizeof values);
        for (uint32_t i = 0; i < lineRequest.num_lines; ++i) {
            const uint64_t bit = uint64_t{1} << i;
            if ((values.mask & bit) == 0) {
                continue;
            }
            if (request == GPIO_V2_LINE_GET_VALUES_IOCTL) {
                values.bits =
                    levels_[lineRequest.offsets[i]] ? values.bits | bit : values.bits & ~bit;
            } else if (request == GPIO_V2_LINE_SET_VALUES_IOCTL) {
                levels_[lineRequest.offsets[i]] = (values.bits & bit) != 0;
            } else {
                return ENOTTY;
            }
        }
        std::memcpy(data.data(), &values, sizeof values);
        return 0;
    }

    Testbed &testbed_;
    mutable std::mutex mutex_;
    std::map<uint32_t, bool> levels_;
    std::vector<gpio_v2_line_request> requests_;
    int linesError_ = 0;
};

} // namespace linux_testbed
