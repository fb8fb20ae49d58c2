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
#include "channel_hook.h"
#include "chaos.h"
#include "faults.h"
#include "trace.h"
#include "virtual_card_config.h"

namespace tervex_sim {
class CardModel;
} // namespace tervex_sim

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
    std::unique_ptr<ChannelHook> channel; // never null once library() has made the state
};

// The state, configured from TERVEX_SIM_CONFIG and TERVEX_SIM_TRACE on first use.
Library &library();
// Reads TERVEX_SIM_CONFIG, TERVEX_SIM_TRACE and TERVEX_SIM_CHANNEL again; the caller holds the
// mutex.
void applyEnvironment(Library &state);
// Listens at `path` (empty: off); "" or the problem, which is also printed on stderr.
std::string listenAt(Library &state, const std::string &path);
void replaceCards(Library &state, const std::vector<CardDescription> &descriptions);
std::vector<CardDescription> defaultCards();

// Brings `card` to time `now`, tracing the events that fell due; nullptr outside the table.
CardSlot *evaluateCard(Library &state, int32_t card, double now);
// The model of virtual card `card` brought to `now`; nullptr outside the table and for cards of
// other kinds.
tervex_sim::CardModel *virtualModel(Library &state, int32_t card, double now);

} // namespace tervex
