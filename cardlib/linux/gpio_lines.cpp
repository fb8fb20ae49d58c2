/*
 * Maps the card's input and output bits onto GPIO lines held through a single kernel line request.
 * The constructor gives each wired bit an index into one shared offset list, and reads and writes
 * translate between card bits and those indexes. Each read or write first calls request(), which
 * returns at once while the request is held. A device that has gone drops the request, so the next
 * call makes a new one and the next write configures the outputs again.
 */
#include "gpio_lines.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>

#include "card_status.h"
#include "kernel_error.h"

namespace tervex_linux {
namespace {

constexpr char kConsumer[] = "wdg-sample";

// Call order fixes the numbering, because an index is the list's size before the push. With inputs
// 0 and 2 at offsets 17 and 4 and output 0 at offset 9, the list is 17, 4, 9; inputs 0 and 2 get
// indexes 0 and 1, and output 0 gets index 2.
template <std::size_t N>
void addLines(const std::array<std::optional<uint32_t>, N> &offsets, std::vector<uint32_t> &request,
              std::array<int, N> &index) {
    for (std::size_t bit = 0; bit < N; ++bit) {
        index[bit] = -1;
        if (offsets[bit]) {
            index[bit] = static_cast<int>(request.size());
            request.push_back(*offsets[bit]);
        }
    }
}

} // namespace

GpioLines::GpioLines(GpioConfig config) : config_(std::move(config)) {
    addLines(config_.inputs, offsets_, inputLine_);
    addLines(config_.outputs, offsets_, outputLine_);
}

// Unwired bits and bits at N or above drop out. In a request where output 0 has index 2, card bits
// 0x01 give mask 0x04.
template <std::size_t N>
uint64_t GpioLines::lineMask(const std::array<int, N> &lines, uint32_t cardBits) const {
    uint64_t mask = 0;
    for (std::size_t bit = 0; bit < N; ++bit) {
        if (lines[bit] >= 0 && (cardBits & (1u << bit)) != 0) {
            mask |= uint64_t{1} << lines[bit];
        }
    }
    return mask;
}

template <std::size_t N>
uint8_t GpioLines::cardBits(const std::array<int, N> &lines, uint64_t lineBits) {
    unsigned bits = 0;
    for (std::size_t bit = 0; bit < N; ++bit) {
        if (lines[bit] >= 0 && (lineBits & (uint64_t{1} << lines[bit])) != 0) {
            bits |= 1u << bit;
        }
    }
    return static_cast<uint8_t>(bits);
}

// `levels` is assigned only on success.
uint32_t GpioLines::readInputs(uint8_t &levels) {
    uint64_t bits = 0;
    if (const uint32_t status = values(lineMask(inputLine_, 0xFF), bits); status != tervex::Ok) {
        return status;
    }
    levels = cardBits(inputLine_, bits);
    return tervex::Ok;
}

uint32_t GpioLines::readOutputs(uint8_t &levels) {
    uint64_t bits = 0;
    if (const uint32_t status = values(lineMask(outputLine_, 0xFF), bits); status != tervex::Ok) {
        return status;
    }
    levels = cardBits(outputLine_, bits);
    return tervex::Ok;
}

// The mask names every wired output, so a wired bit that is 0 in `value` is driven low, not
// skipped. With only inputs wired this returns Ok and changes nothing.
uint32_t GpioLines::writeOutputs(uint32_t value) {
    if (const uint32_t status = request(); status != tervex::Ok) {
        return status;
    }
    gpio_v2_line_values lineValues{};
    lineValues.mask = lineMask(outputLine_, 0xFF);
    lineValues.bits = lineMask(outputLine_, value);
    if (lineValues.mask == 0) {
        return tervex::Ok;
    }
    if (!outputsConfigured_) {
        return configureOutputs(lineValues.mask, lineValues.bits);
    }
    if (::ioctl(lines_.get(), GPIO_V2_LINE_SET_VALUES_IOCTL, &lineValues) != 0) {
        return closeIfGone(lines_, errno);
    }
    return tervex::Ok;
}

// Direction and levels go in one ioctl, so no output drives a level other than the one being
// written. The flag is set only after success, so a failed attempt is repeated by the next write.
uint32_t GpioLines::configureOutputs(uint64_t mask, uint64_t bits) {
    // The other lines keep their flags of none: they stay as they are.
    gpio_v2_line_config config{};
    config.num_attrs = 2;
    config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_FLAGS;
    config.attrs[0].attr.flags = GPIO_V2_LINE_FLAG_OUTPUT;
    config.attrs[0].mask = mask;
    config.attrs[1].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
    config.attrs[1].attr.values = bits;
    config.attrs[1].mask = mask;
    if (::ioctl(lines_.get(), GPIO_V2_LINE_SET_CONFIG_IOCTL, &config) != 0) {
        return closeIfGone(lines_, errno);
    }
    outputsConfigured_ = true;
    return tervex::Ok;
}

uint32_t GpioLines::values(uint64_t mask, uint64_t &bits) {
    if (const uint32_t status = request(); status != tervex::Ok) {
        return status;
    }
    if (mask == 0) {
        bits = 0;
        return tervex::Ok;
    }
    gpio_v2_line_values lineValues{};
    lineValues.mask = mask;
    if (::ioctl(lines_.get(), GPIO_V2_LINE_GET_VALUES_IOCTL, &lineValues) != 0) {
        return closeIfGone(lines_, errno);
    }
    bits = lineValues.bits & mask;
    return tervex::Ok;
}

// The chip descriptor is needed only to obtain the request, which has a descriptor of its own.
uint32_t GpioLines::request() {
    if (lines_.valid()) {
        return tervex::Ok;
    }
    if (offsets_.empty()) {
        return tervex::NotSupported;
    }
    const tervex::UniqueFd chip(::open(config_.chip.c_str(), O_RDWR | O_CLOEXEC));
    if (!chip.valid()) {
        return deviceError(errno);
    }
    gpio_v2_line_request lineRequest{};
    for (std::size_t i = 0; i < offsets_.size(); ++i) {
        lineRequest.offsets[i] = offsets_[i];
    }
    lineRequest.num_lines = static_cast<uint32_t>(offsets_.size());
    std::memcpy(lineRequest.consumer, kConsumer, sizeof kConsumer);
    // No flags: every line keeps its direction and level (an output goes on driving its level).
    lineRequest.fd = -1;
    if (::ioctl(chip.get(), GPIO_V2_GET_LINE_IOCTL, &lineRequest) != 0) {
        return deviceError(errno);
    }
    if (lineRequest.fd < 0) {
        return deviceError(EIO);
    }
    lines_.reset(lineRequest.fd);
    // New lines come without a direction, so an earlier request's configuration no longer counts.
    outputsConfigured_ = false;
    return tervex::Ok;
}

} // namespace tervex_linux
