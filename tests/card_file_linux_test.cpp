// Linux cards in the card file: refused objects name the place and the reason and leave no
// card; an accepted file mixes Linux and virtual cards without opening any device.
// Every device path lies under /dev/wdg-sample-test, which no real machine has.
#include <gmock/gmock.h>

#include "CardLibraryFixture.h"

namespace {

using namespace tervex_sim;

// One refused Linux card. The label becomes the suffix of the test name, so it must be unique in
// the table and made of letters, digits or underscores.
struct BadLinuxCard {
    const char *label;
    std::string card; // the text of cards[0]
    std::string message;
};

// googletest finds this overload by argument lookup when it prints a parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo(const BadLinuxCard &bad, std::ostream *out) {
    *out << bad.label;
}

const BadLinuxCard kBadLinuxCards[] = {
    {"NotAnObject", R"({"linux": "/dev/wdg-sample-test/watchdog0"})",
     "cfg.json: /cards/0/linux: expected an object, found a string"},
    {"WithoutWatchdog", R"({"linux": {}})", "cfg.json: /cards/0/linux/watchdog: missing"},
    {"RelativeWatchdog", R"({"linux": {"watchdog": "watchdog0"}})",
     R"(cfg.json: /cards/0/linux/watchdog: "watchdog0" is not an absolute path)"},
    {"VirtualKeyOnALinuxCard",
     R"({"linux": {"watchdog": "/dev/wdg-sample-test/watchdog0"}, "name": "x"})",
     "cfg.json: /cards/0/name: unknown key"},
    {"UnknownLinuxKey", R"({"linux": {"watchdog": "/dev/wdg-sample-test/watchdog0", "gpios": {}}})",
     "cfg.json: /cards/0/linux/gpios: unknown key"},
    {"HwmonWithoutChip",
     R"({"linux": {"watchdog": "/dev/wdg-sample-test/watchdog0", "hwmon": {}}})",
     "cfg.json: /cards/0/linux/hwmon/chip: missing"},
    {"NotAChannel",
     R"({"linux": {"watchdog": "/dev/wdg-sample-test/watchdog0", "hwmon": {"chip": "nct6775", "fan": "pwm1"}}})",
     R"(cfg.json: /cards/0/linux/hwmon/fan: "pwm1" is not a hwmon channel (temp, humidity, in, )"
     "curr or fan and its number)"},
    {"FiveReadings",
     R"({"linux": {"watchdog": "/dev/wdg-sample-test/watchdog0",
                   "hwmon": {"chip": "x", "analog": ["temp1", null, "in1", "in2", "in3"]}}})",
     "cfg.json: /cards/0/linux/hwmon/analog: expected 6 entries, found 5"},
    {"LineNamedTwice",
     R"({"linux": {"watchdog": "/dev/wdg-sample-test/watchdog0",
                   "gpio": {"chip": "/dev/wdg-sample-test/gpiochip0", "inputs": [0, 1, 2, 3, 4, 5],
                            "outputs": [6, 7, 3, null, null]}}})",
     "cfg.json: /cards/0/linux/gpio/outputs/2: line 3 is named twice"},
    {"LineOutOfRange",
     R"({"linux": {"watchdog": "/dev/wdg-sample-test/watchdog0",
                   "gpio": {"chip": "/dev/wdg-sample-test/gpiochip0", "inputs": [0, 1, 2, 3, 4, 70000]}}})",
     "cfg.json: /cards/0/linux/gpio/inputs/5: 70000 is out of range 0 to 65535"},
    {"PeriodZero",
     R"({"linux": {"watchdog": "/dev/wdg-sample-test/watchdog0",
                   "pwm": {"chip": "/dev/wdg-sample-test/pwmchip0", "period_ns": 0}}})",
     "cfg.json: /cards/0/linux/pwm/period_ns: 0 is out of range 1 to 4000000000"},
    {"ResetsNotABoolean",
     R"({"linux": {"watchdog": "/dev/wdg-sample-test/watchdog0", "timeout_resets": "no"}})",
     "cfg.json: /cards/0/linux/timeout_resets: expected true or false, found a string"},
    {"ResetsAsANumber",
     R"({"linux": {"watchdog": "/dev/wdg-sample-test/watchdog0", "timeout_resets": 0}})",
     "cfg.json: /cards/0/linux/timeout_resets: expected true or false, found 0"},
    {"SpeakerNotAString",
     R"({"linux": {"watchdog": "/dev/wdg-sample-test/watchdog0", "speaker": 5}})",
     "cfg.json: /cards/0/linux/speaker: expected a string, found 5"},
    {"FaultOnALinuxCard",
     R"({"linux": {"watchdog": "/dev/wdg-sample-test/watchdog0"}, "faults": [{"op": "WDG_Kick", "status": 1}]})",
     R"(cfg.json: /cards/0/faults/0/op: "WDG_Kick" is not a card operation)"},
};

class RefusedLinuxCard : public CardLibraryTestWithParam<BadLinuxCard> {};

TEST_P(RefusedLinuxCard, NamesPlaceAndReasonAndLeavesNoCard) {
    // The bad card is spliced in ahead of an empty one, which would be accepted by itself. The
    // second argument is the source name that opens the message.
    EXPECT_EQ(loadScenario(R"({"cards": [)" + GetParam().card + R"(, {}]})", "cfg.json"),
              GetParam().message);
    // 0 rather than 1: refusing the first card also discards the valid one behind it.
    EXPECT_EQ(GetNumCards(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedLinuxCard, ::testing::ValuesIn(kBadLinuxCards),
                         [](const auto &row) { return std::string(row.param.label); });

using CardFileLinuxTest = CardLibraryTest;

TEST_F(CardFileLinuxTest, LinuxAndVirtualCardsShareTheTable) {
    ASSERT_EQ(loadScenario(R"({"cards": [
        {"linux": {"watchdog": "/dev/wdg-sample-test/watchdog0",
                   "hwmon": {"chip": "nct6775", "temperature": "temp1", "fan": "fan2",
                             "analog": ["temp2", null, "in0", "in1", "in2", "in3"]},
                   "gpio": {"chip": "/dev/wdg-sample-test/gpiochip0",
                            "inputs": [0, 1, 2, 3, null, null], "outputs": [8, 9, 10, 11, 12]},
                   "pwm": {"chip": "/dev/wdg-sample-test/pwmchip0", "channels": [0, 1, null, null, 2],
                           "period_ns": 50000},
                   "speaker": "/dev/wdg-sample-test/event3"},
         "faults": [{"op": "WDG_Pet", "status": 9}]},
        {"name": "Bench card"}]})",
                           "cfg.json"),
              "");
    EXPECT_EQ(GetNumCards(), 2);
    // The Linux card counts in GetNumCards and keeps index 0, yet card() holds no value for it;
    // the virtual card behind it is therefore card 1.
    EXPECT_FALSE(card(0).has_value()) << "card 0 is not a virtual card";
    ASSERT_TRUE(card(1).has_value());
    // Goes in as the size of the buffer and comes back as the number of bytes copied. The string
    // below is built from that count, so the check does not rely on a terminating NUL.
    int32_t length = TERVEX_NAME_BUFFER_SIZE;
    char name[TERVEX_NAME_BUFFER_SIZE];
    ASSERT_EQ(QueryCardName(1, &length, name), Ok);
    EXPECT_EQ(std::string(name, static_cast<std::size_t>(length)), "Bench card");
    // The fault rule answers before the card is asked: no device is needed for it.
    EXPECT_EQ(WDG_Pet(0), 9u);
    // Two cards have the indexes 0 and 1, so 2 is the first index past the table.
    EXPECT_EQ(WDG_Pet(2), NoSuchCard);
}

} // namespace
