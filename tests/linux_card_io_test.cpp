// The Linux card's inputs and outputs on an emulated GPIO chip, PWM on an emulated PWM chip's
// sysfs, and the speaker as an emulated input event device.
#include "LinuxCardFixture.h"

#include <cerrno>
#include <cstddef>

#include <linux/input.h>

#include "card_status.h"

namespace {

using namespace linux_testbed;
using tervex_linux::LinuxCard;
using ::testing::ElementsAre;

// Inputs on lines 10-15 (isolated 0-3, TTL 0-1), outputs on lines 20-24.
tervex_linux::GpioConfig wiring() {
    tervex_linux::GpioConfig gpio;
    gpio.chip = kChipNode;
    gpio.inputs = {10u, 11u, 12u, 13u, 14u, 15u};
    gpio.outputs = {20u, 21u, 22u, 23u, 24u};
    return gpio;
}

// Shared ground for the input, output and speaker tests, and the base of the PWM fixture. Each
// test builds its own LinuxCard from a config, so the emulated devices it needs are set up first.
class LinuxIoTest : public LinuxCardTest {
protected:
    // Takes the GPIO settings as a parameter so that a test can change wiring() first, by dropping
    // a line or naming another chip, and still share the rest of the config.
    tervex_linux::LinuxCardConfig withGpio(const tervex_linux::GpioConfig &gpio) const {
        auto config = watchdogOnly();
        config.gpio = gpio;
        return config;
    }

    // Built from the inherited testbed, which exists by then because base classes are constructed
    // before this member.
    EmulatedWatchdog watchdog{testbed};
};

TEST_F(LinuxIoTest, OneLineRequestForAllInputsAndOutputs) {
    EmulatedGpioChip chip(testbed);
    LinuxCard card(withGpio(wiring()));
    EXPECT_TRUE(chip.requests().empty()) << "building the card requests no line";
    uint8_t levels = 0;
    uint32_t cell = 0;
    ASSERT_EQ(card.readInputs(0, levels), tervex::Ok);
    ASSERT_EQ(card.writeOutputs(0, 0x1F), tervex::Ok);
    ASSERT_EQ(card.readOutputs(0, cell), tervex::Ok);
    const auto requests = chip.requests();
    // The read, the write and the readback share a single line request, so inputs and outputs have
    // to be described together in it.
    ASSERT_EQ(requests.size(), 1u);
    const auto &request = requests[0];
    ASSERT_EQ(request.num_lines, 11u);
    // Inputs come first, then outputs, each in bit order. The attribute mask below counts
    // positions in this list, not chip line numbers.
    EXPECT_THAT(std::vector<uint32_t>(request.offsets, request.offsets + 11),
                ElementsAre(10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24));
    EXPECT_STREQ(request.consumer, "wdg-sample");
    // Input is the default for the whole request, and the one attribute overrides it for the lines
    // in its mask.
    EXPECT_EQ(request.config.flags, GPIO_V2_LINE_FLAG_INPUT);
    ASSERT_EQ(request.config.num_attrs, 1u);
    EXPECT_EQ(request.config.attrs[0].attr.id, GPIO_V2_LINE_ATTR_ID_FLAGS);
    EXPECT_EQ(request.config.attrs[0].attr.flags, GPIO_V2_LINE_FLAG_OUTPUT);
    // Six inputs take positions 0 to 5, so the five outputs are 0x1F shifted left by 6, which is
    // 0x7C0.
    EXPECT_EQ(request.config.attrs[0].mask, 0x7C0u) << "request lines 6 to 10 are outputs";
}

TEST_F(LinuxIoTest, InputLevelsBecomeTheInputByteAndTheIsolatedStatusBits) {
    EmulatedGpioChip chip(testbed);
    LinuxCard card(withGpio(wiring()));
    chip.setLevel(10, true); // isolated in 0
    chip.setLevel(13, true); // isolated in 3
    chip.setLevel(15, true); // TTL in 1
    chip.setLevel(20, true); // an output: not an input bit
    uint8_t levels = 0;
    ASSERT_EQ(card.readInputs(0, levels), tervex::Ok);
    EXPECT_EQ(levels, 0b101001);
    uint32_t status = 0;
    ASSERT_EQ(card.readStatus(0, status), tervex::Ok);
    EXPECT_EQ(status & 0x0Cu, 0x08u) << "bit 3 isolated in 0 set, bit 2 isolated in 1 clear";
    // Swapping the two levels must swap the two status bits, which shows that a status read looks
    // at the lines again. The order is the reverse of the input byte's: input 0 is the higher bit
    // here.
    chip.setLevel(10, false);
    chip.setLevel(11, true);
    ASSERT_EQ(card.readStatus(0, status), tervex::Ok);
    EXPECT_EQ(status & 0x0Cu, 0x04u);
}

TEST_F(LinuxIoTest, OutputsAreWrittenToTheirLinesAndReadBackFromThem) {
    EmulatedGpioChip chip(testbed);
    LinuxCard card(withGpio(wiring()));
    ASSERT_EQ(card.writeOutputs(0, 0b10110 | 0xE0), tervex::Ok);
    EXPECT_THAT((std::vector<bool>{chip.level(20), chip.level(21), chip.level(22), chip.level(23),
                                   chip.level(24)}),
                ElementsAre(false, true, true, false, true));
    // The lines change behind the card's back: the readback shows the lines, not a copy.
    chip.setLevel(20, true);
    uint32_t cell = 0;
    ASSERT_EQ(card.readOutputs(0, cell), tervex::Ok);
    EXPECT_EQ(cell, 0b10111u);
    // One set and one get: the write does not read the lines first, and the readback does not
    // write them.
    EXPECT_THAT(chip.lineCalls(),
                ElementsAre(GPIO_V2_LINE_SET_VALUES_IOCTL, GPIO_V2_LINE_GET_VALUES_IOCTL));
}

TEST_F(LinuxIoTest, BitsWithoutALineReadZeroAndAreNotRequested) {
    EmulatedGpioChip chip(testbed);
    auto gpio = wiring();
    gpio.inputs[1].reset();
    gpio.outputs[0].reset();
    LinuxCard card(withGpio(gpio));
    chip.setLevel(10, true);
    chip.setLevel(11, true);
    uint8_t levels = 0;
    ASSERT_EQ(card.readInputs(0, levels), tervex::Ok);
    EXPECT_EQ(levels, 0b000001);
    ASSERT_EQ(card.writeOutputs(0, 0x1F), tervex::Ok);
    EXPECT_FALSE(chip.level(20));
    // Eleven lines less the two removed.
    EXPECT_EQ(chip.requests().at(0).num_lines, 9u);
}

TEST_F(LinuxIoTest, GpioChipVanishingGivesNoSuchDeviceAndIsRequestedAgain) {
    EmulatedGpioChip chip(testbed);
    LinuxCard card(withGpio(wiring()));
    uint8_t levels = 0;
    ASSERT_EQ(card.readInputs(0, levels), tervex::Ok);
    chip.failLines(ENODEV);
    // A marker value: if the failing read stored anything, the check for 0x77 below would show it.
    levels = 0x77;
    EXPECT_EQ(card.readInputs(0, levels), static_cast<uint32_t>(ENODEV));
    EXPECT_EQ(levels, 0x77);
    EXPECT_EQ(card.writeOutputs(0, 1), static_cast<uint32_t>(ENODEV));
    chip.failLines(0);
    chip.setLevel(12, true);
    ASSERT_EQ(card.readInputs(0, levels), tervex::Ok);
    EXPECT_EQ(levels, 0b000100);
    // The first read made one request. The failed read gave it up, so the write made a second, and
    // that failed too, so the last read made a third.
    EXPECT_EQ(chip.requests().size(), 3u);
}

TEST_F(LinuxIoTest, MissingGpioChipAndUnnamedGpio) {
    auto gpio = wiring();
    gpio.chip = std::string(kNodeDirectory) + "/gpiochip9";
    // Construction succeeds even with an absent chip; the error comes from the first call that
    // needs it. A chip that is named but absent gives ENODEV, while a config without GPIO gives
    // EOPNOTSUPP.
    LinuxCard missing(withGpio(gpio));
    uint8_t levels = 0;
    EXPECT_EQ(missing.readInputs(0, levels), static_cast<uint32_t>(ENODEV));
    LinuxCard unnamed(watchdogOnly());
    uint32_t cell = 0;
    EXPECT_EQ(unnamed.readInputs(0, levels), static_cast<uint32_t>(EOPNOTSUPP));
    EXPECT_EQ(unnamed.writeOutputs(0, 1), static_cast<uint32_t>(EOPNOTSUPP));
    EXPECT_EQ(unnamed.readOutputs(0, cell), static_cast<uint32_t>(EOPNOTSUPP));
}

// ---- PWM ---------------------------------------------------------------------------------

class LinuxPwmTest : public LinuxIoTest {
protected:
    void SetUp() override {
        // The base set-up runs first, then the chip is added. The path kept in chip is needed by
        // exported() and attribute(), so neither works before this.
        LinuxIoTest::SetUp();
        chip = testbed.addDevice("pwm", "pwmchip0", {{"npwm", "8"}, {"export", ""}});
    }

    // A channel the kernel has exported: its attributes as the PWM core starts them.
    void exported(uint32_t chipChannel) {
        // Passing chip as the parent puts the channel's directory beneath the chip's, where
        // attribute() looks for it.
        testbed.addDevice("pwm", "pwm" + std::to_string(chipChannel),
                          {{"period", "0"}, {"duty_cycle", "0"}, {"enable", "0"}}, chip);
    }

    std::string attribute(uint32_t chipChannel, const std::string &name) const {
        return testbed.fileContents(chip + "/pwm" + std::to_string(chipChannel) + "/" + name);
    }

    tervex_linux::LinuxCardConfig withPwm() const {
        auto config = watchdogOnly();
        tervex_linux::PwmConfig pwm;
        pwm.chip = "/sys/class/pwm/pwmchip0";
        // The index is the card's channel and the value the chip's. Card channel 3 is chip channel
        // 6, so mixing up the two numbers shows in the tests, and card channel 4 exists but has no
        // chip channel.
        pwm.channels = {0u, 1u, 2u, 6u, std::nullopt};
        pwm.periodNs = 1000000;
        config.pwm = pwm;
        return config;
    }

    std::string chip;
};

TEST_F(LinuxPwmTest, StartWritesPeriodDutyAndEnableStopDisables) {
    exported(6);
    LinuxCard card(withPwm());
    // The last argument starts the output with -1 and stops it with 0. Card channel 3 appears
    // under pwm6.
    ASSERT_EQ(card.setPwm(0, 3, 128, -1), tervex::Ok);
    EXPECT_EQ(attribute(6, "period"), "1000000");
    // 128 * 1000000 / 255 is 501960.78, cut to whole nanoseconds.
    EXPECT_EQ(attribute(6, "duty_cycle"), "501960");
    EXPECT_EQ(attribute(6, "enable"), "1");
    EXPECT_EQ(testbed.fileContents(chip + "/export"), "") << "already exported";
    ASSERT_EQ(card.setPwm(0, 3, 128, 0), tervex::Ok);
    EXPECT_EQ(attribute(6, "enable"), "0");
    // Stopping clears enable and leaves the duty as it was.
    EXPECT_EQ(attribute(6, "duty_cycle"), "501960");
}

struct DutyCase {
    uint8_t duty;
    // Kept as text because it is compared with the attribute file's contents.
    const char *nanoseconds;
};

class LinuxPwmDutyTest : public LinuxPwmTest, public ::testing::WithParamInterface<DutyCase> {};

TEST_P(LinuxPwmDutyTest, DutyIsMappedOntoThePeriod) {
    exported(1);
    LinuxCard card(withPwm());
    ASSERT_EQ(card.setPwm(0, 1, GetParam().duty, -1), tervex::Ok);
    EXPECT_EQ(attribute(1, "duty_cycle"), GetParam().nanoseconds);
}

// The rows cover both ends, where 255 is the full period rather than 255/256 of it, and the
// rounding: 1000000 / 255 is 3921.57, written as 3921.
INSTANTIATE_TEST_SUITE_P(Duties, LinuxPwmDutyTest,
                         ::testing::Values(DutyCase{0, "0"}, DutyCase{1, "3921"},
                                           DutyCase{128, "501960"}, DutyCase{255, "1000000"}),
                         [](const ::testing::TestParamInfo<DutyCase> &row) {
                             // The duty makes each row's test name unique, which GoogleTest
                             // requires of a name generator.
                             return "duty" + std::to_string(row.param.duty);
                         });

TEST_F(LinuxPwmTest, ChannelNotYetExportedIsExported) {
    LinuxCard card(withPwm());
    // The emulated chip makes no pwm2 directory, as the kernel would: the card says so.
    EXPECT_EQ(card.setPwm(0, 2, 100, -1), static_cast<uint32_t>(ENODEV));
    // The export request was written before the call failed, and it carries the chip's channel
    // number.
    EXPECT_EQ(testbed.fileContents(chip + "/export"), "2");
}

TEST_F(LinuxPwmTest, ChannelsOutOfRangeOrWithoutChipChannel) {
    LinuxCard card(withPwm());
    // Channel 5 is past the five configured entries, so the argument itself is wrong. Channel 4 is
    // in range but unwired, which counts as unsupported.
    EXPECT_EQ(card.setPwm(0, 5, 100, -1), tervex::BadArgument);
    EXPECT_EQ(card.setPwm(0, 4, 100, -1), static_cast<uint32_t>(EOPNOTSUPP));
    LinuxCard unnamed(watchdogOnly());
    EXPECT_EQ(unnamed.setPwm(0, 0, 100, -1), static_cast<uint32_t>(EOPNOTSUPP));
    // The refused calls must not have exported anything on the way.
    EXPECT_EQ(testbed.fileContents(chip + "/export"), "");
}

// ---- speaker -----------------------------------------------------------------------------

std::vector<input_event> eventsIn(const std::string &bytes) {
    // The division drops an incomplete event at the end. Copying the bytes avoids reading events
    // through a character buffer that need not be aligned for them.
    std::vector<input_event> events(bytes.size() / sizeof(input_event));
    std::memcpy(events.data(), bytes.data(), events.size() * sizeof(input_event));
    return events;
}

TEST_F(LinuxIoTest, ToneIsASoundEventAndZeroSilences) {
    testbed.addNode(kSpeakerNode);
    auto config = watchdogOnly();
    config.speaker = kSpeakerNode;
    LinuxCard card(config);
    ASSERT_EQ(card.setTone(0, 1000), tervex::Ok);
    ASSERT_EQ(card.setTone(0, 0), tervex::Ok);
    const auto events = eventsIn(testbed.nodeContents(kSpeakerNode));
    // Two calls, each writing a sound event and then a SYN_REPORT that closes it. The tone's value
    // is the frequency in hertz, and silence is the same event with value 0.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].type, EV_SND);
    EXPECT_EQ(events[0].code, SND_TONE);
    EXPECT_EQ(events[0].value, 1000);
    EXPECT_EQ(events[1].type, EV_SYN);
    EXPECT_EQ(events[1].code, SYN_REPORT);
    EXPECT_EQ(events[2].type, EV_SND);
    EXPECT_EQ(events[2].value, 0);
    EXPECT_EQ(events[3].type, EV_SYN);
}

TEST_F(LinuxIoTest, MissingSpeakerAndUnnamedSpeaker) {
    auto config = watchdogOnly();
    // No node is added under this name, so the speaker is configured but absent.
    config.speaker = std::string(kNodeDirectory) + "/event9";
    LinuxCard missing(config);
    EXPECT_EQ(missing.setTone(0, 1000), static_cast<uint32_t>(ENODEV));
    LinuxCard unnamed(watchdogOnly());
    EXPECT_EQ(unnamed.setTone(0, 1000), static_cast<uint32_t>(EOPNOTSUPP));
}

} // namespace
