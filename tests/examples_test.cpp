// The card files under examples/ are accepted by the card library.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tervex_sim.h"
#include "tests/SharedState.h"

namespace {

using Examples = SharedStateTest;

// Feeds each JSON file directly inside the examples folder to the scenario loader, where an empty
// result means acceptance; a rejected file is reported by path and the loop goes on.
TEST_F(Examples, EveryScenarioFileIsAccepted) {
    const std::filesystem::path folder = std::filesystem::path(WDG_SOURCE_DIR) / "examples";
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_EQ(tervex_sim::loadScenario(text.str(), entry.path().string()), "") << entry.path();
        ++files;
    }
    // Without a minimum, a folder holding no JSON files would pass.
    EXPECT_GE(files, 4) << "examples/ lost its scenario files";
}

} // namespace
