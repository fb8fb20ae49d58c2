// The control interface of tervex_sim.h: the clock, scenarios, recorded calls, direct access to
// virtual cards, the live channel and chaos.
#include "card_file.h"
#include "channel_protocol.h"
#include "chaos.h"
#include "environment.h"
#include "library.h"
#include "tervex_sim.h"
#include "virtual_card.h"

namespace tervex_sim {

using namespace tervex;

double now() {
    // The qualifier matters: a bare now() would find this very function and call itself without
    // end.
    return tervex::now();
}

void useManualClock(double seconds) {
    setManualTime(seconds);
}

void useRealClock() {
    setManualTime(std::nullopt);
}

void setTime(double seconds) {
    setManualTime(seconds);
}

void advance(double seconds) {
    advanceManualTime(seconds);
}

std::string loadScenario(std::string_view json, std::string_view source) {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    const auto scenario = parseScenario(json, source);
    // Done before the error is looked at, so the earlier cards are gone even when `json` is
    // refused. state.configError is left alone, as it speaks of the environment's scenario.
    replaceCards(state, scenario.cards);
    return scenario.error;
}

void loadDefaultCards() {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    replaceCards(state, defaultCards());
}

std::string configError() {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    return state.configError;
}

void readEnvironment() {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    // Also listens again at the configured channel path, so a path given to setChannelPath() is
    // replaced.
    applyEnvironment(state);
}

void recordCalls(bool on) {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    state.trace.setRecording(on);
}

std::vector<std::string> calls() {
    return callsOf({});
}

std::vector<std::string> callsOf(std::string_view name) {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    std::vector<std::string> matching;
    for (const TraceLine &line : state.trace.recorded()) {
        if (name.empty() || line.value("op", line.value(kKeyEvent, "")) == name) {
            matching.push_back(traceText(line));
        }
    }
    return matching;
}

void clearCalls() {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    state.trace.clearRecorded();
}

void setTracePath(const std::string &path) {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    state.trace.setPath(path);
}

void setLockFolder(const std::string &folder) {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    state.lockFolder = folder.empty() ? kDefaultLockFolder : folder;
}

std::optional<CardView> card(int32_t card) {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    // One reading of the clock serves both the evaluation and the view, so the two agree on the
    // moment.
    const double time = now();
    const CardModel *model = virtualModelOf(evaluatedCard(state, card, time));
    return model ? std::optional(model->view(time)) : std::nullopt;
}

void setInputs(int32_t card, uint8_t levels) {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    // Evaluating first lets what was due until now happen under the old levels. For a card without
    // a virtual model nothing is done and nothing reported.
    if (CardModel *model = virtualModelOf(evaluatedCard(state, card, now()))) {
        model->setConnectorInputs(levels);
    }
}

std::string channelPath() {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    return state.channel->path();
}

std::string setChannelPath(const std::string &path) {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    return listenAt(state, path);
}

void setChannelUser(uint32_t uid) {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    state.channel->setUser(uid);
}

void setChaos(uint64_t seed, ChaosRates rates) {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    // A fresh Chaos each time: generator and counts start over, so giving the same seed again
    // replays from the beginning.
    state.chaos = std::make_unique<Chaos>(seed, rates);
}

void clearChaos() {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    // The counts go with the object, so chaosCounts() has to be read before this; afterwards it
    // returns zeros.
    state.chaos.reset();
}

ChaosCounts chaosCounts() {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    // Only this interface sets the hook, always to a Chaos.
    return state.chaos ? static_cast<const Chaos &>(*state.chaos).counts() : ChaosCounts{};
}

} // namespace tervex_sim

const char *TervexSim_ConfigError(void) {
    auto &state = tervex::library();
    const std::lock_guard lock(state.mutex);
    // Points into the library's own string, and the lock ends here: the text holds only until
    // configError is next set, as readEnvironment() does.
    return state.configError.c_str();
}

void TervexSim_ShowCard(int32_t card) {
    auto &state = tervex::library();
    const std::lock_guard lock(state.mutex);
    state.shownCard = card;
}

const char *TervexSim_NextTraceProblem(void) {
    auto &state = tervex::library();
    const std::lock_guard lock(state.mutex);
    auto problem = state.trace.takeProblem();
    if (!problem) {
        return nullptr;
    }
    // Kept in the library, since `problem` ends with this call and the returned pointer must
    // outlive it.
    state.toldTraceProblem = std::move(*problem);
    return state.toldTraceProblem.c_str();
}
