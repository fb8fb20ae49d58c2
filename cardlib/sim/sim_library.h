// The library's state: the card table, the trace and the outcome of the configuration.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim_card.h"
#include "sim_chaos.h"
#include "sim_trace.h"

namespace tervex_sim {

struct Library {
    std::mutex mutex;
    std::vector<CardModel> cards;
    TraceLog trace;
    std::string configError;
    std::string toldTraceProblem; // the text TervexSim_NextTraceProblem returned last
    std::optional<Chaos> chaos;
};

// The state, configured from TERVEX_SIM_CONFIG and TERVEX_SIM_TRACE on first use.
Library &library();
// Reads both variables again; the caller holds the mutex.
void applyEnvironment(Library &state);
void replaceCards(Library &state, const std::vector<CardConfig> &configs);
std::vector<CardConfig> defaultCards();

// Brings `card` to time `now`, tracing the events that fell due; nullptr outside the table.
CardModel *evaluateCard(Library &state, int32_t card, double now);

} // namespace tervex_sim
