// The Linux card's readings and status byte from an emulated hwmon chip: units, the analog
// enable, alarms before limits, chips found by name, and chips that vanish.
#include "tests/fixtures/LinuxCardFixture.h"

#include <cerrno>
#include <cmath>

#include "card_status.h"
#include "tests/fixtures/BoardMonitor.h"
#include "tests/fixtures/StatusMasks.h"

namespace {

using namespace linux_testbed;
using namespace status_masks;
using tervex_linux::HwmonConfig;
using tervex_linux::LinuxCard;

HwmonConfig boardChannels(const std::string &chip = "wdgboard") {
    HwmonConfig hwmon;
    hwmon.chip = chip;
    hwmon.temperature = "temp1";
    hwmon.fan = "fan1";
    hwmon.analog = {"temp2", "humidity1", "in1", "in2", "in3", "in4"};
    return hwmon;
}

class LinuxSensorsTest : public LinuxCardTest {
protected:
    void SetUp() override {
        LinuxCardTest::SetUp();
        // Another chip first, so that finding by name has to look.
        testbed.addDevice("hwmon", "hwmon0", {{"name", "coretemp"}, {"temp1_input", "99000"}});
    }

    tervex_linux::LinuxCardConfig config(const HwmonConfig &hwmon) const {
        auto card = watchdogOnly();
        card.hwmon = hwmon;
        return card;
    }

    std::string addBoard(const Attributes &attributes = kBoardMonitor) {
        return testbed.addDevice("hwmon", "hwmon1", attributes);
    }

    EmulatedWatchdog watchdog{testbed};
};

TEST_F(LinuxSensorsTest, ReadingsAreInTheUnitsTheHeaderStates) {
    addBoard();
    LinuxCard card(config(boardChannels()));
    double celsius = 0.0;
    ASSERT_EQ(card.readTemperature(0, celsius), tervex::Ok);
    EXPECT_DOUBLE_EQ(celsius, 41.5);
    ASSERT_EQ(card.setAnalogEnabled(0, true), tervex::Ok);
    tervex::AnalogValues values{};
    ASSERT_EQ(card.readAnalog(0, values), tervex::Ok);
    EXPECT_THAT(values, ::testing::ElementsAre(38.25, 40.25, 12100.0, 3310.0, 720.0, 900.0));
}

TEST_F(LinuxSensorsTest, AnalogReadingsNeedTheConverterEnabled) {
    addBoard();
    LinuxCard card(config(boardChannels()));
    tervex::AnalogValues values{};
    values.fill(-1.0);
    EXPECT_EQ(card.readAnalog(0, values), tervex::AdcDisabled);
    ASSERT_EQ(card.setAnalogEnabled(0, true), tervex::Ok);
    ASSERT_EQ(card.setAnalogEnabled(0, false), tervex::Ok);
    EXPECT_EQ(card.readAnalog(0, values), tervex::AdcDisabled);
    EXPECT_THAT(values, ::testing::Each(-1.0));
}

TEST_F(LinuxSensorsTest, ReadingWithoutAChannelIsNotANumber) {
    addBoard();
    auto hwmon = boardChannels();
    hwmon.analog[1].reset();
    LinuxCard card(config(hwmon));
    ASSERT_EQ(card.setAnalogEnabled(0, true), tervex::Ok);
    tervex::AnalogValues values{};
    ASSERT_EQ(card.readAnalog(0, values), tervex::Ok);
    EXPECT_TRUE(std::isnan(values[1]));
    EXPECT_DOUBLE_EQ(values[2], 12100.0);
}

TEST_F(LinuxSensorsTest, ChipNamedByPathNeedsNoSearch) {
    // The directory the testbed made, which /sys reaches only through the emulation.
    const std::string board = addBoard();
    LinuxCard card(config(boardChannels(board)));
    double celsius = 0.0;
    ASSERT_EQ(card.readTemperature(0, celsius), tervex::Ok);
    EXPECT_DOUBLE_EQ(celsius, 41.5);
}

TEST_F(LinuxSensorsTest, PartsNotNamedAreNotSupported) {
    LinuxCard card(watchdogOnly());
    double celsius = 0.0;
    tervex::AnalogValues values{};
    ASSERT_EQ(card.setAnalogEnabled(0, true), tervex::Ok);
    EXPECT_EQ(card.readTemperature(0, celsius), TERVEX_KERNEL_ERROR(EOPNOTSUPP));
    EXPECT_EQ(card.readAnalog(0, values), TERVEX_KERNEL_ERROR(EOPNOTSUPP));
    // Without sensors the status byte has neither good news nor alarms: temperature and fan
    // are not shown good, and the voltage bits, active-low alarms, say no alarm.
    uint32_t status = 0xFF;
    ASSERT_EQ(card.readStatus(0, status), tervex::Ok);
    EXPECT_EQ(status, kNoOvervoltage | kNoUndervoltage);
}

TEST_F(LinuxSensorsTest, MissingChipAndChipVanishingGiveNoSuchDevice) {
    LinuxCard missing(config(boardChannels("nosuchchip")));
    double celsius = 0.0;
    uint32_t status = 0;
    EXPECT_EQ(missing.readTemperature(0, celsius), TERVEX_KERNEL_ERROR(ENODEV));
    EXPECT_EQ(missing.readStatus(0, status), TERVEX_KERNEL_ERROR(ENODEV));

    const std::string board = addBoard();
    LinuxCard card(config(boardChannels()));
    ASSERT_EQ(card.readTemperature(0, celsius), tervex::Ok);
    ASSERT_EQ(card.setAnalogEnabled(0, true), tervex::Ok);
    testbed.removeDevice(board);
    tervex::AnalogValues values{};
    values.fill(-1.0);
    EXPECT_EQ(card.readTemperature(0, celsius), TERVEX_KERNEL_ERROR(ENODEV));
    EXPECT_EQ(card.readAnalog(0, values), TERVEX_KERNEL_ERROR(ENODEV));
    EXPECT_EQ(card.readStatus(0, status), TERVEX_KERNEL_ERROR(ENODEV));
    EXPECT_THAT(values, ::testing::Each(-1.0));

    // The driver comes back under another number: found again by name.
    Attributes reloaded = kBoardMonitor;
    reloaded[1].second = "45000";
    testbed.addDevice("hwmon", "hwmon7", reloaded);
    ASSERT_EQ(card.readTemperature(0, celsius), tervex::Ok);
    EXPECT_DOUBLE_EQ(celsius, 45.0);
}

TEST_F(LinuxSensorsTest, NameTwoChipsShareIsRefusedWithBothPaths) {
    addBoard();
    const std::string twin = testbed.addDevice("hwmon", "hwmon4", kBoardMonitor);
    LinuxCard card(config(boardChannels()));
    double celsius = -1.0;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(card.readTemperature(0, celsius), TERVEX_KERNEL_ERROR(ENOTUNIQ));
    EXPECT_EQ(card.readTemperature(0, celsius), TERVEX_KERNEL_ERROR(ENOTUNIQ));
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(told, "tervex-sim: hwmon chip \"wdgboard\" is ambiguous: /sys/class/hwmon/hwmon1 "
                    "and /sys/class/hwmon/hwmon4 share the name; name the chip by its directory "
                    "in the card file\n")
        << "said once";
    EXPECT_EQ(celsius, -1.0);
    // Named by its directory, either chip reads.
    LinuxCard byPath(config(boardChannels(twin)));
    ASSERT_EQ(byPath.readTemperature(0, celsius), tervex::Ok);
    EXPECT_DOUBLE_EQ(celsius, 41.5);
}

struct StatusCase {
    const char *what;   // the case's name
    Attributes changes; // over kBoardMonitor
    uint32_t expected;
};

class LinuxStatusByteTest : public LinuxSensorsTest,
                            public ::testing::WithParamInterface<StatusCase> {};

TEST_P(LinuxStatusByteTest, SensorBitsFollowAlarmsElseTheVirtualCardsLimits) {
    Attributes attributes = kBoardMonitor;
    for (const auto &change : GetParam().changes) {
        bool replaced = false;
        for (auto &attribute : attributes) {
            if (attribute.first == change.first) {
                attribute.second = change.second;
                replaced = true;
            }
        }
        if (!replaced) {
            attributes.push_back(change);
        }
    }
    addBoard(attributes);
    LinuxCard card(config(boardChannels()));
    uint32_t status = 0;
    ASSERT_EQ(card.readStatus(0, status), tervex::Ok);
    EXPECT_EQ(status, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sensors, LinuxStatusByteTest,
    ::testing::Values(
        StatusCase{"Healthy", {}, kHealthy},
        StatusCase{"Hot", {{"temp1_input", "70000"}}, kHealthy & ~kTemperatureGood},
        StatusCase{"JustBelowTheLimit", {{"temp1_input", "69999"}}, kHealthy},
        StatusCase{"CriticalAlarm", {{"temp1_crit_alarm", "1"}}, kHealthy & ~kTemperatureGood},
        StatusCase{"QuietAlarmOverridesTheLimit",
                   {{"temp1_input", "80000"}, {"temp1_max_alarm", "0"}},
                   kHealthy},
        StatusCase{"FanStopped", {{"fan1_input", "0"}}, kHealthy & ~kFanGood},
        StatusCase{"FanAlarm", {{"fan1_alarm", "1"}}, kHealthy & ~kFanGood},
        StatusCase{"Overvoltage", {{"in1_input", "13201"}}, kHealthy & ~kNoOvervoltage},
        StatusCase{"Undervoltage", {{"in1_input", "10799"}}, kHealthy & ~kNoUndervoltage},
        StatusCase{"LimitsInclusive", {{"in1_input", "13200"}}, kHealthy},
        StatusCase{"VoltageAlarms",
                   {{"in1_max_alarm", "1"}, {"in1_min_alarm", "1"}},
                   kHealthy & ~(kNoOvervoltage | kNoUndervoltage)}),
    [](const ::testing::TestParamInfo<StatusCase> &row) { return std::string(row.param.what); });

// A board whose supply no channel measures raises no voltage alarm; its other bits are read.
TEST_F(LinuxSensorsTest, SupplyWithoutAChannelRaisesNoVoltageAlarm) {
    addBoard({{"name", "wdgboard"}, {"temp1_input", "41500"}, {"fan1_input", "0"}});
    HwmonConfig hwmon = boardChannels();
    hwmon.analog = {};
    LinuxCard card(config(hwmon));
    uint32_t status = 0;
    ASSERT_EQ(card.readStatus(0, status), tervex::Ok);
    EXPECT_EQ(status, kHealthy & ~kFanGood);
}

} // namespace
