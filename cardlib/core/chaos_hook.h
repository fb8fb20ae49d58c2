// The core's hook for a hostile library (the control interface's chaos): while one is set, every
// call asks it first whether it takes the call over, and how.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "trace.h"

namespace tervex {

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

class ChaosHook {
public:
    enum class Effect { None, Fault, Hostile, Status };

    virtual ~ChaosHook() = default;
    // Decides what happens to the next card call.
    virtual Effect next() = 0;
    // The text of the fault to raise.
    virtual std::string faultText() = 0;
    // A status for a call taken over.
    virtual uint32_t status() = 0;
    // Writes hostile values into every out-argument of `out` and adds them to `line`.
    virtual void writeHostile(const OutArguments &out, TraceLine &line) = 0;
    // GetNumCards, after next(): a hostile count, or `tableSize` when the count is left alone.
    virtual int32_t count(int32_t tableSize) = 0;
};

} // namespace tervex
