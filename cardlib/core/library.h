// The library's state: the card table, the trace and the outcome of the configuration.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "card.h"
#include "card_file.h"
#include "chaos.h"
#include "faults.h"
#include "trace.h"
#include "virtual_card_config.h"

namespace tervex {

// The clock and the faults of the control header, which the core implements.
using tervex_sim::Fault;
using tervex_sim::now;

// One card of the table, of either kind, and the fault rules its calls go through.
struct CardSlot {
    std::unique_ptr<tervex::Card> card;
    FaultSchedule faults;
};

struct Library {
    std::mutex mutex;
    std::vector<CardSlot> cards;
    TraceLog trace;
    std::string configError;
    std::string toldTraceProblem; // the text TervexSim_NextTraceProblem returned last
    std::optional<Chaos> chaos;
};

// The state, configured from TERVEX_SIM_CONFIG and TERVEX_SIM_TRACE on first use.
Library &library();
// Reads both variables again; the caller holds the mutex.
void applyEnvironment(Library &state);
void replaceCards(Library &state, const std::vector<CardSpec> &specs);
std::vector<CardSpec> defaultCards();

// Brings `card` to time `now`, tracing the events that fell due; nullptr outside the table.
CardSlot *evaluateCard(Library &state, int32_t card, double now);

} // namespace tervex
