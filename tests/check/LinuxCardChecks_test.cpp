// wdg-check's I/O checks on a Linux card over emulated kernel devices: a sound card passes each
// with its measured values; a sensor input that is missing or unreadable, a reading out of its
// range, an output that does not read back and a PWM or speaker write that the device refuses
// fail (or are refused as not testable) naming what went wrong, never as a pass; a part the card
// file leaves out is skipped saying so. After each run the devices themselves show the outputs
// as found, every PWM channel disabled and the speaker silent.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gmock/gmock.h>

#include "check/AnalogCheck.h"
#include "check/OutputsCheck.h"
#include "check/PwmCheck.h"
#include "check/SpeakerCheck.h"
#include "check/StatusCheck.h"
#include "check/TemperatureCheck.h"
#include "testbed/EmulatedDevices.h"
#include "tests/fixtures/BoardMonitor.h"
#include "tests/fixtures/IoCheckFixture.h"

namespace {

using namespace linux_testbed;
using nlohmann::json;
using testing::HasSubstr;

// Inputs on lines 10-15, outputs on lines 20-24; PWM channels 0-4 of an eight-channel chip.
constexpr uint32_t kFirstInput = 10;
constexpr uint32_t kFirstOutput = 20;
// The outputs as someone left them: relay 1 and FET 1 on (bits 1 and 3).
constexpr unsigned kOutputsFound = 0x0A;

// One Linux card's kernel devices on a testbed of their own. The bench wires output 0 back to
// TTL input 0 (input bit 4) and output 4 to TTL input 1 (input bit 5).
struct EmulatedCard {
    EmulatedCard() {
        hwmon = testbed.addDevice("hwmon", "hwmon1", kBoardMonitor);
        for (uint32_t bit = 0; bit < TERVEX_OUTPUT_COUNT; ++bit) {
            gpio.setOutput(kFirstOutput + bit, (kOutputsFound >> bit & 1u) != 0);
        }
        gpio.loop(kFirstOutput + 0, kFirstInput + 4);
        gpio.loop(kFirstOutput + 4, kFirstInput + 5);
    }

    // The card file's entry for the card.
    json cardFile() const {
        return {{"linux",
                 {{"watchdog", kWatchdogNode},
                  {"hwmon", boardMonitorEntry()},
                  {"gpio",
                   {{"chip", kChipNode},
                    {"inputs", {10, 11, 12, 13, 14, 15}},
                    {"outputs", {20, 21, 22, 23, 24}}}},
                  {"pwm", {{"chip", pwm.path}, {"channels", {0, 1, 2, 3, 4}}}},
                  {"speaker", kSpeakerNode}}}};
    }

    // The hwmon input `name` made unreadable: a read of it fails (here with EISDIR).
    void unreadable(const std::string &name) {
        testbed.removeAttribute(hwmon, name);
        ASSERT_EQ(::mkdir((testbed.root() + hwmon + "/" + name).c_str(), 0755), 0);
    }

    Testbed testbed;
    EmulatedWatchdog watchdog{testbed};
    EmulatedGpioChip gpio{testbed};
    EmulatedPwmChip pwm{testbed};
    EmulatedSpeaker speaker{testbed};
    std::string hwmon;
};

// The checks of wdg-check under the names its --only takes.
std::unique_ptr<Check> makeCheck(const std::string &name) {
    if (name == "status") {
        return std::make_unique<StatusCheck>();
    }
    if (name == "temperature") {
        return std::make_unique<TemperatureCheck>();
    }
    if (name == "analog") {
        return std::make_unique<AnalogCheck>();
    }
    if (name == "outputs") {
        return std::make_unique<OutputsCheck>();
    }
    if (name == "pwm") {
        return std::make_unique<PwmCheck>();
    }
    if (name == "speaker") {
        return std::make_unique<SpeakerCheck>();
    }
    ADD_FAILURE() << "no check " << name;
    return nullptr;
}

Profile loopedBack(std::map<int, int> loopback) {
    Profile profile;
    profile.outputs.loopback = std::move(loopback);
    return profile;
}

Profile withoutHumidity() {
    Profile profile;
    profile.analog.humidity = {};
    return profile;
}

struct LinuxCheckCase {
    const char *name;
    const char *check;
    // What is wrong with the card, on its devices or in its card file; nothing for a sound one.
    std::function<void(EmulatedCard &, json &)> arrange;
    Profile profile;
    Outcome outcome;
    const char *reason; // in caseMessage; "" for a pass
    // Measurements the case records with these values.
    std::vector<std::pair<const char *, double>> measured = {};
    // A measurement the case must not hold: a reading that was not read.
    const char *unmeasured = nullptr;
    bool couldNotTest = false;  // a skip that makes the run's verdict "could not test"
    const char *step = nullptr; // a step the case's log holds
};

void sound(EmulatedCard & /*card*/, json & /*file*/) {}

class LinuxCardChecksTest : public IoCheckFixture {
protected:
    void SetUp() override {
        IoCheckFixture::SetUp();
        Testbed probe;
        ASSERT_TRUE(emulationActive(probe))
            << "run under umockdev-wrapper: /sys does not reach the testbed";
    }
    void TearDown() override { tervex_sim::loadDefaultCards(); }

    void runCase(const LinuxCheckCase &c) {
        SCOPED_TRACE(c.name);
        freshCase();
        EmulatedCard card;
        json file = card.cardFile();
        c.arrange(card, file);
        const auto check = makeCheck(c.check);
        ASSERT_NE(check, nullptr);
        runCheck(*check, json::array({json::object(), file}), 1, c.profile);

        EXPECT_EQ(finished, 1);
        EXPECT_EQ(record.outcome, c.outcome) << message();
        EXPECT_EQ(check->couldNotTest(), c.couldNotTest) << message();
        if (c.outcome == Outcome::Pass) {
            EXPECT_EQ(message(), "");
        } else {
            ASSERT_NE(std::string(c.reason), "");
            EXPECT_THAT(message(), HasSubstr(c.reason));
        }
        for (const auto &[name, value] : c.measured) {
            if (const Measurement *found = measurement(QString::fromUtf8(name))) {
                EXPECT_DOUBLE_EQ(found->value, value) << name;
            }
        }
        if (c.unmeasured) {
            for (const Measurement &each : record.measurements) {
                EXPECT_NE(each.name, QString::fromUtf8(c.unmeasured)) << each.value;
            }
        }
        if (c.step) {
            EXPECT_THAT(stepTexts(), testing::Contains(c.step));
        }
        expectLeftAsFound(card);
        // The card goes (and is released) while its devices are still there.
        tervex_sim::loadDefaultCards();
    }

    // The steps of the case run last.
    std::vector<std::string> stepTexts() const {
        std::vector<std::string> texts;
        for (const Step &step : record.steps) {
            texts.push_back(step.text.toStdString());
        }
        return texts;
    }

    // What the devices show once the check has ended, before the card library releases the card:
    // every output an output at the level it was found at, every PWM channel the check exported
    // disabled, the speaker's last tone silence.
    static void expectLeftAsFound(const EmulatedCard &card) {
        for (uint32_t bit = 0; bit < TERVEX_OUTPUT_COUNT; ++bit) {
            EXPECT_TRUE(card.gpio.isOutput(kFirstOutput + bit)) << "output " << bit;
            EXPECT_EQ(card.gpio.level(kFirstOutput + bit), (kOutputsFound >> bit & 1u) != 0)
                << "output " << bit;
        }
        for (const unsigned channel : card.pwm.channelsExported()) {
            EXPECT_THAT(card.pwm.state(channel), testing::EndsWith("/0")) << "pwm" << channel;
        }
        const auto tones = card.speaker.tones();
        if (!tones.empty()) {
            EXPECT_EQ(tones.back(), 0) << "the speaker still sounds";
        }
    }
};

TEST_F(LinuxCardChecksTest, ASoundLinuxCardPassesEveryIoCheckWithItsReadings) {
    const std::vector<LinuxCheckCase> cases{
        {"status",
         "status",
         sound,
         {},
         Outcome::Pass,
         "",
         {{"temperature_good", 1.0},
          {"fan_good", 1.0},
          {"no_overvoltage", 1.0},
          {"no_undervoltage", 1.0}}},
        {"temperature", "temperature", sound, {}, Outcome::Pass, "", {{"card_temperature", 41.5}}},
        {"analog",
         "analog",
         sound,
         {},
         Outcome::Pass,
         "",
         {{"internal_temperature", 38.25},
          {"humidity", 40.25},
          {"voltage_12v", 12100.0},
          {"voltage_3v3", 3310.0},
          {"external_temperature", 720.0},
          {"light", 900.0}}},
        {"outputs, looped back",
         "outputs",
         sound,
         loopedBack({{0, 4}, {4, 5}}),
         Outcome::Pass,
         "",
         {{"outputs_after_0x01", 0x01},
          {"outputs_after_0x1d", 0x1D},
          {"outputs_after_0x00", 0x00},
          {"input_4_after_0x01", 1.0},
          {"input_5_after_0x01", 0.0},
          {"input_4_after_0x10", 0.0},
          {"input_5_after_0x10", 1.0},
          {"input_5_after_0x0f", 0.0}}},
        {"pwm",
         "pwm",
         sound,
         {},
         Outcome::Pass,
         "",
         {{"channels_started", 5}, {"channels_stopped", 5}}},
        {"speaker",
         "speaker",
         sound,
         {},
         Outcome::Pass,
         "",
         {{"tones_set", 3}, {"tones_silenced", 3}}},
    };
    for (const LinuxCheckCase &c : cases) {
        runCase(c);
    }
}

// The sound card's devices saw what the checks did, not only the library's answers: the walk on
// the lines, each PWM channel at its duty and then disabled, each tone and its silence.
TEST_F(LinuxCardChecksTest, TheDevicesSawTheChecksWork) {
    EmulatedCard card;
    json file = card.cardFile();
    PwmCheck pwm;
    runCheck(pwm, json::array({json::object(), file}), 1);
    ASSERT_EQ(record.outcome, Outcome::Pass) << message();
    EXPECT_THAT(card.pwm.channelsExported(), testing::ElementsAre(0, 1, 2, 3, 4));
    for (unsigned channel = 0; channel < TERVEX_PWM_CHANNEL_COUNT; ++channel) {
        EXPECT_EQ(card.pwm.state(channel), "1000000/501960/0") << channel;
    }
    const auto writes = card.pwm.writes();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "pwm3/enable 1"), 1);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "pwm3/enable 0"), 1);

    freshCase();
    SpeakerCheck speaker;
    runCheck(speaker, json::array({json::object(), file}), 1);
    ASSERT_EQ(record.outcome, Outcome::Pass) << message();
    EXPECT_THAT(card.speaker.tones(), testing::ElementsAre(32766, 0, 2000, 0, 100, 0));
    EXPECT_TRUE(card.speaker.everyToneReported());
    tervex_sim::loadDefaultCards();
}

TEST_F(LinuxCardChecksTest, AFailingReadingWriteOrLineFailsNamingWhatWentWrong) {
    const auto reading = [](const char *name, const char *value) {
        return [name, value](EmulatedCard &card, json & /*file*/) {
            card.testbed.setAttribute(card.hwmon, name, value);
        };
    };
    const auto unreadable = [](const char *name) {
        return [name](EmulatedCard &card, json & /*file*/) {
            card.unreadable(name);
        };
    };
    const auto missing = [](const char *name) {
        return [name](EmulatedCard &card, json & /*file*/) {
            card.testbed.removeAttribute(card.hwmon, name);
        };
    };
    const std::vector<LinuxCheckCase> cases{
        // Status: each health bit from its reading, a reading that fails refuses the byte.
        {"status, the fan stopped",
         "status",
         reading("fan1_input", "0"),
         {},
         Outcome::Fail,
         "fan_good 0 not within 1 .. 1",
         {{"fan_good", 0.0}, {"temperature_good", 1.0}}},
        {"status, 12 V above its limit",
         "status",
         reading("in1_input", "13500"),
         {},
         Outcome::Fail,
         "no_overvoltage 0 not within 1 .. 1",
         {{"no_overvoltage", 0.0}, {"no_undervoltage", 1.0}}},
        {"status, the temperature input unreadable",
         "status",
         unreadable("temp1_input"),
         {},
         Outcome::Fail,
         "WDG_ReadStatus refused: Error 1021 from WDGReadStatus. (EISDIR",
         {},
         "temperature_good"},
        // Temperature.
        {"temperature, hot",
         "temperature",
         reading("temp1_input", "85000"),
         {},
         Outcome::Fail,
         "card_temperature 85.000 °C not within 0.000 °C .. 70.000 °C",
         {{"card_temperature", 85.0}}},
        {"temperature, input unreadable",
         "temperature",
         unreadable("temp1_input"),
         {},
         Outcome::Fail,
         "WDG_ReadTemp refused: Error 1021 from WDGReadTemp. (EISDIR",
         {},
         "card_temperature"},
        {"temperature, input not a number",
         "temperature",
         reading("temp1_input", "N/A"),
         {},
         Outcome::Fail,
         "WDG_ReadTemp refused: Error 1022 from WDGReadTemp. (EINVAL",
         {},
         "card_temperature"},
        {"temperature, input missing",
         "temperature",
         missing("temp1_input"),
         {},
         Outcome::Skip,
         "WDG_ReadTemp refused: Error 1019 from WDGReadTemp. (ENODEV",
         {},
         "card_temperature",
         true},
        // Analog: a reading without a channel is not a number.
        {"analog, humidity without a channel",
         "analog",
         [](EmulatedCard & /*card*/, json &file) { file["linux"]["hwmon"]["analog"][1] = nullptr; },
         {},
         Outcome::Fail,
         "humidity not available",
         {{"voltage_12v", 12100.0}},
         "humidity"},
        {"analog, 12 V low",
         "analog",
         reading("in1_input", "11000"),
         {},
         Outcome::Fail,
         "voltage_12v 11000.000 mV not within 11400.000 mV .. 12600.000 mV",
         {{"voltage_12v", 11000.0}, {"voltage_3v3", 3310.0}}},
        {"analog, 3.3 V input unreadable",
         "analog",
         unreadable("in2_input"),
         {},
         Outcome::Fail,
         "AI_ReadAll refused: Error 1021 from AIReadAll. (EISDIR",
         {},
         "voltage_3v3"},
        {"analog, 3.3 V input missing",
         "analog",
         missing("in2_input"),
         {},
         Outcome::Fail,
         "AI_ReadAll refused: Error 1019 from AIReadAll. (ENODEV",
         {},
         "voltage_3v3"},
        // Outputs.
        {"outputs, FET 0 stuck off",
         "outputs",
         [](EmulatedCard &card, json & /*file*/) { card.gpio.hold(kFirstOutput + 2, false); },
         {},
         Outcome::Fail,
         "outputs_after_0x04 0 not within 4 .. 4",
         {{"outputs_after_0x01", 0x01}, {"outputs_after_0x1f", 0x1B}}},
        {"outputs, an input not wired as the profile says",
         "outputs",
         sound,
         loopedBack({{1, 4}}),
         Outcome::Fail,
         "input_4_after_0x01 1 not within 0 .. 0",
         {{"input_4_after_0x02", 0.0}}},
        {"outputs, the lines refused",
         "outputs",
         [](EmulatedCard &card, json & /*file*/) { card.gpio.failLines(EIO); },
         {},
         Outcome::Fail,
         "the outputs could not be read as found, so none was written: Error 1005 from "
         "DOReadbackAll. (EIO",
         {},
         "outputs_after_0x01"},
        // PWM: a refused start, a refused stop (ended at the run's end), a channel the chip
        // does not have.
        {"pwm, a start refused",
         "pwm",
         [](EmulatedCard &card, json & /*file*/) { card.pwm.refuse("pwm1/enable 1", EIO); },
         {},
         Outcome::Fail,
         "DO_SetPWM refused to start channel 1: Error 1005 from DOSetPWM. (EIO",
         {{"channels_started", 4}, {"channels_stopped", 5}}},
        {"pwm, a stop refused once",
         "pwm",
         [](EmulatedCard &card, json & /*file*/) { card.pwm.refuse("pwm2/enable 0", EIO); },
         {},
         Outcome::Fail,
         "DO_SetPWM refused to stop channel 2: Error 1005 from DOSetPWM. (EIO",
         {{"channels_started", 5}, {"channels_stopped", 4}}},
        {"pwm, a channel the chip does not have",
         "pwm",
         [](EmulatedCard & /*card*/, json &file) { file["linux"]["pwm"]["channels"][4] = 9; },
         {},
         Outcome::Fail,
         "DO_SetPWM refused to start channel 4: Error 1022 from DOSetPWM. (EINVAL",
         {{"channels_started", 4}}},
        // Speaker: a tone refused, a silence refused (silenced at the run's end).
        {"speaker, a tone refused",
         "speaker",
         [](EmulatedCard &card, json & /*file*/) { card.speaker.failWrites(EIO); },
         {},
         Outcome::Fail,
         "Speaker_SetFreq refused tone 65279: Error 1005 from SpeakerSetFreq. (EIO",
         {{"tones_set", 2}, {"tones_silenced", 3}}},
        {"speaker, the last silence refused",
         "speaker",
         [](EmulatedCard &card, json & /*file*/) { card.speaker.failWrites(EIO, 1, 5); },
         {},
         Outcome::Fail,
         "Speaker_SetFreq refused tone 0: Error 1005 from SpeakerSetFreq. (EIO",
         {{"tones_set", 3}, {"tones_silenced", 2}}},
    };
    for (const LinuxCheckCase &c : cases) {
        runCase(c);
    }
}

// A part the card file leaves out is a part the card does not have: its check is skipped
// saying so (the run is not failed, nor is the card untestable), and nothing reaches a device.
TEST_F(LinuxCardChecksTest, APartTheCardFileLeavesOutIsSkippedSayingSo) {
    const auto without = [](const char *part) {
        return [part](EmulatedCard & /*card*/, json &file) {
            file["linux"].erase(part);
        };
    };
    const std::vector<LinuxCheckCase> cases{
        {"temperature, no temperature channel",
         "temperature",
         [](EmulatedCard & /*card*/, json &file) { file["linux"]["hwmon"].erase("temperature"); },
         {},
         Outcome::Skip,
         "this card has no temperature sensor: WDG_ReadTemp answers Error 1095 from "
         "WDGReadTemp. (EOPNOTSUPP",
         {},
         "card_temperature"},
        {"analog, no hwmon chip",
         "analog",
         without("hwmon"),
         {},
         Outcome::Skip,
         "this card has no analog readings: AI_ReadAll answers Error 1095 from AIReadAll. "
         "(EOPNOTSUPP",
         {},
         "voltage_12v"},
        {"outputs, no GPIO lines",
         "outputs",
         without("gpio"),
         {},
         Outcome::Skip,
         "this card has no digital outputs: DO_ReadbackAll answers Error 1095 from "
         "DOReadbackAll. (EOPNOTSUPP",
         {},
         "outputs_after_0x01"},
        {"pwm, no PWM chip",
         "pwm",
         without("pwm"),
         {},
         Outcome::Skip,
         "this card has no PWM channels: DO_SetPWM answers Error 1095 from DOSetPWM. (EOPNOTSUPP",
         {},
         "channels_started"},
        {"pwm, four channels of five",
         "pwm",
         [](EmulatedCard & /*card*/, json &file) { file["linux"]["pwm"]["channels"][4] = nullptr; },
         {},
         Outcome::Pass,
         "",
         {{"channels_started", 4}, {"channels_stopped", 4}},
         "channel_4",
         false,
         "channel 4 is not on this card: DO_SetPWM answers Error 1095 from DOSetPWM. (EOPNOTSUPP: "
         "Operation not supported)"},
        {"pwm, four channels of five, one refused",
         "pwm",
         [](EmulatedCard &card, json &file) {
             file["linux"]["pwm"]["channels"][4] = nullptr;
             card.pwm.refuse("pwm0/enable 1", EIO);
         },
         {},
         Outcome::Fail,
         "channels_started 3 not within 4 .. 4",
         {{"channels_started", 3}, {"channels_stopped", 4}}},
        {"speaker, none",
         "speaker",
         without("speaker"),
         {},
         Outcome::Skip,
         "this card has no speaker: Speaker_SetFreq answers Error 1095 from SpeakerSetFreq. "
         "(EOPNOTSUPP",
         {},
         "tones_set"},
    };
    for (const LinuxCheckCase &c : cases) {
        runCase(c);
    }
}

// The example profile of each example Linux card file, on an emulated card of that file's
// shape: linux-card.json's card (no light channel, four PWM channels, TTL outputs wired back)
// passes every I/O check; linux-card-softdog.json's, a watchdog alone, passes status and skips
// the checks of the parts it lacks.
TEST_F(LinuxCardChecksTest, TheExampleProfilesPassASoundCardOfTheirCardFile) {
    const auto example = [](const char *name) {
        auto read =
            readProfile(QStringLiteral(WDG_SOURCE_DIR "/examples/profiles/") + QLatin1String(name));
        EXPECT_TRUE(std::holds_alternative<Profile>(read)) << name;
        return std::holds_alternative<Profile>(read) ? std::get<Profile>(read) : Profile{};
    };
    const Profile full = example("linux-card.json");
    const Profile softdog = example("linux-card-softdog.json");
    const auto asExample = [](EmulatedCard & /*card*/, json &file) {
        file["linux"]["hwmon"]["analog"][5] = nullptr;
        file["linux"]["pwm"]["channels"][4] = nullptr;
    };
    const auto watchdogAlone = [](EmulatedCard & /*card*/, json &file) {
        file = {{"linux", {{"watchdog", kWatchdogNode}}}};
    };
    const std::vector<LinuxCheckCase> cases{
        {"linux-card.json, status", "status", asExample, full, Outcome::Pass, ""},
        {"linux-card.json, temperature", "temperature", asExample, full, Outcome::Pass, ""},
        {"linux-card.json, analog",
         "analog",
         asExample,
         full,
         Outcome::Pass,
         "",
         {{"voltage_12v", 12100.0}},
         "light"},
        {"linux-card.json, outputs",
         "outputs",
         asExample,
         full,
         Outcome::Pass,
         "",
         {{"input_4_after_0x01", 1.0}, {"input_5_after_0x10", 1.0}}},
        {"linux-card.json, pwm",
         "pwm",
         asExample,
         full,
         Outcome::Pass,
         "",
         {{"channels_started", 4}}},
        {"linux-card.json, speaker", "speaker", asExample, full, Outcome::Pass, ""},
        {"linux-card-softdog.json, status",
         "status",
         watchdogAlone,
         softdog,
         Outcome::Pass,
         "",
         {{"temperature_good", 0.0}, {"fan_good", 0.0}, {"no_overvoltage", 1.0}}},
        {"linux-card-softdog.json, temperature", "temperature", watchdogAlone, softdog,
         Outcome::Skip, "this card has no temperature sensor"},
        {"linux-card-softdog.json, analog", "analog", watchdogAlone, softdog, Outcome::Skip,
         "this card has no analog readings"},
        {"linux-card-softdog.json, outputs", "outputs", watchdogAlone, softdog, Outcome::Skip,
         "this card has no digital outputs"},
        {"linux-card-softdog.json, pwm", "pwm", watchdogAlone, softdog, Outcome::Skip,
         "this card has no PWM channels"},
        {"linux-card-softdog.json, speaker", "speaker", watchdogAlone, softdog, Outcome::Skip,
         "this card has no speaker"},
    };
    for (const LinuxCheckCase &c : cases) {
        runCase(c);
    }
}

// A sensor the card lacks, as the profile says by leaving its range open: noted, not a reading.
TEST_F(LinuxCardChecksTest, AReadingTheProfileLeavesOpenIsNotedNotMadeUp) {
    runCase(
        {"analog, humidity without a channel and without limits",
         "analog",
         [](EmulatedCard & /*card*/, json &file) { file["linux"]["hwmon"]["analog"][1] = nullptr; },
         withoutHumidity(),
         Outcome::Pass,
         "",
         {{"voltage_3v3", 3310.0}},
         "humidity"});
    EXPECT_THAT(stepTexts(), testing::Contains("humidity not available; no limit is set"));
}

} // namespace
