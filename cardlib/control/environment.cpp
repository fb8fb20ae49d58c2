// The library as the environment configures it: the cards of TERVEX_SIM_CONFIG (or the default
// ones), the trace file of TERVEX_SIM_TRACE, the live channel of TERVEX_SIM_CHANNEL and the
// folder of the cards' lock files, TERVEX_LOCK_DIR.
#include "environment.h"

#include <cstdio>
#include <cstdlib>

#include "card_file.h"
#include "channel_hook.h"

namespace tervex {
namespace {

std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

} // namespace

void configureLibrary(Library &state) {
    state.channel = makeChannel(state);
    applyEnvironment(state);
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
    const auto lockFolder = environment("TERVEX_LOCK_DIR");
    state.lockFolder = lockFolder.empty() ? kDefaultLockFolder : lockFolder;
    listenAt(state, configuredChannelPath());
}

std::string listenAt(Library &state, const std::string &path) {
    auto problem = state.channel->listen(path);
    if (!problem.empty()) {
        std::fprintf(stderr, "tervex-sim: live channel: %s\n", problem.c_str());
    }
    return problem;
}

} // namespace tervex
