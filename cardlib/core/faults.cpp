/*
 * Numbers each operation's calls from 0 and finds the first listed rule that covers the current
 * one.
 */
#include "faults.h"

#include <utility>

namespace tervex {

FaultSchedule::FaultSchedule(std::vector<FaultRule> rules) : rules_(std::move(rules)) {}

const FaultRule *FaultSchedule::nextCall(Op op) {
    const uint64_t call = callsSoFar_[static_cast<std::size_t>(op)]++;
    for (const auto &rule : rules_) {
        // After 2, times 3 covers calls 2 to 4; testing `call >= rule.after` first keeps the
        // subtraction from wrapping.
        const bool covered = call >= rule.after && (!rule.times || call - rule.after < *rule.times);
        if (rule.op == op && covered) {
            return &rule;
        }
    }
    return nullptr;
}

} // namespace tervex
