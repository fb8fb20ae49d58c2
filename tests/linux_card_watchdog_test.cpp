// The Linux card's watchdog against an emulated kernel watchdog: identity without opening the
// device, the timing test's ioctls, the status bit and every way the driver can refuse.
#include "LinuxCardFixture.h"

#include <cerrno>

#include "card_facts.h"
#include "card_status.h"

namespace {

using namespace linux_testbed;
using tervex_linux::LinuxCard;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using tervex::kPeriodIndex;
using tervex::kPeriodRequest;

uint32_t statusByte(LinuxCard &card, double now) {
    uint32_t status = 0xFFFF;
    EXPECT_EQ(card.readStatus(now, status), tervex::Ok);
    return status;
}

using LinuxWatchdogTest = LinuxCardTest;

TEST_F(LinuxWatchdogTest, IdentityAndStatusComeFromSysfsWithoutOpeningTheDevice) {
    const EmulatedWatchdog driver(testbed);
    LinuxCard card(watchdogOnly());
    std::string name;
    uint32_t id = 0;
    EXPECT_EQ(card.queryName(0, name), tervex::Ok);
    EXPECT_EQ(card.queryId(0, id), tervex::Ok);
    EXPECT_EQ(name, "iTCO_wdt");
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(statusByte(card, 0) & 1u, 0u);
    card.vendorWrite(0, kPeriodRequest, 4000, kPeriodIndex);
    EXPECT_THAT(testbed.nodeEvents(), IsEmpty());
    EXPECT_THAT(driver.calls(), IsEmpty());

    // The watcher sees an open when there is one.
    ASSERT_EQ(card.start(0), tervex::Ok);
    EXPECT_THAT(testbed.nodeEvents(), ::testing::Contains("open watchdog0"));
}

TEST_F(LinuxWatchdogTest, KernelWithoutFirmwareVersionGivesIdZero) {
    const EmulatedWatchdog driver(testbed, {{"identity", "softdog"}, {"timeout", "60"}});
    LinuxCard card(watchdogOnly());
    uint32_t id = 99;
    EXPECT_EQ(card.queryId(0, id), tervex::Ok);
    EXPECT_EQ(id, 0u);
}

TEST_F(LinuxWatchdogTest, TimingTestKeepsThePeriodUntilStartAndStopsWithTheMagicClose) {
    const EmulatedWatchdog driver(testbed);
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.vendorWrite(0, kPeriodRequest, 4000, kPeriodIndex), tervex::Ok);
    EXPECT_THAT(driver.calls(), IsEmpty());
    ASSERT_EQ(card.start(10), tervex::Ok);
    for (int pet = 1; pet <= 5; ++pet) {
        ASSERT_EQ(card.pet(10 + pet), tervex::Ok);
    }
    ASSERT_EQ(card.stop(16), tervex::Ok);
    EXPECT_THAT(driver.calls(), ElementsAre("SETOPTIONS ENABLECARD", "SETTIMEOUT 4", "KEEPALIVE",
                                            "KEEPALIVE", "KEEPALIVE", "KEEPALIVE", "KEEPALIVE",
                                            "KEEPALIVE", "SETOPTIONS DISABLECARD", "write V"));
    EXPECT_THAT(testbed.nodeEvents(), ElementsAre("open watchdog0", "close watchdog0"));
    // Stopped means closed: nothing more reaches the driver.
    EXPECT_EQ(card.pet(17), tervex::NotRunning);
    EXPECT_EQ(card.stop(17), tervex::NotRunning);
    EXPECT_EQ(driver.calls().size(), 10u);
}

struct Rounding {
    uint32_t milliseconds;
    int seconds;
};

class LinuxWatchdogPeriodTest : public LinuxCardTest,
                                public ::testing::WithParamInterface<Rounding> {};

TEST_P(LinuxWatchdogPeriodTest, PeriodIsRoundedUpToWholeSeconds) {
    const EmulatedWatchdog driver(testbed);
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.vendorWrite(0, kPeriodRequest, GetParam().milliseconds, kPeriodIndex),
              tervex::Ok);
    ASSERT_EQ(card.start(0), tervex::Ok);
    EXPECT_THAT(driver.calls(),
                ::testing::Contains("SETTIMEOUT " + std::to_string(GetParam().seconds)));
}

INSTANTIATE_TEST_SUITE_P(Periods, LinuxWatchdogPeriodTest,
                         ::testing::Values(Rounding{1, 1}, Rounding{999, 1}, Rounding{1000, 1},
                                           Rounding{1001, 2}, Rounding{4000, 4},
                                           Rounding{60500, 61}),
                         [](const ::testing::TestParamInfo<Rounding> &row) {
                             return std::to_string(row.param.milliseconds) + "ms";
                         });

TEST_F(LinuxWatchdogTest, PeriodWrittenWhileArmedAppliesAtOnceAndZeroIsRefused) {
    const EmulatedWatchdog driver(testbed);
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.start(0), tervex::Ok);
    EXPECT_EQ(card.vendorWrite(0, kPeriodRequest, 2500, kPeriodIndex), tervex::Ok);
    EXPECT_EQ(card.vendorWrite(0, kPeriodRequest, 0, kPeriodIndex), tervex::BadArgument);
    // Other vendor requests have no kernel counterpart and change nothing.
    EXPECT_EQ(card.vendorWrite(0, 0x41, 2500, kPeriodIndex), tervex::Ok);
    EXPECT_THAT(driver.calls(), ElementsAre("SETOPTIONS ENABLECARD", "KEEPALIVE", "SETTIMEOUT 3"));
}

TEST_F(LinuxWatchdogTest, RunningBitFollowsTheDriversTimeLeft) {
    EmulatedWatchdog driver(testbed, {{"identity", "iTCO_wdt"}, {"timeleft", "3"}});
    LinuxCard card(watchdogOnly());
    EXPECT_EQ(statusByte(card, 0) & 1u, 0u) << "not armed by this program";
    ASSERT_EQ(card.start(0), tervex::Ok);
    EXPECT_EQ(statusByte(card, 100) & 1u, 1u) << "the driver's count rules, not the clock";
    testbed.setAttribute(driver.sysfs, "timeleft", "0");
    EXPECT_EQ(statusByte(card, 100) & 1u, 0u);
}

TEST_F(LinuxWatchdogTest, WithoutTimeLeftTheCardCountsFromTheLastPet) {
    const EmulatedWatchdog driver(testbed, {{"identity", "iTCO_wdt"}});
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.vendorWrite(0, kPeriodRequest, 4000, kPeriodIndex), tervex::Ok);
    ASSERT_EQ(card.start(10), tervex::Ok);
    EXPECT_EQ(statusByte(card, 13.9) & 1u, 1u);
    ASSERT_EQ(card.pet(13), tervex::Ok);
    EXPECT_EQ(statusByte(card, 16.9) & 1u, 1u);
    EXPECT_EQ(statusByte(card, 17.0) & 1u, 0u);
}

TEST_F(LinuxWatchdogTest, PeriodInForceComesFromSysfsWhenTheProgramSetNone) {
    const EmulatedWatchdog driver(testbed, {{"identity", "iTCO_wdt"}, {"timeout", "2"}});
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.start(0), tervex::Ok);
    EXPECT_EQ(statusByte(card, 1.9) & 1u, 1u);
    EXPECT_EQ(statusByte(card, 2.0) & 1u, 0u);
}

TEST_F(LinuxWatchdogTest, NowayoutDriverRefusesToStopAndStaysArmed) {
    EmulatedWatchdog driver(testbed);
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.start(0), tervex::Ok);
    driver.fail(WDIOC_SETOPTIONS, EBUSY);
    EXPECT_EQ(card.stop(1), static_cast<uint32_t>(EBUSY));
    // Still open: the user can go on petting it.
    EXPECT_EQ(card.pet(2), tervex::Ok);
    EXPECT_THAT(driver.calls(), ElementsAre("SETOPTIONS ENABLECARD", "KEEPALIVE",
                                            "SETOPTIONS DISABLECARD", "KEEPALIVE"));
    EXPECT_THAT(testbed.nodeEvents(), ElementsAre("open watchdog0"));
}

TEST_F(LinuxWatchdogTest, LegacyDriverWithoutSetOptionsStartsOnOpenAndStopsOnMagicClose) {
    EmulatedWatchdog driver(testbed);
    driver.fail(WDIOC_SETOPTIONS, ENOTTY);
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.start(0), tervex::Ok);
    ASSERT_EQ(card.stop(1), tervex::Ok);
    EXPECT_THAT(driver.calls(), ElementsAre("SETOPTIONS ENABLECARD", "KEEPALIVE",
                                            "SETOPTIONS DISABLECARD", "write V"));
}

TEST_F(LinuxWatchdogTest, DriverThatCannotTakeThePeriodIsStoppedAgain) {
    EmulatedWatchdog driver(testbed);
    driver.fail(WDIOC_SETTIMEOUT, EOPNOTSUPP);
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.vendorWrite(0, kPeriodRequest, 4000, kPeriodIndex), tervex::Ok);
    EXPECT_EQ(card.start(0), static_cast<uint32_t>(EOPNOTSUPP));
    EXPECT_THAT(driver.calls(), ElementsAre("SETOPTIONS ENABLECARD", "SETTIMEOUT 4",
                                            "SETOPTIONS DISABLECARD", "write V"));
    EXPECT_EQ(statusByte(card, 0) & 1u, 0u);
    EXPECT_EQ(card.pet(1), tervex::NotRunning);
}

TEST_F(LinuxWatchdogTest, DriverWithoutKeepaliveGivesItsErrno) {
    EmulatedWatchdog driver(testbed);
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.start(0), tervex::Ok);
    driver.fail(WDIOC_KEEPALIVE, ENOTTY);
    EXPECT_EQ(card.pet(1), static_cast<uint32_t>(ENOTTY));
}

TEST_F(LinuxWatchdogTest, MissingWatchdogGivesNoSuchDevice) {
    tervex_linux::LinuxCardConfig config;
    config.watchdog = std::string(kNodeDirectory) + "/watchdog9";
    LinuxCard card(config);
    std::string name;
    uint32_t id = 0;
    uint32_t status = 0;
    EXPECT_EQ(card.queryName(0, name), static_cast<uint32_t>(ENODEV));
    EXPECT_EQ(card.queryId(0, id), static_cast<uint32_t>(ENODEV));
    EXPECT_EQ(card.readStatus(0, status), static_cast<uint32_t>(ENODEV));
    EXPECT_EQ(card.start(0), static_cast<uint32_t>(ENODEV));
    EXPECT_EQ(card.pet(0), tervex::NotRunning);
}

TEST_F(LinuxWatchdogTest, NodeTheUserMayNotOpenGivesPermissionDenied) {
    testbed.addDevice("watchdog", "watchdog0", {{"identity", "iTCO_wdt"}});
    testbed.addNode(kWatchdogNode);
    testbed.denyNode(kWatchdogNode);
    LinuxCard card(watchdogOnly());
    {
        const Unprivileged user;
        EXPECT_EQ(card.start(0), static_cast<uint32_t>(EACCES));
    }
    // Reading the identity and status needs no permission on the node.
    std::string name;
    uint32_t status = 0;
    EXPECT_EQ(card.queryName(0, name), tervex::Ok);
    EXPECT_EQ(card.readStatus(0, status), tervex::Ok);
    EXPECT_EQ(status & 1u, 0u);
}

TEST_F(LinuxWatchdogTest, WatchdogVanishingMidTestGivesStatusesAndDisarms) {
    EmulatedWatchdog driver(testbed);
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.start(0), tervex::Ok);
    ASSERT_EQ(card.pet(1), tervex::Ok);
    // The driver is unloaded: the sysfs directory goes, the open file answers ENODEV.
    testbed.removeDevice(driver.sysfs);
    driver.fail(WDIOC_KEEPALIVE, ENODEV);
    uint32_t status = 0;
    std::string name;
    EXPECT_EQ(card.pet(2), static_cast<uint32_t>(ENODEV));
    EXPECT_EQ(card.readStatus(2, status), static_cast<uint32_t>(ENODEV));
    EXPECT_EQ(card.queryName(2, name), static_cast<uint32_t>(ENODEV));
    EXPECT_EQ(card.pet(3), tervex::NotRunning);
    EXPECT_EQ(card.stop(3), tervex::NotRunning);
}

TEST_F(LinuxWatchdogTest, EventRequestsAreNotSupported) {
    const EmulatedWatchdog driver(testbed);
    LinuxCard card(watchdogOnly());
    EXPECT_EQ(card.handleEvent(0, 2), static_cast<uint32_t>(EOPNOTSUPP));
    EXPECT_EQ(card.waitForEvent(0), static_cast<uint32_t>(EOPNOTSUPP));
    EXPECT_EQ(card.abortEventRequest(0), static_cast<uint32_t>(EOPNOTSUPP));
    EXPECT_THAT(driver.calls(), IsEmpty());
}

TEST_F(LinuxWatchdogTest, DroppingAnArmedCardStopsTheWatchdog) {
    const EmulatedWatchdog driver(testbed);
    {
        LinuxCard card(watchdogOnly());
        ASSERT_EQ(card.start(0), tervex::Ok);
    }
    EXPECT_THAT(driver.calls(), ElementsAre("SETOPTIONS ENABLECARD", "KEEPALIVE",
                                            "SETOPTIONS DISABLECARD", "write V"));
}

} // namespace
