// How the live channel cuts what a tool sends into lines: line ends LF or CR LF however the
// bytes arrive, one refusal for every line over the limit, the lines before an end of input
// answered before the connection closes, and refused tools closed in order.
#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixtures/CardLibraryFixture.h"
#include "tests/fixtures/ChannelClient.h"

namespace {

using namespace tervex_sim;
using nlohmann::json;

using ChannelFraming = WithChannel<CardLibraryTest>;

const std::string kTooLong = "/: is longer than 4096 bytes, the longest line allowed";

// `message` padded with spaces to `size` bytes, JSON still.
std::string padded(const std::string &message, std::size_t size) {
    return message + std::string(size - message.size(), ' ');
}

struct Split {
    const char *label;
    std::vector<std::string> pieces; // sent one after the other, each waited for
    std::vector<json> replies;
};

void PrintTo(const Split &split, std::ostream *out) {
    *out << split.label;
}

const json kState = "state";
const json kRefused = {{"error", kTooLong}};

const Split kSplits[] = {
    {"CrLfInOnePiece", {"{\"get\":\"state\"}\r\n"}, {kState}},
    {"CrAndLfApart", {"{\"get\":\"state\"}\r", "\n"}, {kState}},
    {"ByteByByte", {"{", "\"get\"", ":", "\"sta", "te\"}", "\r", "\n"}, {kState}},
    {"TwoLinesInOnePiece", {"{\"get\":\"state\"}\n{\"get\":\"state\"}\r\n"}, {kState, kState}},
    {"LongestLineWithCrLfApart", {padded(R"({"get":"state"})", 4096) + "\r", "\n"}, {kState}},
    {"LongestLineWithLf", {padded(R"({"get":"state"})", 4096) + "\n"}, {kState}},
    {"OneByteTooLongInOnePiece",
     {padded(R"({"get":"state"})", 4097) + "\r\n{\"get\":\"state\"}\n"},
     {kRefused, kState}},
    {"OneByteTooLongThenCrLfApart",
     {padded(R"({"get":"state"})", 4097), "\r", "\n{\"get\":\"state\"}\n"},
     {kRefused, kState}},
    {"CrInsideTheLongestLine",
     {padded(R"({"get":"state"})", 4096) + "\r", "x\n{\"get\":\"state\"}\n"},
     {kRefused, kState}},
    {"BlankLinesAreSkipped", {"\n \t\r\n\n{\"get\":\"state\"}\n"}, {kState}},
};

class SplitLines : public ChannelFraming, public ::testing::WithParamInterface<Split> {};

// Each piece is sent once the channel has read the one before, so the pieces arrive apart:
// the channel reads every client in each pass, and a reply to another client means that a
// pass began after the piece was sent.
TEST_P(SplitLines, AreCutAtTheirLineEnds) {
    const Split &split = GetParam();
    ChannelClient client(channelPath());
    ChannelClient probe(channelPath());
    for (const auto &piece : split.pieces) {
        client.send(piece);
        ASSERT_EQ(probe.ask(R"({"get":"state"})")["reply"], "state");
    }
    std::vector<json> replies;
    for (std::size_t i = 0; i < split.replies.size(); ++i) {
        const json reply = client.reply();
        replies.push_back(reply.contains("reply") ? reply["reply"] : reply);
    }
    EXPECT_EQ(replies, split.replies);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitLines, ::testing::ValuesIn(kSplits),
                         [](const auto &param) { return std::string(param.param.label); });

// A line that never ends is refused once, with the same text as a complete one over the limit.
TEST_F(ChannelFraming, EndlessLineIsRefusedOnceAndTheNextLineServed) {
    ChannelClient client(channelPath());
    const std::string endless(3000, '{');
    for (int i = 0; i < 4; ++i) {
        client.send(endless);
    }
    client.send("\n"
                R"({"card": 0, "set": {"fan": false}})"
                "\n");
    EXPECT_EQ(client.reply(), kRefused);
    EXPECT_EQ(client.reply(), json::parse(R"({"reply": "changed", "card": 0})"));
    EXPECT_FALSE(card(0)->fanGood);
}

// printf '...\n' | socat - UNIX-CONNECT:...: every complete line before the end of input is
// answered, then the stream ends in order; a last line without its line end is not a message.
TEST_F(ChannelFraming, LinesBeforeTheEndOfInputAreAnsweredThenTheStreamEnds) {
    ChannelClient client(channelPath());
    client.send("{\"get\":\"state\"}\n{\"card\": 1, \"set\": {\"inputs\": 9}}\n{\"get\"");
    client.endInput();
    EXPECT_EQ(client.reply()["reply"], "state");
    EXPECT_EQ(client.reply(), json::parse(R"({"reply": "changed", "card": 1})"));
    EXPECT_TRUE(client.endedInOrder());
    EXPECT_EQ(card(1)->inputs, 9);
}

void sendIfOpen(const ChannelClient &client, std::string_view text) {
    [[maybe_unused]] const auto sent = ::send(client.fd(), text.data(), text.size(), MSG_NOSIGNAL);
}

TEST_F(ChannelFraming, AToolThatIsRefusedIsClosedInOrder) {
    std::vector<std::unique_ptr<ChannelClient>> clients;
    for (std::size_t i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<ChannelClient>(channelPath()));
        clients.back()->ask(R"({"get":"state"})");
    }
    ChannelClient ninth(channelPath());
    // Lines the channel did not read must not turn the end into a reset. (The channel may
    // have closed already: then the line is not sent.)
    sendIfOpen(ninth, "{\"get\":\"state\"}\n");
    EXPECT_EQ(ninth.reply(), json({{"error", "refused: 8 tools are connected already"}}));
    EXPECT_TRUE(ninth.endedInOrder());

    clients.clear();
    setChannelUser(geteuid() + 1);
    ChannelClient stranger(channelPath());
    sendIfOpen(stranger, R"({"card": 0, "set": {"fan": false}})"
                         "\n");
    EXPECT_EQ(stranger.reply()["error"],
              "refused: this channel serves user " + std::to_string(geteuid() + 1) + " only");
    EXPECT_TRUE(stranger.endedInOrder());
    EXPECT_TRUE(card(0)->fanGood);
}

} // namespace
