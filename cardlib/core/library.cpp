#include "library.h"

#include <cstdio>
#include <cstdlib>

#include "card_file.h"
#include "channel_answer.h"
#include "linux_card.h"
#include "virtual_card.h"

namespace tervex {
namespace {

using tervex_sim::CardConfig;
using tervex_sim::defaultCardConfig;
using tervex_sim::VirtualCard;

constexpr int32_t kDefaultCardCount = 2;

std::unique_ptr<tervex::Card> makeCard(const CardDescription &description, int32_t index) {
    if (const auto *config = std::get_if<tervex_linux::LinuxCardConfig>(&description.kind)) {
        return std::make_unique<tervex_linux::LinuxCard>(*config);
    }
    return std::make_unique<VirtualCard>(index, std::get<CardConfig>(description.kind));
}

std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

} // namespace

// Never destroyed, so that calls made while the program exits still find the cards.
Library &library() {
    static Library *const state = [] {
        auto *created = new Library;
        created->trace.onEvent(
            [created](const TraceLine &line) { created->channel.broadcast(traceLineText(line)); });
        created->channel.answerWith(
            [created](std::string_view message) { return answerWhenFree(*created, message); });
        applyEnvironment(*created);
        // At exit the socket file goes first, so that no tool reaches a card being released;
        // then every card lets go of its devices: no watchdog stays armed behind the program.
        std::atexit([] {
            auto &exiting = library();
            exiting.channel.listen("");
            const std::lock_guard lock(exiting.mutex);
            for (auto &slot : exiting.cards) {
                slot.card->release();
            }
        });
        return created;
    }();
    return *state;
}

void applyEnvironment(Library &state) {
    const auto configPath = environment("TERVEX_SIM_CONFIG");
    if (configPath.empty()) {
        state.configError.clear();
        replaceCards(state, defaultCards());
    } else {
        const auto scenario = readScenarioFile(configPath);
        state.configError = scenario.error;
        if (!scenario.error.empty()) {
            std::fprintf(stderr, "tervex-sim: %s\n", scenario.error.c_str());
        }
        replaceCards(state, scenario.cards);
    }
    state.trace.setPath(environment("TERVEX_SIM_TRACE"));
    listenAt(state, configuredChannelPath());
}

std::string listenAt(Library &state, const std::string &path) {
    auto problem = state.channel.listen(path);
    if (!problem.empty()) {
        std::fprintf(stderr, "tervex-sim: live channel: %s\n", problem.c_str());
    }
    return problem;
}

void replaceCards(Library &state, const std::vector<CardDescription> &descriptions) {
    state.cards.clear();
    for (const auto &description : descriptions) {
        auto card = makeCard(description, static_cast<int32_t>(state.cards.size()));
        state.cards.push_back({std::move(card), FaultSchedule(description.faults)});
    }
}

std::vector<CardDescription> defaultCards() {
    std::vector<CardDescription> descriptions;
    descriptions.reserve(kDefaultCardCount);
    for (int32_t index = 0; index < kDefaultCardCount; ++index) {
        descriptions.push_back({defaultCardConfig(index), {}});
    }
    return descriptions;
}

CardSlot *evaluateCard(Library &state, int32_t card, double now) {
    if (card < 0 || static_cast<std::size_t>(card) >= state.cards.size()) {
        return nullptr;
    }
    auto &slot = state.cards[static_cast<std::size_t>(card)];
    for (const auto &event : slot.card->advanceTo(now)) {
        TraceLine line = {{"t", traceTime(event.time)}, {"event", event.kind}, {"card", card}};
        if (event.action) {
            line["action"] = *event.action;
        }
        if (!event.colour.empty()) {
            line["colour"] = event.colour;
        }
        state.trace.write(std::move(line));
    }
    return &slot;
}

tervex_sim::CardModel *virtualModel(Library &state, int32_t card, double now) {
    CardSlot *slot = evaluateCard(state, card, now);
    auto *virtualCard = slot ? dynamic_cast<VirtualCard *>(slot->card.get()) : nullptr;
    return virtualCard ? &virtualCard->model() : nullptr;
}

} // namespace tervex
