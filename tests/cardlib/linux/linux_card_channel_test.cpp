// The live channel beside a Linux card: the state names the card's kind and nothing of what the
// kernel's devices sense, and a change for it is refused and changes nothing.
#include "tests/fixtures/ChannelClient.h"
#include "tests/fixtures/LinuxCardFixture.h"

#include "tervex_sim.h"

namespace {

using namespace linux_testbed;
using nlohmann::json;

class LinuxCardChannelTest : public WithChannel<LinuxCardTest> {
protected:
    void SetUp() override {
        WithChannel<LinuxCardTest>::SetUp();
        tervex_sim::useManualClock(0);
        tervex_sim::recordCalls(true);
        ASSERT_EQ(tervex_sim::loadScenario(R"({"cards": [{"linux": {"watchdog": ")" +
                                           kWatchdogNode + R"("}}, {}]})"),
                  "");
        tervex_sim::clearCalls();
    }
    void TearDown() override {
        tervex_sim::loadDefaultCards();
        WithChannel<LinuxCardTest>::TearDown();
    }
};

TEST_F(LinuxCardChannelTest, StateNamesTheKindOfEachCard) {
    ChannelClient client(channelPath());
    const json cards = client.ask(R"({"get": "state"})")["cards"];
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0], json({{"card", 0}, {"kind", "linux"}}));
    EXPECT_EQ(cards[1]["card"], 1);
    EXPECT_EQ(cards[1]["kind"], "virtual");
    EXPECT_EQ(cards[1]["led"], "green");
}

TEST_F(LinuxCardChannelTest, ChangeForTheLinuxCardIsRefused) {
    ChannelClient client(channelPath());
    EXPECT_EQ(client.ask(R"({"card": 0, "set": {"inputs": 3, "fan": false}})"),
              json({{"error", "/card: 0 is a linux card: only virtual cards take changes"}}));
    EXPECT_TRUE(tervex_sim::callsOf("change").empty());
    EXPECT_EQ(client.ask(R"({"card": 1, "set": {"inputs": 3}})")["reply"], "changed");
    EXPECT_EQ(tervex_sim::card(1)->inputs, 3);
}

} // namespace
