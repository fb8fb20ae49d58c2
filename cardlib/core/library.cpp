#include "library.h"

#include <cstdlib>

#include "channel_protocol.h"

namespace tervex {

// Never destroyed, so that calls made while the program exits still find the cards.
Library &library() {
    static Library *const state = [] {
        auto *created = new Library;
        configureLibrary(*created);
        // At exit the socket file goes first, so that no tool reaches a card being released;
        // then every card lets go of its devices: no watchdog stays armed behind the program.
        std::atexit([] {
            auto &exiting = library();
            exiting.channel->listen("");
            const std::lock_guard lock(exiting.mutex);
            for (auto &slot : exiting.cards) {
                slot.card->release();
                slot.lock.release();
            }
        });
        return created;
    }();
    return *state;
}

void replaceCards(Library &state, const std::vector<CardDescription> &descriptions) {
    state.cards.clear();
    state.shownCard = -1;
    for (const auto &description : descriptions) {
        auto card = description.make(description.config, static_cast<int32_t>(state.cards.size()));
        state.cards.push_back(
            {std::move(card), FaultSchedule(description.faults), CardLock{}, false});
    }
}

CardSlot *evaluateCard(Library &state, int32_t card, double now) {
    if (card < 0 || static_cast<std::size_t>(card) >= state.cards.size()) {
        return nullptr;
    }
    auto &slot = state.cards[static_cast<std::size_t>(card)];
    for (const auto &event : slot.card->advanceTo(now)) {
        TraceLine line = {
            {kKeyTime, traceTime(event.time)}, {kKeyEvent, event.kind}, {kKeyCard, card}};
        if (event.action) {
            line[kKeyAction] = *event.action;
        }
        if (!event.colour.empty()) {
            line[kKeyColour] = event.colour;
        }
        state.trace.write(std::move(line));
    }
    return &slot;
}

} // namespace tervex
