// Changes over the live channel: each takes effect at the evaluation that follows, exactly as
// a scenario value would, and is traced as an event line; malformed, oversized and misplaced
// messages and other users' connections are refused and change nothing.
#include <gmock/gmock.h>

#include <ostream>
#include <string>

#include "tests/fixtures/CardLibraryFixture.h"
#include "tests/fixtures/ChannelClient.h"

namespace {

using namespace tervex_sim;
using nlohmann::json;
using ::testing::ElementsAre;

using ChannelChange = WithChannel<CardLibraryTest>;

struct Change {
    const char *label;
    const char *set;
    const char *event; // the trace line, at 2.0 s on card 0
    uint8_t inputs;    // DI_ReadAll afterwards
    uint32_t status;   // the status byte afterwards
    double temperature;
};

void PrintTo(const Change &change, std::ostream *out) {
    *out << change.label;
}

// Card 0 at 2.0 s before any change: no inputs, status 0x72 (temperature good, fan good, no
// over- or undervoltage), the default card's drifting readings at that moment.
constexpr double kTemperature = 38.0 + 0.5 * 0.013962180; // 38 + 0.5 sin(2 pi 2 / 900)
const Change kChanges[] = {
    {"Inputs", R"({"inputs": 33})", R"({"t":2.0,"event":"change","card":0,"inputs":33})", 33, 0x7A,
     kTemperature},
    {"FanStops", R"({"fan": false})", R"({"t":2.0,"event":"change","card":0,"fan":false})", 0, 0x62,
     kTemperature},
    {"Overvoltage", R"({"supply_12v": 13500})",
     R"({"t":2.0,"event":"change","card":0,"supply_12v":13500.0})", 0, 0x52, kTemperature},
    {"Undervoltage", R"({"supply_12v": 10500.5})",
     R"({"t":2.0,"event":"change","card":0,"supply_12v":10500.5})", 0, 0x32, kTemperature},
    {"Hot", R"({"temperature": 75})", R"({"t":2.0,"event":"change","card":0,"temperature":75.0})",
     0, 0x70, 75.0},
    {"SeveralAtOnce", R"({"humidity": 55.5, "light": 3000, "fan": true})",
     R"({"t":2.0,"event":"change","card":0,"fan":true,"humidity":55.5,"light":3000.0})", 0, 0x72,
     kTemperature},
};

const char *const kReadings[] = {"internal_temperature", "humidity", "supply_12v",
                                 "supply_3v3",           "external", "light"};

class ChannelChangeCase : public ChannelChange, public ::testing::WithParamInterface<Change> {};

TEST_P(ChannelChangeCase, TakesEffectAtTheNextEvaluationAndIsTraced) {
    const Change &c = GetParam();
    ASSERT_EQ(AI_Enable(0), Ok);
    setTime(2.0);
    ChannelClient client(channelPath());
    double before[TERVEX_ANALOG_COUNT] = {};
    ASSERT_EQ(AI_ReadAll(0, before), Ok);
    clearCalls();

    EXPECT_EQ(client.ask(std::string(R"({"card": 0, "set": )") + c.set + "}"),
              json::parse(R"({"reply": "changed", "card": 0})"));
    // The next evaluation sees the change.
    uint8_t inputs = 0xFF;
    ASSERT_EQ(DI_ReadAll(0, &inputs), Ok);
    EXPECT_EQ(inputs, c.inputs);
    EXPECT_EQ(statusByte(0), c.status);
    double temperature = 0;
    ASSERT_EQ(WDG_ReadTemp(0, &temperature), Ok);
    EXPECT_NEAR(temperature, c.temperature, 1e-6);
    EXPECT_EQ(calls().at(0), c.event) << "the change line comes before the call";
    EXPECT_EQ(client.events(), std::vector<std::string>{c.event});

    // A changed reading is fixed like a scenario's; the others drift on.
    setTime(302.0);
    double after[TERVEX_ANALOG_COUNT] = {};
    ASSERT_EQ(AI_ReadAll(0, after), Ok);
    const auto set = json::parse(c.set);
    for (std::size_t i = 0; i < TERVEX_ANALOG_COUNT; ++i) {
        const std::string key = kReadings[i];
        if (set.contains(key)) {
            EXPECT_EQ(after[i], set[key].get<double>()) << key;
        } else if (i != 0 || !set.contains("temperature")) {
            EXPECT_NE(after[i], before[i]) << key << " drifts";
        }
    }
    EXPECT_EQ(card(1)->inputs, 0) << "the other card is untouched";
    EXPECT_TRUE(card(1)->fanGood);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelChangeCase, ::testing::ValuesIn(kChanges),
                         [](const auto &param) { return std::string(param.param.label); });

struct Refusal {
    const char *label;
    std::string message;
    std::string error;
};

void PrintTo(const Refusal &refusal, std::ostream *out) {
    *out << refusal.label;
}

const Refusal kRefusals[] = {
    {"NotJson", R"({"card": 0, "set": {"fan": fals}})",
     "line 1, column 32: syntax error while parsing value - invalid literal; last read: "
     "'\"fan\": fals}'"},
    {"NotAnObject", "[1]", "/: expected an object, found a list"},
    {"UnknownKey", R"({"get": "state", "please": 1})", "/please: unknown key"},
    {"NeitherGetNorSet", R"({"card": 0})", R"(/: needs exactly one of "get" and "set")"},
    {"BothGetAndSet", R"({"get": "state", "card": 0, "set": {"fan": true}})",
     R"(/: needs exactly one of "get" and "set")"},
    {"GetSomethingElse", R"({"get": "secrets"})",
     R"(/get: "secrets" cannot be read, only "state")"},
    {"GetWithCard", R"({"get": "state", "card": 1})", R"(/card: goes with "set" only)"},
    {"SetWithoutCard", R"({"set": {"fan": false}})", "/card: missing"},
    {"NegativeCard", R"({"card": -1, "set": {"fan": false}})",
     "/card: -1 is out of range 0 to 2147483647"},
    {"CardOutOfRange", R"({"card": 2, "set": {"fan": false}})",
     "/card: 2 is not a card, the program has 2"},
    {"SetNotAnObject", R"({"card": 0, "set": [1]})", "/set: expected an object, found a list"},
    {"EmptySet", R"({"card": 0, "set": {}})", "/set: changes nothing"},
    {"UnknownSetKey", R"({"card": 0, "set": {"fan": false, "outputs": 3}})",
     "/set/outputs: unknown key"},
    {"FanNotBoolean", R"({"card": 0, "set": {"fan": 0}})",
     "/set/fan: expected true or false, found 0"},
    {"InputsOutOfRange", R"({"card": 0, "set": {"inputs": 256}})",
     "/set/inputs: 256 is out of range 0 to 255"},
    {"TooHot", R"({"card": 0, "set": {"temperature": 125.5}})",
     "/set/temperature: 125.5 is out of range -55 to 125"},
    {"ReadingNotANumber", R"({"card": 0, "set": {"supply_12v": "13500"}})",
     "/set/supply_12v: expected a number, found a string"},
    {"DuplicateKey", R"({"card": 99, "card": 0, "set": {"fan": false}})", "/card: is given twice"},
    {"DuplicateKeyInSet", R"({"card": 0, "set": {"fan": false, "fan": true}})",
     "/set/fan: is given twice"},
    {"Oversized", R"({"card": 0, "set": {"fan": false}})" + std::string(4100, ' '),
     "/: is longer than 4096 bytes, the longest line allowed"},
};

class ChannelRefusal : public ChannelChange, public ::testing::WithParamInterface<Refusal> {};

// What a refused message must leave alone: card 0's state and the trace's change lines.
json cardsNow(ChannelClient &client) {
    return client.ask(R"({"get": "state"})")["cards"];
}

TEST_P(ChannelRefusal, GetsAnErrorReplyAndChangesNothing) {
    const Refusal &r = GetParam();
    ChannelClient client(channelPath());
    const json before = cardsNow(client);
    EXPECT_EQ(client.ask(r.message), json({{"error", r.error}}));
    EXPECT_EQ(cardsNow(client), before);
    EXPECT_THAT(callsOf("change"), ::testing::IsEmpty());
    // The connection stays usable.
    EXPECT_EQ(client.ask(R"({"card": 1, "set": {"fan": false}})")["reply"], "changed");
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &param) { return std::string(param.param.label); });

// The check of the peer's credentials, with this process taken for another user.
TEST_F(ChannelChange, AnotherUsersConnectionIsRefusedBeforeItIsRead) {
    setChannelUser(geteuid() + 1);
    ChannelClient client(channelPath());
    client.send(R"({"card": 0, "set": {"fan": false}})"
                "\n");
    EXPECT_EQ(client.reply(), json({{"error", "refused: this channel serves user " +
                                                  std::to_string(geteuid() + 1) + " only"}}));
    EXPECT_TRUE(client.closedByLibrary());
    EXPECT_TRUE(card(0)->fanGood);
    EXPECT_THAT(callsOf("change"), ::testing::IsEmpty());

    setChannelUser(geteuid());
    ChannelClient own(channelPath());
    EXPECT_EQ(own.ask(R"({"card": 0, "set": {"fan": false}})")["reply"], "changed");
}

TEST_F(ChannelChange, ClientsBeyondTheLimitAreRefused) {
    std::vector<std::unique_ptr<ChannelClient>> clients;
    clients.reserve(8);
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<ChannelClient>(channelPath()));
    }
    ChannelClient ninth(channelPath());
    EXPECT_EQ(ninth.reply(), json({{"error", "refused: 8 tools are connected already"}}));
    EXPECT_EQ(clients.back()->ask(R"({"get": "state"})")["reply"], "state");
}

TEST_F(ChannelChange, ChangesReachEveryClientAsEvents) {
    ChannelClient watcher(channelPath());
    ChannelClient driver(channelPath());
    setTime(0.5);
    EXPECT_EQ(driver.ask(R"({"card": 1, "set": {"inputs": 3}})")["reply"], "changed");
    watcher.ask(R"({"get": "state"})");
    EXPECT_THAT(watcher.events(), ElementsAre(R"({"t":0.5,"event":"change","card":1,"inputs":3})"));
}

} // namespace
