// An emulated GPIO chip on the v2 character device uAPI, as drivers/gpio/gpiolib-cdev.c
// treats a line request: a line whose flags name a direction takes it (an output at the value
// the request gives it, 0 without one), a line without one stays as it is; a line request's
// file sets values only on outputs (EPERM otherwise) and takes a new config with
// GPIO_V2_LINE_SET_CONFIG_IOCTL by the same rules. Lines may be wired: an input looped back to
// an output sees its level, and a line held (shorted) keeps its level whatever drives it.
#pragma once

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/gpio.h>

#include "testbed/LinuxTestbed.h"

namespace linux_testbed {

inline const std::string kChipNode = std::string(kNodeDirectory) + "/gpiochip0";
inline const std::string kLinesNode = std::string(kNodeDirectory) + "/gpiochip0-lines";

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

    // The level a line sees (an input) or drives (an output), as the hardware has it.
    void setLevel(uint32_t offset, bool high) {
        const std::lock_guard lock(mutex_);
        lines_[offset].high = high;
    }
    // A line some earlier user left an output at `high`.
    void setOutput(uint32_t offset, bool high) {
        const std::lock_guard lock(mutex_);
        lines_[offset] = {true, high};
    }
    bool level(uint32_t offset) const {
        const std::lock_guard lock(mutex_);
        return levelOf(offset);
    }
    // Input line `input` wired back to line `output`: it sees the level `output` drives.
    void loop(uint32_t output, uint32_t input) {
        const std::lock_guard lock(mutex_);
        loops_[input] = output;
    }
    // Line `offset` held at `high` (shorted to a supply or to ground): it reads so, whatever
    // is written to it.
    void hold(uint32_t offset, bool high) {
        const std::lock_guard lock(mutex_);
        held_[offset] = high;
    }
    bool isOutput(uint32_t offset) const {
        const std::lock_guard lock(mutex_);
        const auto found = lines_.find(offset);
        return found != lines_.end() && found->second.output;
    }
    void failLines(int error) {
        const std::lock_guard lock(mutex_);
        linesError_ = error;
    }
    std::vector<gpio_v2_line_request> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    // The configs given to the line request after it was made.
    std::vector<gpio_v2_line_config> configs() const {
        const std::lock_guard lock(mutex_);
        return configs_;
    }
    std::vector<unsigned long> lineCalls() const { return testbed_.requests(kLinesNode); }

private:
    struct Line {
        bool output = false;
        bool high = false;
    };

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
        apply(lineRequest.config);
        return 0;
    }

    // The flags and the output value of request line `index` under `config`.
    static uint64_t lineFlags(const gpio_v2_line_config &config, uint32_t index) {
        uint64_t flags = config.flags;
        for (uint32_t i = 0; i < config.num_attrs; ++i) {
            const auto &attr = config.attrs[i];
            if (attr.attr.id == GPIO_V2_LINE_ATTR_ID_FLAGS && (attr.mask >> index & 1u) != 0) {
                flags = attr.attr.flags;
            }
        }
        return flags;
    }
    static bool outputValue(const gpio_v2_line_config &config, uint32_t index) {
        for (uint32_t i = 0; i < config.num_attrs; ++i) {
            const auto &attr = config.attrs[i];
            if (attr.attr.id == GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES &&
                (attr.mask >> index & 1u) != 0) {
                return (attr.attr.values >> index & 1u) != 0;
            }
        }
        return false;
    }

    // The level line `offset` has, with its wiring; with mutex_ held.
    bool levelOf(uint32_t offset) const {
        if (const auto held = held_.find(offset); held != held_.end()) {
            return held->second;
        }
        if (const auto looped = loops_.find(offset); looped != loops_.end()) {
            return levelOf(looped->second);
        }
        const auto found = lines_.find(offset);
        return found != lines_.end() && found->second.high;
    }

    void apply(const gpio_v2_line_config &config) {
        const auto &lineRequest = requests_.back();
        for (uint32_t i = 0; i < lineRequest.num_lines; ++i) {
            auto &line = lines_[lineRequest.offsets[i]];
            const uint64_t flags = lineFlags(config, i);
            if ((flags & GPIO_V2_LINE_FLAG_OUTPUT) != 0) {
                line = {true, outputValue(config, i)};
            } else if ((flags & GPIO_V2_LINE_FLAG_INPUT) != 0) {
                line.output = false;
            }
        }
    }

    int lines(unsigned long request, std::vector<uint8_t> &data) {
        const std::lock_guard lock(mutex_);
        if (linesError_ != 0) {
            return linesError_;
        }
        if (requests_.empty()) {
            return EBADF;
        }
        if (request == GPIO_V2_LINE_SET_CONFIG_IOCTL) {
            gpio_v2_line_config config{};
            std::memcpy(&config, data.data(), sizeof config);
            configs_.push_back(config);
            apply(config);
            return 0;
        }
        const auto &lineRequest = requests_.back();
        gpio_v2_line_values values{};
        std::memcpy(&values, data.data(), sizeof values);
        for (uint32_t i = 0; i < lineRequest.num_lines; ++i) {
            const uint64_t bit = uint64_t{1} << i;
            if ((values.mask & bit) == 0) {
                continue;
            }
            auto &line = lines_[lineRequest.offsets[i]];
            if (request == GPIO_V2_LINE_GET_VALUES_IOCTL) {
                const bool high = levelOf(lineRequest.offsets[i]);
                values.bits = high ? values.bits | bit : values.bits & ~bit;
            } else if (request == GPIO_V2_LINE_SET_VALUES_IOCTL) {
                if (!line.output) {
                    return EPERM;
                }
                line.high = (values.bits & bit) != 0;
            } else {
                return ENOTTY;
            }
        }
        std::memcpy(data.data(), &values, sizeof values);
        return 0;
    }

    Testbed &testbed_;
    mutable std::mutex mutex_;
    std::map<uint32_t, Line> lines_;
    std::map<uint32_t, uint32_t> loops_; // input line -> the output line it is wired to
    std::map<uint32_t, bool> held_;
    std::vector<gpio_v2_line_request> requests_;
    std::vector<gpio_v2_line_config> configs_;
    int linesError_ = 0;
};

} // namespace linux_testbed
