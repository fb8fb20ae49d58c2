// The Linux card's watchdog against an emulated kernel watchdog: identity without opening the
// device, the timing test's ioctls, the status bit and every way the driver can refuse.
#include "LinuxCardFixture.h"

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/watchdog.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "card_facts.h"
#include "card_status.h"

namespace {

using namespace linux_testbed;
using tervex_linux::LinuxCard;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using tervex::kPeriodIndex;
using tervex::kPeriodRequest;

// EXPECT is used because gtest's ASSERT macros need a function that returns void. The tests look
// at bit 0, which is set while the watchdog counts.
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
    // Before start the card just remembers the period, so this write must not open the node
    // either.
    card.vendorWrite(0, kPeriodRequest, 4000, kPeriodIndex);
    // Opening a Linux watchdog node normally starts its timer, so a mere query that opened it
    // could end in a reset.
    EXPECT_THAT(testbed.nodeEvents(), IsEmpty());
    EXPECT_THAT(driver.calls(), IsEmpty());

    // The watcher sees an open when there is one.
    ASSERT_EQ(card.start(0), tervex::Ok);
    EXPECT_THAT(testbed.nodeEvents(), ::testing::Contains("open watchdog0"));
}

TEST_F(LinuxWatchdogTest, KernelWithoutFirmwareVersionGivesIdZero) {
    // These attributes carry no firmware version. Starting id at 99 shows that the card writes the
    // zero itself and reports Ok.
    const EmulatedWatchdog driver(testbed, {{"identity", "softdog"}, {"timeout", "60"}});
    LinuxCard card(watchdogOnly());
    uint32_t id = 99;
    EXPECT_EQ(card.queryId(0, id), tervex::Ok);
    EXPECT_EQ(id, 0u);
}

TEST_F(LinuxWatchdogTest, TimingTestKeepsThePeriodUntilStartAndStopsDisarmed) {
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
                                            "KEEPALIVE", "SETOPTIONS DISABLECARD", "write \\x00"));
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

// The kernel takes whole seconds. Rounding up means the watchdog never expires sooner than asked:
// 1001 ms becomes 2 s and 60500 ms becomes 61 s, while an exact 4000 ms stays 4 s.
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
                             // The suffix makes names such as 1001ms; gtest requires them to be
                             // unique and made of letters, digits and underscores.
                             return std::to_string(row.param.milliseconds) + "ms";
                         });

// The period can change while the watchdog runs: 2500 ms goes straight to the driver as 3 s. A
// period of zero is refused by the card before anything is sent.
TEST_F(LinuxWatchdogTest, PeriodWrittenWhileArmedAppliesAtOnceAndZeroIsRefused) {
    const EmulatedWatchdog driver(testbed);
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.start(0), tervex::Ok);
    EXPECT_EQ(card.vendorWrite(0, kPeriodRequest, 2500, kPeriodIndex), tervex::Ok);
    EXPECT_EQ(card.vendorWrite(0, kPeriodRequest, 0, kPeriodIndex), tervex::BadArgument);
    // Other vendor requests have no kernel counterpart and change nothing.
    EXPECT_EQ(card.vendorWrite(0, 0x41, 2500, kPeriodIndex), tervex::Ok);
    // The complete list shows that neither the zero nor the 0x41 request reached the driver. Start
    // sent no SETTIMEOUT, since no period had been written by then.
    EXPECT_THAT(driver.calls(), ElementsAre("SETOPTIONS ENABLECARD", "KEEPALIVE", "SETTIMEOUT 3"));
}

TEST_F(LinuxWatchdogTest, RunningBitFollowsTheDriversTimeLeft) {
    EmulatedWatchdog driver(testbed, {{"identity", "iTCO_wdt"}, {"timeleft", "3"}});
    LinuxCard card(watchdogOnly());
    EXPECT_EQ(statusByte(card, 0) & 1u, 0u) << "not armed by this program";
    ASSERT_EQ(card.start(0), tervex::Ok);
    EXPECT_EQ(statusByte(card, 100) & 1u, 1u) << "the driver's count rules, not the clock";
    // Whole seconds, rounded down: 0 may leave most of a second before the hardware fires, so
    // the watchdog counts as timed out (and is let go) once it has read 0 for a second.
    testbed.setAttribute(driver.sysfs, "timeleft", "0");
    EXPECT_EQ(statusByte(card, 100) & 1u, 1u);
    EXPECT_EQ(statusByte(card, 100.9) & 1u, 1u);
    EXPECT_THAT(driver.calls(), ElementsAre("SETOPTIONS ENABLECARD", "GETTIMEOUT", "KEEPALIVE"));
    // A pet in time starts the second anew, from the first read of 0 after it.
    ASSERT_EQ(card.pet(100.9), tervex::Ok);
    EXPECT_EQ(statusByte(card, 101.5) & 1u, 1u);
    EXPECT_EQ(statusByte(card, 102.4) & 1u, 1u);
    EXPECT_EQ(statusByte(card, 102.5) & 1u, 0u);
    EXPECT_THAT(driver.calls(), ElementsAre("SETOPTIONS ENABLECARD", "GETTIMEOUT", "KEEPALIVE",
                                            "KEEPALIVE", "SETOPTIONS DISABLECARD", "write \\x00"));
    ASSERT_TRUE(driver.waitForRelease());
    EXPECT_FALSE(driver.active());
}

// After a time-out that did not reset the machine (softdog's soft_noboot, a driver whose action
// is none), the read that shows it stops and lets go of the watchdog: the card is as found, and
// a cancel after it has nothing to stop.
TEST_F(LinuxWatchdogTest, ReadThatSeesTheTimeOutStopsAndClosesTheWatchdog) {
    EmulatedWatchdog driver(testbed, {{"identity", "Software Watchdog"}});
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.vendorWrite(0, kPeriodRequest, 4000, kPeriodIndex), tervex::Ok);
    ASSERT_EQ(card.start(10), tervex::Ok);
    ASSERT_EQ(card.pet(11), tervex::Ok);
    // The count ran out at 15; a second's grace, so that nothing is let go that may still fire.
    EXPECT_EQ(statusByte(card, 15.9) & 1u, 1u);
    EXPECT_THAT(testbed.nodeEvents(), ElementsAre("open watchdog0"));
    EXPECT_EQ(statusByte(card, 16.0) & 1u, 0u);
    EXPECT_THAT(driver.calls(), ElementsAre("SETOPTIONS ENABLECARD", "SETTIMEOUT 4", "KEEPALIVE",
                                            "KEEPALIVE", "SETOPTIONS DISABLECARD", "write \\x00"));
    ASSERT_TRUE(driver.waitForRelease());
    EXPECT_FALSE(driver.active());
    EXPECT_FALSE(driver.allowRelease());
    EXPECT_THAT(driver.kernelLog(), IsEmpty());
    EXPECT_THAT(testbed.nodeEvents(), ElementsAre("open watchdog0", "close watchdog0"));
    EXPECT_EQ(statusByte(card, 17) & 1u, 0u);
    EXPECT_EQ(card.stop(17), tervex::NotRunning);
    EXPECT_EQ(card.pet(17), tervex::NotRunning);
    EXPECT_EQ(driver.calls().size(), 6u) << "nothing more reached the driver";
    // A new test opens it again.
    ASSERT_EQ(card.start(20), tervex::Ok);
    EXPECT_EQ(statusByte(card, 21) & 1u, 1u);
}

TEST_F(LinuxWatchdogTest, NowayoutWatchdogFoundTimedOutIsLetGoAndStillShownTimedOut) {
    EmulatedWatchdog driver(testbed, {{"identity", "Software Watchdog"}});
    driver.setNowayout();
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.vendorWrite(0, kPeriodRequest, 4000, kPeriodIndex), tervex::Ok);
    ASSERT_EQ(card.start(10), tervex::Ok);
    uint32_t status = 0xFFFF;
    EXPECT_EQ(card.readStatus(15, status), tervex::Ok) << "the read itself succeeded";
    EXPECT_EQ(status & 1u, 0u);
    ASSERT_TRUE(driver.waitForRelease());
    EXPECT_TRUE(driver.active()) << "nowayout: the kernel keeps it";
    EXPECT_FALSE(driver.allowRelease());
    EXPECT_EQ(statusByte(card, 16) & 1u, 0u);
    EXPECT_EQ(card.stop(16), tervex::NotRunning);
}

TEST_F(LinuxWatchdogTest, WithoutTimeLeftTheCardCountsFromTheLastPet) {
    const EmulatedWatchdog driver(testbed, {{"identity", "iTCO_wdt"}});
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.vendorWrite(0, kPeriodRequest, 4000, kPeriodIndex), tervex::Ok);
    ASSERT_EQ(card.start(10), tervex::Ok);
    EXPECT_EQ(statusByte(card, 13.9) & 1u, 1u);
    ASSERT_EQ(card.pet(13), tervex::Ok);
    EXPECT_EQ(statusByte(card, 17.9) & 1u, 1u) << "the count, and a second's grace";
    EXPECT_EQ(statusByte(card, 18.0) & 1u, 0u);
}

TEST_F(LinuxWatchdogTest, PeriodInForceComesFromSysfsWhenTheProgramSetNone) {
    const EmulatedWatchdog driver(testbed, {{"identity", "iTCO_wdt"}, {"timeout", "2"}});
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.start(0), tervex::Ok);
    EXPECT_EQ(statusByte(card, 2.9) & 1u, 1u);
    EXPECT_EQ(statusByte(card, 3.0) & 1u, 0u);
}

TEST_F(LinuxWatchdogTest, StopLeavesTheWatchdogStoppedWithItsMagicCloseFlagClear) {
    EmulatedWatchdog driver(testbed);
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.start(0), tervex::Ok);
    EXPECT_TRUE(driver.active());
    ASSERT_EQ(card.stop(1), tervex::Ok);
    ASSERT_TRUE(driver.waitForRelease());
    EXPECT_FALSE(driver.active());
    EXPECT_FALSE(driver.allowRelease());
    EXPECT_THAT(driver.kernelLog(), IsEmpty());
    EXPECT_EQ(statusByte(card, 1) & 1u, 0u);
}

// A program that disarmed and then wrote 'V' left the flag set on the stopped watchdog; open
// keeps it. The card's own clean stop clears it, so the next opener is protected whole.
TEST_F(LinuxWatchdogTest, StopClearsAMagicCloseFlagSomeoneElseLeftOnTheStoppedWatchdog) {
    EmulatedWatchdog driver(testbed);
    {
        const tervex::UniqueFd other(::open(kWatchdogNode.c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_TRUE(other.valid());
        int options = WDIOS_DISABLECARD;
        ASSERT_EQ(::ioctl(other.get(), WDIOC_SETOPTIONS, &options), 0);
        ASSERT_EQ(::write(other.get(), "V", 1), 1);
    }
    ASSERT_TRUE(driver.waitForRelease());
    ASSERT_FALSE(driver.active());
    ASSERT_TRUE(driver.allowRelease()) << "the emulated core keeps the flag of a stopped watchdog";

    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.start(0), tervex::Ok);
    EXPECT_TRUE(driver.allowRelease()) << "open leaves the flag as it was";
    ASSERT_EQ(card.stop(1), tervex::Ok);
    ASSERT_TRUE(driver.waitForRelease());
    EXPECT_FALSE(driver.active());
    EXPECT_FALSE(driver.allowRelease());
}

TEST_F(LinuxWatchdogTest, NowayoutRefusalIsTheStopsStatusAndTheDeviceIsLetGo) {
    EmulatedWatchdog driver(testbed);
    driver.setNowayout();
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.start(0), tervex::Ok);
    EXPECT_EQ(card.stop(1), TERVEX_KERNEL_ERROR(EBUSY));
    // The magic close is written all the same; the driver ignores it and keeps counting.
    EXPECT_THAT(driver.calls(), ElementsAre("SETOPTIONS ENABLECARD", "KEEPALIVE",
                                            "SETOPTIONS DISABLECARD", "write V"));
    ASSERT_TRUE(driver.waitForRelease());
    EXPECT_TRUE(driver.active());
    EXPECT_FALSE(driver.allowRelease()) << "the release of a running watchdog clears it";
    // The release tries the stop again, as the magic character asks.
    EXPECT_THAT(driver.kernelLog(),
                ElementsAre("nowayout prevents watchdog being stopped!",
                            "nowayout prevents watchdog being stopped!", "watchdog did not stop!"));
    // The card holds it no more, yet says truthfully that it counts towards the reset.
    EXPECT_EQ(card.pet(2), tervex::NotRunning);
    EXPECT_EQ(card.stop(2), tervex::NotRunning);
    EXPECT_EQ(statusByte(card, 30.9) & 1u, 1u);
    EXPECT_EQ(statusByte(card, 31.0) & 1u, 0u);
    // A new start opens it again and pets it.
    ASSERT_EQ(card.start(31), tervex::Ok);
    EXPECT_EQ(card.pet(32), tervex::Ok);
}

TEST_F(LinuxWatchdogTest, ThePeriodInForceIsTheOneTheDriverWroteBack) {
    // Hardware that counts in steps of 8 s takes 4 s as 8 s: the card counts 8 s.
    EmulatedWatchdog driver(testbed, {{"identity", "iTCO_wdt"}, {"timeout", "30"}});
    driver.roundTimeoutTo(8);
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.vendorWrite(0, kPeriodRequest, 4000, kPeriodIndex), tervex::Ok);
    ASSERT_EQ(card.start(10), tervex::Ok);
    EXPECT_EQ(driver.timeout(), 8);
    EXPECT_EQ(testbed.fileContents(driver.sysfs + "/timeout"), "8");
    EXPECT_EQ(statusByte(card, 15) & 1u, 1u) << "still within the 8 s the driver counts";
    EXPECT_EQ(statusByte(card, 18.9) & 1u, 1u);
    EXPECT_EQ(statusByte(card, 19) & 1u, 0u);
}

TEST_F(LinuxWatchdogTest, LegacyDriverWithoutSetOptionsStartsOnOpenAndStopsOnMagicClose) {
    EmulatedWatchdog driver(testbed);
    driver.fail(WDIOC_SETOPTIONS, ENOTTY);
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.start(0), tervex::Ok);
    ASSERT_EQ(card.stop(1), tervex::Ok);
    EXPECT_THAT(driver.calls(), ElementsAre("SETOPTIONS ENABLECARD", "KEEPALIVE",
                                            "SETOPTIONS DISABLECARD", "write V"));
    // Only the magic close stopped it, and its release cleared the flag.
    ASSERT_TRUE(driver.waitForRelease());
    EXPECT_FALSE(driver.active());
    EXPECT_FALSE(driver.allowRelease());
    EXPECT_THAT(driver.kernelLog(), IsEmpty());
}

// A start is all or nothing: whichever step the driver refuses after the open armed the
// watchdog, the watchdog is disarmed and closed before the error is returned.
struct RefusedStep {
    const char *name;
    unsigned long request;
    int error;
    std::vector<std::string> calls;
};

class LinuxWatchdogFailedStartTest : public LinuxCardTest,
                                     public ::testing::WithParamInterface<RefusedStep> {};

TEST_P(LinuxWatchdogFailedStartTest, LeavesTheWatchdogDisarmedAndClosed) {
    EmulatedWatchdog driver(testbed);
    driver.fail(GetParam().request, GetParam().error);
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.vendorWrite(0, kPeriodRequest, 4000, kPeriodIndex), tervex::Ok);
    EXPECT_EQ(card.start(0), TERVEX_KERNEL_ERROR(GetParam().error));
    EXPECT_EQ(driver.calls(), GetParam().calls);
    ASSERT_TRUE(driver.waitForRelease());
    EXPECT_FALSE(driver.active());
    EXPECT_FALSE(driver.allowRelease());
    EXPECT_THAT(driver.kernelLog(), IsEmpty());
    EXPECT_THAT(testbed.nodeEvents(), ElementsAre("open watchdog0", "close watchdog0"));
    EXPECT_EQ(statusByte(card, 0) & 1u, 0u);
    EXPECT_EQ(card.pet(1), tervex::NotRunning);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LinuxWatchdogFailedStartTest,
    ::testing::Values(
        // SETOPTIONS refused both ways: only the magic close stops what the open started.
        RefusedStep{"enable",
                    WDIOC_SETOPTIONS,
                    EIO,
                    {"SETOPTIONS ENABLECARD", "SETOPTIONS DISABLECARD", "write V"}},
        RefusedStep{
            "period",
            WDIOC_SETTIMEOUT,
            EOPNOTSUPP,
            {"SETOPTIONS ENABLECARD", "SETTIMEOUT 4", "SETOPTIONS DISABLECARD", "write \\x00"}},
        // The kernel's answer for a driver without keep-alive pings.
        RefusedStep{"first_keepalive",
                    WDIOC_KEEPALIVE,
                    EOPNOTSUPP,
                    {"SETOPTIONS ENABLECARD", "SETTIMEOUT 4", "KEEPALIVE", "SETOPTIONS DISABLECARD",
                     "write \\x00"}}),
    [](const ::testing::TestParamInfo<RefusedStep> &row) { return std::string(row.param.name); });

TEST_F(LinuxWatchdogTest, RestartThatFailsStopsTheWatchdogTheFirstStartArmed) {
    EmulatedWatchdog driver(testbed);
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.start(0), tervex::Ok);
    driver.fail(WDIOC_KEEPALIVE, EIO);
    EXPECT_EQ(card.start(1), TERVEX_KERNEL_ERROR(EIO));
    ASSERT_TRUE(driver.waitForRelease());
    EXPECT_FALSE(driver.active());
    EXPECT_EQ(card.pet(2), tervex::NotRunning);
}

TEST_F(LinuxWatchdogTest, DriverWithoutKeepaliveGivesItsErrno) {
    EmulatedWatchdog driver(testbed);
    LinuxCard card(watchdogOnly());
    ASSERT_EQ(card.start(0), tervex::Ok);
    // Set after start, because start sends a keepalive of its own and would meet the failure
    // first.
    driver.fail(WDIOC_KEEPALIVE, ENOTTY);
    EXPECT_EQ(card.pet(1), TERVEX_KERNEL_ERROR(ENOTTY));
}

TEST_F(LinuxWatchdogTest, MissingWatchdogGivesNoSuchDevice) {
    tervex_linux::LinuxCardConfig config;
    config.watchdog = std::string(kNodeDirectory) + "/watchdog9";
    LinuxCard card(config);
    std::string name;
    uint32_t id = 0;
    uint32_t status = 0;
    EXPECT_EQ(card.queryName(0, name), TERVEX_KERNEL_ERROR(ENODEV));
    EXPECT_EQ(card.queryId(0, id), TERVEX_KERNEL_ERROR(ENODEV));
    EXPECT_EQ(card.readStatus(0, status), TERVEX_KERNEL_ERROR(ENODEV));
    EXPECT_EQ(card.start(0), TERVEX_KERNEL_ERROR(ENODEV));
    // Start failed, so the card is not armed, and pet says so without looking for the device:
    // NotRunning, not ENODEV.
    EXPECT_EQ(card.pet(0), tervex::NotRunning);
}

TEST_F(LinuxWatchdogTest, NodeTheUserMayNotOpenGivesPermissionDenied) {
    addWatchdogDevice(testbed, {{"identity", "iTCO_wdt"}});
    testbed.addNode(kWatchdogNode);
    testbed.denyNode(kWatchdogNode);
    LinuxCard card(watchdogOnly());
    {
        // Lives just for this block, so the reads below it are made after it has been destroyed.
        const Unprivileged user;
        EXPECT_EQ(card.start(0), TERVEX_KERNEL_ERROR(EACCES));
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
    // The open file does not follow the sysfs directory in this test, so its ENODEV is set up
    // separately.
    driver.fail(WDIOC_KEEPALIVE, ENODEV);
    uint32_t status = 0;
    std::string name;
    EXPECT_EQ(card.pet(2), TERVEX_KERNEL_ERROR(ENODEV));
    EXPECT_EQ(card.readStatus(2, status), TERVEX_KERNEL_ERROR(ENODEV));
    EXPECT_EQ(card.queryName(2, name), TERVEX_KERNEL_ERROR(ENODEV));
    // The ENODEV from the earlier pet disarmed the card, so pet and stop now answer without
    // reaching for the lost device.
    EXPECT_EQ(card.pet(3), tervex::NotRunning);
    EXPECT_EQ(card.stop(3), tervex::NotRunning);
}

TEST_F(LinuxWatchdogTest, LegacyNodeFindsTheFirstWatchdogByItsDeviceNumber) {
    EmulatedWatchdog driver(testbed);
    driver.addLegacyNode();
    tervex_linux::LinuxCardConfig config;
    // This node's name has no number, so the matching sysfs directory cannot be read off the path.
    config.watchdog = kLegacyWatchdogNode;
    LinuxCard card(config);
    std::string name;
    ASSERT_EQ(card.queryName(0, name), tervex::Ok);
    EXPECT_EQ(name, "iTCO_wdt");
    ASSERT_EQ(card.start(0), tervex::Ok);
    EXPECT_EQ(statusByte(card, 1) & 1u, 1u);
    ASSERT_EQ(card.stop(1), tervex::Ok);
    ASSERT_TRUE(driver.waitForRelease());
    EXPECT_FALSE(driver.active());
    // The legacy node itself is opened; the sysfs lookup does not make the card switch to
    // watchdog0.
    EXPECT_THAT(testbed.nodeEvents(), ElementsAre("open watchdog", "close watchdog"));
}

// A node that cannot be shown to be a watchdog with a name is never opened, so never armed.
struct NotAWatchdog {
    // Picks the node made by node() and also names the test, so it must be a valid gtest name.
    const char *name;
    uint32_t status;
};

class LinuxWatchdogRefusalTest : public LinuxCardTest,
                                 public ::testing::WithParamInterface<NotAWatchdog> {
protected:
    // The node of each case, made on the testbed.
    std::string node() {
        const std::string name = GetParam().name;
        if (name == "regular_file") {
            return plainFile("watchdog-file");
        }
        if (name == "other_character_device") {
            std::string path = std::string(kNodeDirectory) + "/ttyS0";
            // A real character device with a device number and a sysfs entry, but in the tty
            // class, so being a device node is not enough to pass.
            testbed.addDevice("tty", "ttyS0", {{"dev", "4:64"}}, {}, {{"DEVNAME", path}});
            testbed.addNode(path);
            return path;
        }
        addWatchdogDevice(testbed, {{"timeout", "30"}}); // no identity
        testbed.addNode(kWatchdogNode);
        return kWatchdogNode;
    }
};

TEST_P(LinuxWatchdogRefusalTest, NothingIsOpenedOrWritten) {
    tervex_linux::LinuxCardConfig config;
    config.watchdog = node();
    LinuxCard card(config);
    std::string name;
    EXPECT_EQ(card.queryName(0, name), GetParam().status);
    EXPECT_EQ(card.start(0), GetParam().status);
    EXPECT_EQ(card.stop(1), tervex::NotRunning);
    bool resets = false;
    uint32_t flags = 0xFFFF;
    EXPECT_EQ(card.timeoutResets(1, resets), GetParam().status);
    EXPECT_EQ(card.bootStatus(1, flags), GetParam().status);
    EXPECT_EQ(flags, 0xFFFFu);
    card.release();
    EXPECT_THAT(testbed.nodeEvents(), IsEmpty());
    EXPECT_THAT(testbed.calls(), IsEmpty());
    EXPECT_EQ(testbed.fileContents("/watchdog-file"), "") << "no 'V' in the regular file";
}

// A regular file gets ENOTTY, as it is no device at all. The two character devices get ENODEV,
// because sysfs offers no watchdog with an identity for them.
INSTANTIATE_TEST_SUITE_P(
    Nodes, LinuxWatchdogRefusalTest,
    ::testing::Values(NotAWatchdog{"regular_file", TERVEX_KERNEL_ERROR(ENOTTY)},
                      NotAWatchdog{"other_character_device", TERVEX_KERNEL_ERROR(ENODEV)},
                      NotAWatchdog{"watchdog_without_identity", TERVEX_KERNEL_ERROR(ENODEV)}),
    [](const ::testing::TestParamInfo<NotAWatchdog> &row) { return std::string(row.param.name); });

// Whether a time-out resets the machine: the card file's word, else the driver's. Only softdog
// shows that it does not, by its soft_noboot parameter where the kernel makes it readable.
struct ResetCase {
    const char *label;
    const char *identity;
    const char *noBoot; // softdog's parameter as sysfs shows it; nullptr: no such file
    std::optional<bool> configured;
    bool resets;
};

void PrintTo(const ResetCase &row, std::ostream *out) {
    *out << row.label;
}

class LinuxWatchdogResetTest : public LinuxCardTest,
                               public ::testing::WithParamInterface<ResetCase> {};

TEST_P(LinuxWatchdogResetTest, AnswersWithoutOpeningTheWatchdog) {
    const auto &row = GetParam();
    const EmulatedWatchdog driver(testbed, {{"identity", row.identity}, {"timeout", "30"}});
    if (row.noBoot) {
        setSoftdogNoBoot(testbed, row.noBoot);
    }
    auto config = watchdogOnly();
    config.timeoutResets = row.configured;
    LinuxCard card(config);
    bool resets = !row.resets;
    ASSERT_EQ(card.timeoutResets(0, resets), tervex::Ok);
    EXPECT_EQ(resets, row.resets);
    EXPECT_THAT(testbed.nodeEvents(), IsEmpty());
    EXPECT_THAT(driver.calls(), IsEmpty());
    EXPECT_FALSE(driver.active());
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, LinuxWatchdogResetTest,
    ::testing::Values(
        ResetCase{"SoftdogNoBootY", "Software Watchdog", "Y", std::nullopt, false},
        ResetCase{"SoftdogNoBoot1", "Software Watchdog", "1", std::nullopt, false},
        ResetCase{"SoftdogNoBootN", "Software Watchdog", "N", std::nullopt, true},
        ResetCase{"SoftdogNoBoot0", "Software Watchdog", "0", std::nullopt, true},
        ResetCase{"SoftdogParameterHidden", "Software Watchdog", nullptr, std::nullopt, true},
        // softdog loaded beside a hardware watchdog says nothing about the hardware's.
        ResetCase{"OtherDriverBesideSoftdogNoBoot", "iTCO_wdt", "1", std::nullopt, true},
        ResetCase{"OtherDriver", "i6300ESB timer", nullptr, std::nullopt, true},
        ResetCase{"CardFileSaysNoReset", "iTCO_wdt", nullptr, false, false},
        ResetCase{"CardFileSaysResetOverNoBoot", "Software Watchdog", "Y", true, true}),
    [](const ::testing::TestParamInfo<ResetCase> &row) { return std::string(row.param.label); });

// The boot status comes from sysfs: the node is never opened for it, since that would start
// the watchdog.
struct BootCase {
    const char *label;
    const char *attribute; // nullptr: the kernel has no such attribute
    uint32_t status;
    uint32_t flags; // written on success; else the cell stays as preset
};

void PrintTo(const BootCase &row, std::ostream *out) {
    *out << row.label;
}

class LinuxWatchdogBootTest : public LinuxCardTest,
                              public ::testing::WithParamInterface<BootCase> {};

TEST_P(LinuxWatchdogBootTest, ReadsSysfsAndOpensNothing) {
    const auto &row = GetParam();
    std::vector<std::pair<std::string, std::string>> attributes = {{"identity", "i6300ESB timer"},
                                                                   {"timeout", "30"}};
    if (row.attribute) {
        attributes.emplace_back("bootstatus", row.attribute);
    }
    const EmulatedWatchdog driver(testbed, attributes);
    LinuxCard card(watchdogOnly());
    constexpr uint32_t kPreset = 0xDEAD;
    uint32_t flags = kPreset;
    EXPECT_EQ(card.bootStatus(0, flags), row.status);
    EXPECT_EQ(flags, row.status == tervex::Ok ? row.flags : kPreset);
    EXPECT_THAT(testbed.nodeEvents(), IsEmpty());
    EXPECT_THAT(driver.calls(), IsEmpty());
    EXPECT_FALSE(driver.active());
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, LinuxWatchdogBootTest,
    ::testing::Values(BootCase{"Clean", "0", tervex::Ok, 0},
                      BootCase{"CardReset", "32", tervex::Ok, WDIOF_CARDRESET},
                      BootCase{"CardResetAndOverheat", "33", tervex::Ok,
                               WDIOF_CARDRESET | WDIOF_OVERHEAT},
                      BootCase{"NoAttribute", nullptr, TERVEX_KERNEL_ERROR(EOPNOTSUPP), 0},
                      BootCase{"NotANumber", "reset", TERVEX_KERNEL_ERROR(EINVAL), 0},
                      BootCase{"Negative", "-1", TERVEX_KERNEL_ERROR(EINVAL), 0}),
    [](const ::testing::TestParamInfo<BootCase> &row) { return std::string(row.param.label); });

TEST_F(LinuxWatchdogTest, EventRequestsAreNotSupported) {
    const EmulatedWatchdog driver(testbed);
    LinuxCard card(watchdogOnly());
    EXPECT_EQ(card.handleEvent(0, 2), TERVEX_KERNEL_ERROR(EOPNOTSUPP));
    EXPECT_EQ(card.waitForEvent(0), TERVEX_KERNEL_ERROR(EOPNOTSUPP));
    EXPECT_EQ(card.abortEventRequest(0), TERVEX_KERNEL_ERROR(EOPNOTSUPP));
    EXPECT_THAT(driver.calls(), IsEmpty());
}

TEST_F(LinuxWatchdogTest, ReleasingOrDroppingAnArmedCardStopsTheWatchdog) {
    EmulatedWatchdog driver(testbed);
    LinuxCard released(watchdogOnly());
    ASSERT_EQ(released.start(0), tervex::Ok);
    released.release();
    released.release(); // nothing more to do
    {
        LinuxCard dropped(watchdogOnly());
        ASSERT_EQ(dropped.start(0), tervex::Ok);
    }
    const std::vector<std::string> armedAndStopped = {"SETOPTIONS ENABLECARD", "KEEPALIVE",
                                                      "SETOPTIONS DISABLECARD", "write \\x00"};
    auto twice = armedAndStopped;
    twice.insert(twice.end(), armedAndStopped.begin(), armedAndStopped.end());
    EXPECT_EQ(driver.calls(), twice);
    ASSERT_TRUE(driver.waitForRelease());
    EXPECT_FALSE(driver.active());
}

} // namespace
