// The Linux card's inputs and outputs on an emulated GPIO chip, PWM on an emulated PWM chip's
// sysfs, and the speaker as an emulated input event device.
#include "tests/fixtures/LinuxCardFixture.h"

#include <cerrno>
#include <chrono>
#include <cstddef>

#include <linux/input.h>

#include "card_status.h"
#include "tests/fixtures/StatusMasks.h"

namespace {

using namespace linux_testbed;
using namespace status_masks;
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

// Shared ground for the GPIO, PWM and speaker tests. Each configuration starts from watchdogOnly()
// and gains just the part under test, so a part left unset can be tested for its refusal too.
class LinuxIoTest : public LinuxCardTest {
protected:
    tervex_linux::LinuxCardConfig withGpio(const tervex_linux::GpioConfig &gpio) const {
        auto config = watchdogOnly();
        config.gpio = gpio;
        return config;
    }

    // A member, so that the emulated watchdog is there before a test body builds its card and
    // outlives that card, which is a local of the body.
    EmulatedWatchdog watchdog{testbed};
};

// The card asks the kernel for its lines at first use and keeps that one request: an input read,
// an output write and a readback share it.
TEST_F(LinuxIoTest, OneLineRequestForAllInputsAndOutputs) {
    EmulatedGpioChip chip(testbed);
    LinuxCard card(withGpio(wiring()));
    EXPECT_TRUE(chip.requests().empty()) << "building the card requests no line";
    uint8_t levels = 0;
    uint32_t cell = 0;
    ASSERT_EQ(card.readInputs(0, levels), tervex::Ok);
    ASSERT_EQ(card.writeOutputs(0, 0x1F), tervex::Ok);
    ASSERT_EQ(card.readOutputs(0, cell), tervex::Ok);
    // Looked at after all three calls, so a second request made by the write or the readback would
    // show here.
    const auto requests = chip.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto &request = requests[0];
    ASSERT_EQ(request.num_lines, 11u);
    // Inputs come first, then outputs. The kernel's masks count places in this list, not line
    // numbers of the chip, so the inputs are places 0 to 5 and the outputs places 6 to 10.
    EXPECT_THAT(std::vector<uint32_t>(request.offsets, request.offsets + 11),
                ElementsAre(10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24));
    EXPECT_STREQ(request.consumer, "wdg-sample");
    // Flags of 0 name neither input nor output, which leaves the direction of a requested line
    // alone. Asking for a direction here would already switch lines when a caller only wants to
    // read.
    EXPECT_EQ(request.config.flags, 0u) << "every line as it is";
    EXPECT_EQ(request.config.num_attrs, 0u);
    // The write made the outputs outputs, at the values written.
    const auto configs = chip.configs();
    ASSERT_EQ(configs.size(), 1u);
    const auto &config = configs[0];
    // The flags of the config itself hold for lines that no attribute's mask covers, here the six
    // inputs.
    EXPECT_EQ(config.flags, 0u) << "the inputs stay as they are";
    ASSERT_EQ(config.num_attrs, 2u);
    EXPECT_EQ(config.attrs[0].attr.id, GPIO_V2_LINE_ATTR_ID_FLAGS);
    EXPECT_EQ(config.attrs[0].attr.flags, GPIO_V2_LINE_FLAG_OUTPUT);
    // The five outputs moved up past the six inputs: 0x1F << 6 = 0x7C0.
    EXPECT_EQ(config.attrs[0].mask, 0x7C0u) << "request lines 6 to 10 are outputs";
    EXPECT_EQ(config.attrs[1].attr.id, GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES);
    // The values travel in the same call as the direction, so no output is driven at a level the
    // caller did not give. All five bits of 0x1F are set, so values and mask are equal.
    EXPECT_EQ(config.attrs[1].attr.values, 0x7C0u);
    EXPECT_EQ(config.attrs[1].mask, 0x7C0u);
}

// Three kinds of read run against lines that are already driven. Neither a direction nor a level
// may change, since reading a card must not switch a relay that is on.
TEST_F(LinuxIoTest, ReadingLeavesEveryLineAsItWas) {
    EmulatedGpioChip chip(testbed);
    // Someone left relay and FET 1 on; the inputs are inputs.
    chip.setOutput(20, false);
    chip.setOutput(21, false);
    chip.setOutput(22, true);
    chip.setOutput(23, true);
    chip.setOutput(24, false);
    chip.setLevel(12, true);
    LinuxCard card(withGpio(wiring()));
    uint8_t levels = 0;
    uint32_t cell = 0;
    uint32_t status = 0;
    ASSERT_EQ(card.readOutputs(0, cell), tervex::Ok);
    ASSERT_EQ(card.readInputs(0, levels), tervex::Ok);
    ASSERT_EQ(card.readStatus(0, status), tervex::Ok);
    EXPECT_EQ(cell, 0b01100u);
    EXPECT_EQ(levels, 0b000100);
    for (const uint32_t line : {20u, 21u, 22u, 23u, 24u}) {
        EXPECT_TRUE(chip.isOutput(line)) << line;
    }
    EXPECT_THAT((std::vector<bool>{chip.level(20), chip.level(21), chip.level(22), chip.level(23),
                                   chip.level(24)}),
                ElementsAre(false, false, true, true, false));
    EXPECT_FALSE(chip.isOutput(12));
    // No config was sent, so the directions seen above are those from before the card, not ones
    // the card set again.
    EXPECT_THAT(chip.configs(), ::testing::IsEmpty());
    EXPECT_THAT(chip.lineCalls(), ::testing::Each(GPIO_V2_LINE_GET_VALUES_IOCTL));
}

TEST_F(LinuxIoTest, FirstWriteDrivesExactlyTheValuesItIsGiven) {
    EmulatedGpioChip chip(testbed);
    chip.setLevel(21, true); // inputs until now, one of them high
    LinuxCard card(withGpio(wiring()));
    ASSERT_EQ(card.writeOutputs(0, 0b00101), tervex::Ok);
    for (const uint32_t line : {20u, 21u, 22u, 23u, 24u}) {
        EXPECT_TRUE(chip.isOutput(line)) << line;
    }
    EXPECT_THAT((std::vector<bool>{chip.level(20), chip.level(21), chip.level(22), chip.level(23),
                                   chip.level(24)}),
                ElementsAre(true, false, true, false, false));
    for (const uint32_t line : {10u, 11u, 12u, 13u, 14u, 15u}) {
        EXPECT_FALSE(chip.isOutput(line)) << line;
    }
}

// Two views of the same lines: readInputs gives all six as one byte, while the status word carries
// bits for isolated inputs 0 and 1.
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
    // Masking with both bits and comparing with one checks that the other is clear, which catches
    // swapped bits.
    EXPECT_EQ(status & (kIsolatedIn1 | kIsolatedIn0), kIsolatedIn0)
        << "isolated in 0 set, isolated in 1 clear";
    chip.setLevel(10, false);
    chip.setLevel(11, true);
    ASSERT_EQ(card.readStatus(0, status), tervex::Ok);
    EXPECT_EQ(status & (kIsolatedIn1 | kIsolatedIn0), kIsolatedIn1);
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
    ASSERT_EQ(card.writeOutputs(0, 0b00001), tervex::Ok);
    EXPECT_TRUE(chip.level(20));
    EXPECT_FALSE(chip.level(21));
    // Only the first write needs a config call to turn the lines into outputs. The readback asks
    // the kernel, and the second write on the same request just sets values.
    EXPECT_THAT(chip.lineCalls(),
                ElementsAre(GPIO_V2_LINE_SET_CONFIG_IOCTL, GPIO_V2_LINE_GET_VALUES_IOCTL,
                            GPIO_V2_LINE_SET_VALUES_IOCTL));
}

TEST_F(LinuxIoTest, BitsWithoutALineReadZeroAndAreNotRequested) {
    EmulatedGpioChip chip(testbed);
    auto gpio = wiring();
    // An empty entry keeps its place, so the bits behind it do not move down.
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
    // Eleven lines less the two taken out.
    EXPECT_EQ(chip.requests().at(0).num_lines, 9u);
}

// A failure on the lines makes the card drop its request, and the next call makes a new one, so a
// chip that comes back works again without a new card.
TEST_F(LinuxIoTest, GpioChipVanishingGivesNoSuchDeviceAndIsRequestedAgain) {
    EmulatedGpioChip chip(testbed);
    LinuxCard card(withGpio(wiring()));
    uint8_t levels = 0;
    ASSERT_EQ(card.readInputs(0, levels), tervex::Ok);
    chip.failLines(ENODEV);
    // A value no read here would give, to show that a failed read leaves the caller's variable
    // untouched.
    levels = 0x77;
    EXPECT_EQ(card.readInputs(0, levels), TERVEX_KERNEL_ERROR(ENODEV));
    EXPECT_EQ(levels, 0x77);
    EXPECT_EQ(card.writeOutputs(0, 1), TERVEX_KERNEL_ERROR(ENODEV));
    chip.failLines(0);
    chip.setLevel(12, true);
    ASSERT_EQ(card.readInputs(0, levels), tervex::Ok);
    EXPECT_EQ(levels, 0b000100);
    // One request for the first read, one for the write after the failed read, and one for the
    // read after the failed write.
    EXPECT_EQ(chip.requests().size(), 3u);
    // The new request is as-is again: the next write makes the outputs outputs anew.
    ASSERT_EQ(card.writeOutputs(0, 1), tervex::Ok);
    EXPECT_EQ(chip.configs().size(), 1u);
    EXPECT_TRUE(chip.level(20));
}

// Two refusals to keep apart: a chip that is named but absent gives ENODEV, the same as one that
// vanished, while a card without any GPIO gives EOPNOTSUPP. Building either card succeeds; the
// status comes with the call.
TEST_F(LinuxIoTest, MissingGpioChipAndUnnamedGpio) {
    auto gpio = wiring();
    gpio.chip = std::string(kNodeDirectory) + "/gpiochip9";
    LinuxCard missing(withGpio(gpio));
    uint8_t levels = 0;
    EXPECT_EQ(missing.readInputs(0, levels), TERVEX_KERNEL_ERROR(ENODEV));
    LinuxCard unnamed(watchdogOnly());
    uint32_t cell = 0;
    EXPECT_EQ(unnamed.readInputs(0, levels), TERVEX_KERNEL_ERROR(EOPNOTSUPP));
    EXPECT_EQ(unnamed.writeOutputs(0, 1), TERVEX_KERNEL_ERROR(EOPNOTSUPP));
    EXPECT_EQ(unnamed.readOutputs(0, cell), TERVEX_KERNEL_ERROR(EOPNOTSUPP));
}

// ---- PWM ---------------------------------------------------------------------------------

class LinuxPwmTest : public LinuxIoTest {
protected:
    tervex_linux::LinuxCardConfig withPwm() const {
        auto config = watchdogOnly();
        tervex_linux::PwmConfig pwm;
        pwm.chip = chip.path;
        // The card's channel is the index, the chip's channel the value: card channel 3 is pwm6 on
        // the chip, and card channel 4 has none.
        pwm.channels = {0u, 1u, 2u, 6u, std::nullopt};
        // One millisecond, which makes the duty numbers below easy to check.
        pwm.periodNs = 1000000;
        config.pwm = pwm;
        return config;
    }

    EmulatedPwmChip chip{testbed};
};

// The last argument of setPwm chooses: -1 starts the channel, 0 stops it. The state reads
// period/duty/enable, and 128 of 255 is 128 * 1000000 / 255 = 501960, rounded down. Stopping
// writes enable alone and leaves period and duty as they were.
TEST_F(LinuxPwmTest, StartWritesPeriodDutyAndEnableStopDisables) {
    chip.exported(6, 0, 0);
    LinuxCard card(withPwm());
    ASSERT_EQ(card.setPwm(0, 3, 128, -1), tervex::Ok);
    EXPECT_EQ(chip.state(6), "1000000/501960/1");
    EXPECT_EQ(chip.exports(), "") << "already exported";
    ASSERT_EQ(card.setPwm(0, 3, 128, 0), tervex::Ok);
    EXPECT_EQ(chip.state(6), "1000000/501960/0");
    EXPECT_THAT(chip.writes(), ElementsAre("pwm6/period 1000000", "pwm6/duty_cycle 501960",
                                           "pwm6/enable 1", "pwm6/enable 0"));
}

// The udev rule grants a new channel's attributes a moment after the export has returned: the
// first start of a user without root waits for it instead of failing with 1013.
TEST_F(LinuxPwmTest, FirstStartWaitsUntilTheUdevRuleGrantsTheNewChannel) {
    chip.applyUdevRule(std::chrono::milliseconds(100));
    LinuxCard card(withPwm());
    {
        const Unprivileged user;
        // Only this call runs without root, because root passes file permission checks and would
        // never meet the delay.
        ASSERT_EQ(card.setPwm(0, 1, 128, -1), tervex::Ok);
    }
    EXPECT_EQ(chip.exports(), "1");
    EXPECT_EQ(chip.state(1), "1000000/501960/1");
    EXPECT_THAT(chip.writes(),
                ElementsAre("pwm1/period 1000000", "pwm1/duty_cycle 501960", "pwm1/enable 1"));
}

// With a rule that never comes, the wait has to end, and the caller gets the EACCES of the
// attributes. The channel stays exported but untouched.
TEST_F(LinuxPwmTest, WithoutTheUdevRuleTheStartIsRefusedAfterABoundedWait) {
    chip.applyUdevRule(std::nullopt);
    LinuxCard card(withPwm());
    {
        const Unprivileged user;
        EXPECT_EQ(card.setPwm(0, 1, 128, -1), TERVEX_KERNEL_ERROR(EACCES));
    }
    EXPECT_EQ(chip.state(1), "0/0/0");
    EXPECT_THAT(chip.writes(), ::testing::IsEmpty());
}

// The PWM core refuses any state whose duty cycle exceeds its period, so the order of the two
// writes depends on what the channel holds when the card starts it.
struct ChannelBefore {
    const char *name;
    // Period and duty the channel holds before the card starts it.
    uint64_t period;
    uint64_t duty;
    // The writes expected, in order: the order is the point of the test, since the end state is
    // the same for each row.
    std::vector<std::string> writes;
};

class LinuxPwmOrderTest : public LinuxPwmTest,
                          public ::testing::WithParamInterface<ChannelBefore> {};

TEST_P(LinuxPwmOrderTest, EveryWriteLeavesTheDutyWithinThePeriod) {
    chip.exported(1, GetParam().period, GetParam().duty, true);
    LinuxCard card(withPwm());
    ASSERT_EQ(card.setPwm(0, 1, 128, -1), tervex::Ok);
    EXPECT_EQ(chip.state(1), "1000000/501960/1");
    EXPECT_EQ(chip.writes(), GetParam().writes);
}

// With 4000000/3000000, writing the period first would leave a duty of 3000000 above 1000000, so
// the duty goes first. With 500000/400000, a duty of 501960 would exceed the old period, so the
// period goes first. A fresh channel has period 0 and is the same case.
INSTANTIATE_TEST_SUITE_P(
    Channels, LinuxPwmOrderTest,
    ::testing::Values(
        ChannelBefore{
            "fresh", 0, 0, {"pwm1/period 1000000", "pwm1/duty_cycle 501960", "pwm1/enable 1"}},
        ChannelBefore{"longer_period_long_duty",
                      4000000,
                      3000000,
                      {"pwm1/duty_cycle 501960", "pwm1/period 1000000", "pwm1/enable 1"}},
        ChannelBefore{"shorter_period",
                      500000,
                      400000,
                      {"pwm1/period 1000000", "pwm1/duty_cycle 501960", "pwm1/enable 1"}}),
    [](const ::testing::TestParamInfo<ChannelBefore> &row) { return std::string(row.param.name); });

struct DutyCase {
    uint8_t duty;
    uint64_t nanoseconds;
};

class LinuxPwmDutyTest : public LinuxPwmTest, public ::testing::WithParamInterface<DutyCase> {};

TEST_P(LinuxPwmDutyTest, DutyIsMappedOntoThePeriod) {
    chip.exported(1, 0, 0);
    LinuxCard card(withPwm());
    ASSERT_EQ(card.setPwm(0, 1, GetParam().duty, -1), tervex::Ok);
    EXPECT_EQ(chip.state(1), "1000000/" + std::to_string(GetParam().nanoseconds) + "/1");
}

// The duty is duty * period / 255, rounded down: 1 gives 3921 and 255 gives the full period. A
// duty of 0 still enables the channel, since stopping is a separate request.
INSTANTIATE_TEST_SUITE_P(Duties, LinuxPwmDutyTest,
                         ::testing::Values(DutyCase{0, 0}, DutyCase{1, 3921}, DutyCase{128, 501960},
                                           DutyCase{255, 1000000}),
                         [](const ::testing::TestParamInfo<DutyCase> &row) {
                             // Test names must be unique within the suite, so a duty may stand in
                             // the list only once.
                             return "duty" + std::to_string(row.param.duty);
                         });

TEST_F(LinuxPwmTest, ChannelNotYetExportedIsExported) {
    LinuxCard card(withPwm());
    ASSERT_EQ(card.setPwm(0, 2, 255, -1), tervex::Ok);
    EXPECT_EQ(chip.exports(), "2");
    EXPECT_EQ(chip.state(2), "1000000/1000000/1");
}

TEST_F(LinuxPwmTest, RefusedWritesGiveTheirStatus) {
    const EmulatedPwmChip small(testbed, 4, "pwmchip1");
    auto config = withPwm();
    // The channel map stays that of withPwm(), so card channel 3 still asks for chip channel 6.
    config.pwm->chip = small.path;
    LinuxCard card(config);
    // Chip channel 6 of a chip with four: the export is refused.
    EXPECT_EQ(card.setPwm(0, 3, 100, -1), TERVEX_KERNEL_ERROR(EINVAL));
}

// An index past the card's channels is a bad argument. An index in range without a chip channel is
// unsupported, as is any channel of a card without PWM. None of them may export a channel on the
// way.
TEST_F(LinuxPwmTest, ChannelsOutOfRangeOrWithoutChipChannel) {
    LinuxCard card(withPwm());
    EXPECT_EQ(card.setPwm(0, TERVEX_PWM_CHANNEL_COUNT, 100, -1), tervex::BadArgument);
    EXPECT_EQ(card.setPwm(0, 4, 100, -1), TERVEX_KERNEL_ERROR(EOPNOTSUPP));
    LinuxCard unnamed(watchdogOnly());
    EXPECT_EQ(unnamed.setPwm(0, 0, 100, -1), TERVEX_KERNEL_ERROR(EOPNOTSUPP));
    EXPECT_EQ(chip.exports(), "");
}

// ---- speaker -----------------------------------------------------------------------------

class LinuxSpeakerTest : public LinuxIoTest {
protected:
    tervex_linux::LinuxCardConfig withSpeaker() const {
        auto config = watchdogOnly();
        config.speaker = kSpeakerNode;
        return config;
    }
};

struct ToneCase {
    uint32_t tone;
    int hertz;
};

class LinuxSpeakerToneTest : public LinuxSpeakerTest,
                             public ::testing::WithParamInterface<ToneCase> {};

// Tones are limited to what the speaker plays: 20 becomes 21, and 32767 and 65279 become 32766.
// Zero is not raised to 21, because it means silence.
TEST_P(LinuxSpeakerToneTest, ToneIsASoundEventTheSpeakerPlays) {
    const EmulatedSpeaker speaker(testbed);
    LinuxCard card(withSpeaker());
    ASSERT_EQ(card.setTone(0, GetParam().tone), tervex::Ok);
    EXPECT_THAT(speaker.tones(), ElementsAre(GetParam().hertz));
    EXPECT_TRUE(speaker.everyToneReported());
}

// The four tones of the window, and the ends of what pcspkr plays (20 < f < 32767).
INSTANTIATE_TEST_SUITE_P(Tones, LinuxSpeakerToneTest,
                         ::testing::Values(ToneCase{0, 0}, ToneCase{65279, 32766},
                                           ToneCase{2000, 2000}, ToneCase{100, 100},
                                           ToneCase{20, 21}, ToneCase{32767, 32766}),
                         [](const ::testing::TestParamInfo<ToneCase> &row) {
                             return "tone" + std::to_string(row.param.tone);
                         });

// The card remembers whether its last tone still sounds, and release writes a 0 only then. A card
// stays usable after release: the next setTone works on it.
TEST_F(LinuxSpeakerTest, ReleaseSilencesASoundingSpeakerOnly) {
    const EmulatedSpeaker speaker(testbed);
    LinuxCard card(withSpeaker());
    card.release();
    EXPECT_THAT(speaker.tones(), ::testing::IsEmpty()) << "never sounded: nothing to silence";
    ASSERT_EQ(card.setTone(0, 2000), tervex::Ok);
    card.release();
    EXPECT_THAT(speaker.tones(), ElementsAre(2000, 0));
    ASSERT_EQ(card.setTone(0, 100), tervex::Ok);
    ASSERT_EQ(card.setTone(0, 0), tervex::Ok);
    card.release();
    EXPECT_THAT(speaker.tones(), ElementsAre(2000, 0, 100, 0));
}

// A silence the device refused leaves the tone sounding and the node closed: the release
// silences it on the node opened anew, and a silence that went through needs none.
TEST_F(LinuxSpeakerTest, ReleaseSilencesASpeakerWhoseSilenceWasRefused) {
    EmulatedSpeaker speaker(testbed);
    LinuxCard card(withSpeaker());
    ASSERT_EQ(card.setTone(0, 2000), tervex::Ok);
    // The test never lifts this failure; the release still gets its silence through on the newly
    // opened node.
    speaker.failWrites(EIO);
    EXPECT_EQ(card.setTone(0, 0), TERVEX_KERNEL_ERROR(EIO));
    EXPECT_THAT(speaker.tones(), ElementsAre(2000));
    card.release();
    EXPECT_THAT(speaker.tones(), ElementsAre(2000, 0));
    card.release();
    EXPECT_THAT(speaker.tones(), ElementsAre(2000, 0)) << "silent already";
}

TEST_F(LinuxSpeakerTest, NodeWithoutTheToneIsRefusedBeforeAnythingIsWritten) {
    // A keyboard: key events, no sound.
    const EmulatedSpeaker keyboard(testbed, 1u << EV_SYN | 1u << EV_KEY, 0);
    LinuxCard card(withSpeaker());
    // The card asks the node what it can do before it writes, so a wrongly named input device gets
    // no sound event.
    EXPECT_EQ(card.setTone(0, 2000), TERVEX_KERNEL_ERROR(ENOTTY));
    // A beeper with a bell but no tone.
    const std::string bellNode = std::string(kNodeDirectory) + "/event4";
    auto config = watchdogOnly();
    config.speaker = bellNode;
    // Answers the two capability questions: which event types the node has, and which sounds. The
    // buffer's length is part of an EVIOCGBIT number, so each request is compared with one built
    // from the length received.
    testbed.addIoctlNode(bellNode, [](unsigned long request, std::vector<uint8_t> &data) {
        const unsigned long bits = request == EVIOCGBIT(0, data.size())        ? 1u << EV_SND
                                   : request == EVIOCGBIT(EV_SND, data.size()) ? 1u << SND_BELL
                                                                               : 0;
        // The caller's buffer may be longer or shorter than the bits: the rest is zeroed and the
        // copy stops at the shorter of the two.
        std::fill(data.begin(), data.end(), 0);
        std::memcpy(data.data(), &bits, std::min(data.size(), sizeof bits));
        return 0;
    });
    LinuxCard bell(config);
    // This node does have sound events, so checking the event type alone would let it through; the
    // tone itself has to be among its sounds.
    EXPECT_EQ(bell.setTone(0, 2000), TERVEX_KERNEL_ERROR(ENOTTY));
    // Recorded calls with request 0 are writes; an ioctl carries its own number.
    for (const auto &call : testbed.calls()) {
        EXPECT_NE(call.request, 0u) << "a write reached " << call.node;
    }
}

// Three ways to have no speaker, each with its own status: a node that is absent, a file that is
// no input device, and a card that names no speaker.
TEST_F(LinuxIoTest, MissingSpeakerAndUnnamedSpeaker) {
    auto config = watchdogOnly();
    config.speaker = std::string(kNodeDirectory) + "/event9";
    LinuxCard missing(config);
    EXPECT_EQ(missing.setTone(0, 1000), TERVEX_KERNEL_ERROR(ENODEV));
    // A plain file (outside /dev, which umockdev leaves alone) takes no EVIOCGBIT: refused, and
    // nothing lands in it.
    config.speaker = plainFile("speaker-file");
    LinuxCard plain(config);
    EXPECT_EQ(plain.setTone(0, 1000), TERVEX_KERNEL_ERROR(ENOTTY));
    // A plain file would accept the event's bytes, so only asking first keeps it empty.
    EXPECT_EQ(testbed.fileContents("/speaker-file"), "");
    LinuxCard unnamed(watchdogOnly());
    EXPECT_EQ(unnamed.setTone(0, 1000), TERVEX_KERNEL_ERROR(EOPNOTSUPP));
}

} // namespace
