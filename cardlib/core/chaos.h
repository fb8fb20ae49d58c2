// The hostile library of setChaos: seeded decisions per call and the values it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "tervex_sim.h"
#include "trace.h"

namespace tervex {

using tervex_sim::ChaosCounts;
using tervex_sim::ChaosRates;

// The out-arguments of one call; null where the call has none.
struct OutArguments {
    uint32_t *cell = nullptr;
    const char *cellKey = "cell"; // its name in the trace line
    uint8_t *byte = nullptr;
    double *numbers = nullptr;
    std::size_t numberCount = 0;
    const char *numbersKey = "values";
    int32_t *length = nullptr; // in: the size of `name`
    char *name = nullptr;
};

class Chaos {
public:
    enum class Effect { None, Fault, Hostile, Status };

    Chaos(uint64_t seed, ChaosRates rates);

    // Decides what happens to the next card call.
    Effect next();
    // The text of the fault to raise.
    std::string faultText();
    // A status for a call taken over: 0, the library's own codes or any other number.
    uint32_t status();
    // Writes hostile values into every out-argument of `out` and adds them to `line`.
    void writeHostile(const OutArguments &out, TraceLine &line);
    // GetNumCards, after next(): a hostile count, or `tableSize` when the count is left alone.
    int32_t count(int32_t tableSize);

    const ChaosCounts &counts() const { return counts_; }

private:
    double unit(); // uniform in [0, 1)
    uint64_t below(uint64_t bound);
    double hostileNumber();
    int32_t hostileLength();
    void hostileName(char *name, std::size_t size);

    std::mt19937_64 random_;
    ChaosRates rates_;
    ChaosCounts counts_;
};

} // namespace tervex
