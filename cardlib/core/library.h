// The library's state: the card table, the trace and the hooks the parts around the core plug in.
// The core knows no kind of card: a card file's descriptions bring their own makers.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "card.h"
#include "card_description.h"
#include "card_lock.h"
#include "channel_hook.h"
#include "chaos_hook.h"
#include "clock.h"
#include "faults.h"
#include "library_fault.h"
#include "trace.h"

namespace tervex {

// One card of the table, of any kind, and the fault rules its calls go through.
struct CardSlot {
    std::unique_ptr<tervex::Card> card;
    FaultSchedule faults;
    CardLock lock;
    // Another process held the card's lock when this one asked for it: the card drives nothing
    // until a later TervexCard_Lock takes it.
    bool lockRefused = false;
};

struct Library {
    std::mutex mutex;
    std::vector<CardSlot> cards;
    TraceLog trace;
    std::string configError;
    std::string lockFolder = kDefaultLockFolder; // TERVEX_LOCK_DIR, where it is set
    std::string toldTraceProblem;         // the text TervexSim_NextTraceProblem returned last
    int32_t shownCard = -1;               // the card the program's window shows, as it said
    std::unique_ptr<ChaosHook> chaos;     // null while calls behave
    std::unique_ptr<ChannelHook> channel; // never null once library() has made the state
};

// The state, made and configured on first use.
Library &library();
// Configures a state just made: gives it its channel and its cards. Defined by the part that
// assembles the library (it reads the environment), so that the core names none of them.
void configureLibrary(Library &state);

void replaceCards(Library &state, const std::vector<CardDescription> &descriptions);

// Brings `card` to time `now`, tracing the events that fell due; nullptr outside the table.
CardSlot *evaluateCard(Library &state, int32_t card, double now);
// The same card itself, or nullptr.
inline Card *evaluatedCard(Library &state, int32_t card, double now) {
    CardSlot *slot = evaluateCard(state, card, now);
    return slot ? slot->card.get() : nullptr;
}

} // namespace tervex
