// The card files under examples/ are accepted by the card library, and the README lists each.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tervex_sim.h"
#include "tests/fixtures/SharedState.h"

namespace {

using Examples = SharedStateTest;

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
    EXPECT_GE(files, 4) << "examples/ lost its scenario files";
}

// The README's list of the examples names every card file there is, so that a new one is not
// left out of it.
TEST(ExamplesList, TheReadmeNamesEveryCardFile) {
    std::ifstream file(std::filesystem::path(WDG_SOURCE_DIR) / "README.md");
    std::stringstream text;
    text << file.rdbuf();
    const std::string readme = text.str();
    const auto list = readme.find("`examples/` holds ");
    ASSERT_NE(list, std::string::npos) << "README.md lost its list of the examples";
    const std::string listed = readme.substr(list, readme.find("\n\n", list) - list);
    int files = 0;
    for (const auto &entry :
         std::filesystem::directory_iterator(std::filesystem::path(WDG_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() == ".json") {
            EXPECT_NE(listed.find("`" + entry.path().filename().string() + "`"), std::string::npos)
                << entry.path().filename() << " is missing from the README's list: " << listed;
            ++files;
        }
    }
    EXPECT_GE(files, 4);
}

} // namespace
