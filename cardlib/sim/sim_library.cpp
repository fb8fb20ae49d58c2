/*
 * Holds the one process-wide card table and fills it from the environment, with the cards of a
 * scenario file or with default ones. The first call of library() builds and configures the state,
 * and later calls return the same object. evaluateCard() is the way to a single card: it checks
 * the number, advances that card's watchdog and traces what happened before handing the card out.
 */
#include "sim_library.h"

#include <cstdio>
#include <cstdlib>

#include "sim_scenario.h"

namespace tervex_sim {
namespace {

constexpr int32_t kDefaultCardCount = 2;

const char *eventName(WatchdogEvent::Kind kind) {
    switch (kind) {
    case WatchdogEvent::Kind::Growl:
        return "growl";
    case WatchdogEvent::Kind::Bark:
        return "bark";
    case WatchdogEvent::Kind::RequestCompleted:
        return "request_completed";
    }
    return "";
}

std::string environment(const char *name) {
    // getenv returns null for an unset variable, and std::string cannot be built from null. The
    // copy also stays valid when the environment changes later.
    const char *value = std::getenv(name);
    return value ? value : "";
}

} // namespace

// Never destroyed, so that calls made while the program exits still find the cards.
Library &library() {
    static Library *const state = [] {
        auto *created = new Library;
        applyEnvironment(*created);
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
        // A refused scenario carries no cards, so the table ends up empty instead of falling back
        // to the default cards.
        replaceCards(state, scenario.cards);
    }
    state.trace.setPath(environment("TERVEX_SIM_TRACE"));
}

void replaceCards(Library &state, const std::vector<CardConfig> &configs) {
    // This destroys the old models, so a pointer from evaluateCard() must not be kept across the
    // call. The table size before each insertion then numbers the new cards from 0.
    state.cards.clear();
    for (const auto &config : configs) {
        state.cards.emplace_back(static_cast<int32_t>(state.cards.size()), config);
    }
}

std::vector<CardConfig> defaultCards() {
    std::vector<CardConfig> configs;
    configs.reserve(kDefaultCardCount);
    for (int32_t index = 0; index < kDefaultCardCount; ++index) {
        configs.push_back(defaultCardConfig(index));
    }
    return configs;
}

CardModel *evaluateCard(Library &state, int32_t card, double now) {
    if (card < 0 || static_cast<std::size_t>(card) >= state.cards.size()) {
        return nullptr;
    }
    auto &model = state.cards[static_cast<std::size_t>(card)];
    for (const auto &event : model.watchdog().advanceTo(now)) {
        TraceLine line = {
            {"t", traceTime(event.time)}, {"event", eventName(event.kind)}, {"card", card}};
        if (event.kind == WatchdogEvent::Kind::RequestCompleted) {
            line["action"] = event.action;
        }
        state.trace.write(std::move(line));
    }
    return &model;
}

} // namespace tervex_sim
