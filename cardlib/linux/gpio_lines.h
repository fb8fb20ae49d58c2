// The card's inputs and outputs on a GPIO character device: one line request for all of them,
// made on first use and made again after the chip went away. The lines are requested as they
// are (no direction, no value), so that reading never changes a level or a direction; the
// first write makes the outputs outputs, at exactly the values it writes.
#pragma once

#include <cstdint>
#include <vector>

#include "linux_card_config.h"
#include "unique_fd.h"

namespace tervex_linux {

class GpioLines {
public:
    explicit GpioLines(GpioConfig config);

    uint32_t readInputs(uint8_t &levels);
    uint32_t writeOutputs(uint32_t value);
    uint32_t readOutputs(uint8_t &levels);

private:
    // Card bits (input or output bit n) to and from the request's line bits.
    template <std::size_t N>
    uint64_t lineMask(const std::array<int, N> &lines, uint32_t cardBits) const;
    template <std::size_t N>
    static uint8_t cardBits(const std::array<int, N> &lines, uint64_t lineBits);

    uint32_t request();
    uint32_t values(uint64_t mask, uint64_t &bits);
    uint32_t configureOutputs(uint64_t mask, uint64_t bits);

    GpioConfig config_;
    std::vector<uint32_t> offsets_;              // the request's lines: inputs, then outputs
    std::array<int, kInputLines> inputLine_{};   // index into offsets_, -1 when not wired
    std::array<int, kOutputLines> outputLine_{}; // index into offsets_, -1 when not wired
    tervex::UniqueFd lines_;
    bool outputsConfigured_ = false; // the outputs of this request are outputs
};

} // namespace tervex_linux
