// The hostile library of setChaos: seeded decisions per call and the values it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "chaos_hook.h"
#include "tervex_sim.h"

namespace tervex {

using tervex_sim::ChaosCounts;
using tervex_sim::ChaosRates;

class Chaos final : public ChaosHook {
public:
    Chaos(uint64_t seed, ChaosRates rates);

    Effect next() override;
    std::string faultText() override;
    // 0, the library's own codes or any other number.
    uint32_t status() override;
    void writeHostile(const OutArguments &out, TraceLine &line) override;
    int32_t count(int32_t tableSize) override;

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
