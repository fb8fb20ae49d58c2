// The live channel shares itself fairly: a tool that floods it delays neither another tool's
// reply nor the program's card calls beyond a bound; a tool that reads its replies is never
// dropped however much it asks at once; one that stops reading is dropped with the reason.
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/fixtures/CardLibraryFixture.h"
#include "tests/fixtures/ChannelClient.h"
#include "tests/fixtures/ChannelFlood.h"

namespace {

using namespace tervex_sim;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

using ChannelFairness = WithChannel<CardLibraryTest>;

const std::string kAskState = "{\"get\":\"state\"}\n";

std::string repeated(const std::string &line, std::size_t times) {
    std::string lines;
    for (std::size_t i = 0; i < times; ++i) {
        lines += line;
    }
    return lines;
}

double milliseconds(Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

// 500 changes queued by one tool before another tool's one change: the channel takes one line
// of each tool in turn, so the other's change is applied after a handful of the flood's.
TEST_F(ChannelFairness, EachToolHasOneLineAnsweredInTurn) {
    ChannelClient flood(channelPath());
    ChannelClient other(channelPath());
    flood.ask(R"({"get":"state"})");
    other.ask(R"({"get":"state"})");
    clearCalls();

    std::string changes;
    for (int i = 0; i < 500; ++i) {
        changes += R"({"card": 0, "set": {"inputs": )" + std::to_string(i % 256) + "}}\n";
    }
    flood.send(changes);
    EXPECT_EQ(other.ask(R"({"card": 1, "set": {"fan": false}})")["reply"], "changed");

    const auto lines = callsOf("change");
    const auto others = std::find_if(lines.begin(), lines.end(), [](const std::string &line) {
        return json::parse(line)["card"] == 1;
    });
    ASSERT_NE(others, lines.end());
    EXPECT_LT(others - lines.begin(), 20) << "changes of the flood applied before the other's";
}

double askMilliseconds(ChannelClient &client) {
    const auto start = Clock::now();
    EXPECT_EQ(client.ask(R"({"get":"state"})")["reply"], "state");
    return milliseconds(Clock::now() - start);
}

// The program's calls and another tool's requests while one tool floods without reading and
// another floods reading everything.
TEST_F(ChannelFairness, FloodingToolsHoldUpNeitherTheProgramNorAnotherTool) {
    ChannelClient other(channelPath());
    constexpr int kRounds = 20;
    std::vector<double> alone;
    alone.reserve(kRounds);
    for (int i = 0; i < kRounds; ++i) {
        alone.push_back(askMilliseconds(other));
    }
    const ChannelFlood silent(channelPath(), ChannelFlood::Reads::Nothing);
    const ChannelFlood eager(channelPath(), ChannelFlood::Reads::Everything);

    std::vector<double> calls;
    std::vector<double> asks;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 100; ++i) {
            const auto start = Clock::now();
            statusByte(0);
            calls.push_back(milliseconds(Clock::now() - start));
        }
        asks.push_back(askMilliseconds(other));
    }
    EXPECT_GT(eager.bytesRead(), 0u) << "the reading flood is served";
    // While a call waits, the channel makes the answers of one pass at most; scheduling on a
    // busy machine adds the rest.
    EXPECT_LT(percentile(calls, 0.99), 5.0) << "ms, the program's calls";
    // The channel takes the lock a twentieth of the time: a request may wait for twenty times
    // what one costs alone.
    const double bound = 5.0 + 30 * percentile(alone, 0.5);
    EXPECT_LT(percentile(asks, 0.5), bound) << "ms, another tool's requests";
}

// Asked 1000 times at once and read only then: every reply arrives, although they are far more
// than the channel keeps for a tool that does not read.
TEST_F(ChannelFairness, AToolThatReadsIsNeverDropped) {
    constexpr std::size_t kAsks = 1000;
    ChannelClient client(channelPath());
    client.send(repeated(kAskState, kAsks));
    std::size_t replies = 0;
    std::size_t bytes = 0;
    for (; replies < kAsks; ++replies) {
        const json reply = client.reply();
        if (reply.is_null() || reply["reply"] != "state") {
            break;
        }
        bytes += reply.dump().size();
    }
    EXPECT_EQ(replies, kAsks);
    EXPECT_GT(bytes, std::size_t{1024} * 1024) << "more than a tool's socket and its bound hold";
}

// Events pile up for a tool that reads nothing: it is dropped once they pass the bound, and
// says so on stderr, while a tool that reads them stays.
TEST_F(ChannelFairness, AToolThatStopsReadingIsDroppedWithTheReason) {
    ChannelClient silent(channelPath());
    const ChannelFlood reader(channelPath(), ChannelFlood::Reads::Everything);
    silent.ask(R"({"get":"state"})");
    ASSERT_EQ(WDG_Start(0), Ok);
    ::testing::internal::CaptureStderr();
    double time = 0;
    std::string told;
    for (int i = 0; i < 40000 && told.empty(); ++i) {
        time += 0.2;
        setTime(time);
        ASSERT_EQ(WDG_Pet(0), Ok);
        if (i % 1000 == 999) {
            // The channel's thread tells while the next thousand pets run.
            told = ::testing::internal::GetCapturedStderr();
            if (told.empty()) {
                ::testing::internal::CaptureStderr();
            }
        }
    }
    EXPECT_EQ(told, "tervex-sim: live channel: dropped: the tool left more than 262144 bytes "
                    "unread\n");
    ChannelClient other(channelPath());
    EXPECT_EQ(other.ask(R"({"get":"state"})")["reply"], "state") << "the channel serves on";
    // What was sent before the drop can still be read, then the stream ends.
    std::size_t lines = 0;
    while (!silent.readLine().empty()) {
        ++lines;
    }
    EXPECT_GT(lines, 100u);
}

} // namespace
