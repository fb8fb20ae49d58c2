// A Linux card from the card file, driven through the C functions of tervex.h: the card
// library's rules (table, pointers, fault rules, trace) hold for it as for a virtual card.
#include "LinuxCardFixture.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <string_view>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tervex.h"
#include "tervex_extras.h"
#include "tervex_sim.h"

namespace {

using namespace linux_testbed;
using ::testing::ElementsAre;

class LinuxCardLibraryTest : public LinuxCardTest {
protected:
    void SetUp() override {
        LinuxCardTest::SetUp();
        // A clock that moves only through advance makes the times in the trace exact and the
        // timeout test independent of the machine's speed.
        tervex_sim::useManualClock(0);
        tervex_sim::setTracePath("");
        tervex_sim::recordCalls(true);
        tervex_sim::clearCalls();
    }
    // The scenario is global to the card library, so the default cards are put back for the tests
    // that follow.
    void TearDown() override { tervex_sim::loadDefaultCards(); }

    // Card 0 the Linux card, card 1 a virtual one.
    void load(const std::string &linuxCard) {
        ASSERT_EQ(tervex_sim::loadScenario(R"({"cards": [)" + linuxCard + R"(, {}]})"), "");
        // Loading may leave calls in the record; clearing it makes index 0 the test's own first
        // call.
        tervex_sim::clearCalls();
    }
    static std::string watchdogCard(const std::string &extra = "") {
        // The extra text lands inside the card's object, after the "linux" member, so it has to
        // begin with a comma.
        return R"({"linux": {"watchdog": ")" + kWatchdogNode + R"("})" + extra + "}";
    }

    // The identity and the firmware version come back as the card's name and ID. No timeout is
    // listed, so a card started without a period has to ask the driver for one.
    EmulatedWatchdog driver{testbed, {{"identity", "iTCO_wdt"}, {"fw_version", "3"}}};
};

TEST_F(LinuxCardLibraryTest, TimingTestReachesTheDriverAndIsTraced) {
    load(watchdogCard());
    double resetSeconds = 1.0;
    ASSERT_EQ(
        TERVEX_GenericVendorWrite(0, TERVEX_PERIOD_REQUEST, 4000, TERVEX_PERIOD_INDEX, 0, nullptr),
        0u);
    ASSERT_EQ(WDG_SetResetDuration(0, &resetSeconds), 0u);
    ASSERT_EQ(WDG_Start(0), 0u);
    for (int pet = 1; pet <= 5; ++pet) {
        tervex_sim::advance(1.0);
        ASSERT_EQ(WDG_Pet(0), 0u);
    }
    uint32_t status = 0;
    ASSERT_EQ(WDG_ReadStatus(0, &status), 0u);
    EXPECT_EQ(status & 1u, 1u);
    tervex_sim::advance(4.9);
    ASSERT_EQ(WDG_ReadStatus(0, &status), 0u);
    EXPECT_EQ(status & 1u, 1u) << "a second's grace after the count, for the driver's own clock";
    tervex_sim::advance(0.1);
    ASSERT_EQ(WDG_ReadStatus(0, &status), 0u);
    EXPECT_EQ(status & 1u, 0u) << "timed out one period and the grace after the last pet";
    // The read that saw the time-out let go of the watchdog: a stop finds nothing armed.
    EXPECT_EQ(WDG_Stop(0), TERVEX_NOT_RUNNING);
    EXPECT_THAT(driver.calls(), ElementsAre("SETOPTIONS ENABLECARD", "SETTIMEOUT 4", "KEEPALIVE",
                                            "KEEPALIVE", "KEEPALIVE", "KEEPALIVE", "KEEPALIVE",
                                            "KEEPALIVE", "SETOPTIONS DISABLECARD", "write \\x00"));
    const auto calls = tervex_sim::calls();
    ASSERT_EQ(calls.size(), 12u);
    EXPECT_EQ(calls[0], R"({"t":0.0,"op":"TERVEX_GenericVendorWrite","card":0,)"
                        R"("request":64,"value":4000,"index":85,"length":0,"status":0})");
    EXPECT_EQ(calls[2], R"({"t":0.0,"op":"WDG_Start","card":0,"status":0})");
    // Bits 5 and 6 (96): no voltage alarm, since no channel measures the supply.
    EXPECT_EQ(calls[8], R"({"t":5.0,"op":"WDG_ReadStatus","card":0,"cell":97,"status":0})");
    EXPECT_EQ(calls[9], R"({"t":9.9,"op":"WDG_ReadStatus","card":0,"cell":97,"status":0})");
    EXPECT_EQ(calls[10], R"({"t":10.0,"op":"WDG_ReadStatus","card":0,"cell":96,"status":0})");
}

// Runs `program` with `arguments` on this testbed (umockdev's preload and directory are in the
// environment it inherits), with a card file naming the emulated watchdog; its wait status.
int runOnTestbed(const Testbed &testbed, const std::string &program,
                 std::vector<std::string> arguments = {}) {
    const std::string cardFile = testbed.root() + "/cards.json";
    std::ofstream(cardFile) << R"({"cards": [{"linux": {"watchdog": ")" << kWatchdogNode
                            << R"("}}]})";
    std::vector<std::string> environment = {"TERVEX_SIM_CONFIG=" + cardFile};
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with("TERVEX_SIM_")) {
            environment.emplace_back(*entry);
        }
    }
    const auto pointers = [](std::vector<std::string> &strings) {
        std::vector<char *> list;
        list.reserve(strings.size() + 1);
        for (auto &entry : strings) {
            list.push_back(entry.data());
        }
        list.push_back(nullptr);
        return list;
    };
    arguments.insert(arguments.begin(), program);
    auto argv = pointers(arguments);
    auto envp = pointers(environment);
    pid_t child = 0;
    int status = -1;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0 ||
        ::waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "could not run " << program;
    }
    return status;
}

TEST_F(LinuxCardLibraryTest, ExitDisarmsAWatchdogTheProgramLeftArmed) {
    const int status = runOnTestbed(testbed, WDG_EXIT_PROGRAM);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the program armed the watchdog";
    EXPECT_THAT(driver.calls(), ElementsAre("SETOPTIONS ENABLECARD", "GETTIMEOUT", "KEEPALIVE",
                                            "SETOPTIONS DISABLECARD", "write \\x00"));
    ASSERT_TRUE(driver.waitForRelease());
    EXPECT_FALSE(driver.active());
    EXPECT_FALSE(driver.allowRelease());
    EXPECT_THAT(testbed.nodeEvents(), ElementsAre("open watchdog0", "close watchdog0"));
}

// The kernel keeps the magic-close flag on a stopped watchdog: had the program's exit left it
// set, the next opener's unclean exit would stop that opener's watchdog without a word.
TEST_F(LinuxCardLibraryTest, ASecondOpenerDyingAfterTheProgramsCleanExitLeavesItsWatchdogArmed) {
    const int clean = runOnTestbed(testbed, WDG_EXIT_PROGRAM);
    ASSERT_TRUE(WIFEXITED(clean) && WEXITSTATUS(clean) == 0);
    ASSERT_TRUE(driver.waitForRelease());
    ASSERT_FALSE(driver.active());

    const int unclean = runOnTestbed(testbed, WDG_UNCLEAN_OPENER, {kWatchdogNode});
    ASSERT_TRUE(WIFSIGNALED(unclean) && WTERMSIG(unclean) == SIGKILL) << unclean;
    ASSERT_TRUE(driver.waitForRelease());
    EXPECT_TRUE(driver.active()) << "the second opener's watchdog was stopped by its exit";
    EXPECT_THAT(driver.kernelLog(), ElementsAre("watchdog did not stop!"));
    EXPECT_THAT(testbed.nodeEvents(), ElementsAre("open watchdog0", "close watchdog0",
                                                  "open watchdog0", "close watchdog0"));
}

TEST_F(LinuxCardLibraryTest, IdentityIsCutToTheCallersBuffer) {
    load(watchdogCard());
    char name[TERVEX_NAME_BUFFER_SIZE] = {};
    // The length goes both ways: the buffer's size on the way in, the number of characters written
    // on the way out. Of "iTCO_wdt" only three fit.
    int32_t length = 3;
    uint32_t id = 0;
    ASSERT_EQ(QueryCardName(0, &length, name), 0u);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::string(name, 3), "iTC");
    ASSERT_EQ(QueryCardID(0, &id), 0u);
    EXPECT_EQ(id, 3u);
    EXPECT_EQ(QueryCardName(0, nullptr, name), tervex_sim::BadArgument);
}

TEST_F(LinuxCardLibraryTest, FailuresAreStatusesAndWriteNothing) {
    // A card whose node is missing can still be loaded; the error comes with each call that needs
    // the driver.
    tervex_sim::loadScenario(R"({"cards": [{"linux": {"watchdog": ")" +
                             std::string(kNodeDirectory) + R"(/watchdog7"}}]})");
    // This and the three values below are markers that the failing calls must leave as they are.
    char name[TERVEX_NAME_BUFFER_SIZE] = "unchanged";
    int32_t length = TERVEX_NAME_BUFFER_SIZE;
    uint32_t status = 77;
    double celsius = -1.0;
    EXPECT_EQ(QueryCardName(0, &length, name), TERVEX_KERNEL_ERROR(ENODEV));
    EXPECT_EQ(WDG_Start(0), TERVEX_KERNEL_ERROR(ENODEV));
    EXPECT_EQ(WDG_ReadStatus(0, &status), TERVEX_KERNEL_ERROR(ENODEV));
    // The card names no temperature sensor, so this is "not supported" and not "no such device",
    // even though the watchdog is missing as well.
    EXPECT_EQ(WDG_ReadTemp(0, &celsius), TERVEX_KERNEL_ERROR(EOPNOTSUPP));
    EXPECT_EQ(WDG_HandleEvent(0, 2), TERVEX_KERNEL_ERROR(EOPNOTSUPP));
    EXPECT_EQ(WDG_AbortEventRequest(0), TERVEX_KERNEL_ERROR(EOPNOTSUPP));
    EXPECT_STREQ(name, "unchanged");
    EXPECT_EQ(length, TERVEX_NAME_BUFFER_SIZE);
    EXPECT_EQ(status, 77u);
    EXPECT_EQ(celsius, -1.0);
    EXPECT_EQ(tervex_sim::callsOf("QueryCardName").at(0),
              R"({"t":0.0,"op":"QueryCardName","card":0,"length":256,"status":1019})");
}

// Whether a time-out resets the machine, and the boot status, reach the program through the
// library's extras: from the card file's key or the driver, from sysfs, traced, and with the
// library's rules for card numbers and pointers. None of it opens the watchdog.
TEST_F(LinuxCardLibraryTest, ResetFactsComeFromTheCardFileAndSysfs) {
    struct Row {
        const char *label;
        const char *key; // the "timeout_resets" entry of the linux object, or ""
        int32_t resets;
    };
    testbed.setAttribute(driver.sysfs, "bootstatus", "32");
    for (const auto &[label, key, expected] :
         {Row{"driver", "", 1}, Row{"card file: true", R"(, "timeout_resets": true)", 1},
          Row{"card file: false", R"(, "timeout_resets": false)", 0}}) {
        SCOPED_TRACE(label);
        load(R"({"linux": {"watchdog": ")" + kWatchdogNode + '"' + key + "}}");
        int32_t resets = -1;
        ASSERT_EQ(TervexCard_TimeoutResets(0, &resets), 0u);
        EXPECT_EQ(resets, expected);
        EXPECT_EQ(tervex_sim::callsOf("TervexCard_TimeoutResets").back(),
                  R"({"t":0.0,"op":"TervexCard_TimeoutResets","card":0,"resets":)" +
                      std::to_string(expected) + R"(,"status":0})");
        uint32_t flags = 0;
        ASSERT_EQ(TervexCard_BootStatus(0, &flags), 0u);
        EXPECT_EQ(flags, TERVEX_BOOT_CARD_RESET);
        EXPECT_EQ(tervex_sim::callsOf("TervexCard_BootStatus").back(),
                  R"({"t":0.0,"op":"TervexCard_BootStatus","card":0,"flags":32,"status":0})");
        // Card 1 is virtual: it never resets the machine and never did.
        resets = -1;
        flags = 0xFFu;
        ASSERT_EQ(TervexCard_TimeoutResets(1, &resets), 0u);
        ASSERT_EQ(TervexCard_BootStatus(1, &flags), 0u);
        EXPECT_EQ(resets, 0);
        EXPECT_EQ(flags, 0u);
    }
    int32_t resets = -1;
    uint32_t flags = 0xFFu;
    EXPECT_EQ(TervexCard_TimeoutResets(2, &resets), TERVEX_NO_SUCH_CARD);
    EXPECT_EQ(TervexCard_BootStatus(-1, &flags), TERVEX_NO_SUCH_CARD);
    EXPECT_EQ(TervexCard_TimeoutResets(0, nullptr), TERVEX_BAD_ARGUMENT);
    EXPECT_EQ(TervexCard_BootStatus(0, nullptr), TERVEX_BAD_ARGUMENT);
    EXPECT_EQ(resets, -1);
    EXPECT_EQ(flags, 0xFFu);
    EXPECT_THAT(testbed.nodeEvents(), ::testing::IsEmpty());
    EXPECT_THAT(driver.calls(), ::testing::IsEmpty());
}

// A card file's fault rules cover the extras as every other operation.
TEST_F(LinuxCardLibraryTest, FaultRulesCoverTheResetFacts) {
    load(watchdogCard(R"(, "faults": [{"op": "TervexCard_BootStatus", "status": 1005},
                                       {"op": "TervexCard_TimeoutResets", "raise": "gone"}])"));
    uint32_t flags = 0xFFu;
    EXPECT_EQ(TervexCard_BootStatus(0, &flags), 1005u);
    EXPECT_EQ(flags, 0xFFu);
    int32_t resets = -1;
    EXPECT_THROW(TervexCard_TimeoutResets(0, &resets), std::exception);
    EXPECT_EQ(resets, -1);
}

// Each meaning has a number of its own: the card library's codes stay 1 to 7 on a Linux card,
// and a driver's errno n arrives as 1000 + n, also where n is one of those codes.
TEST_F(LinuxCardLibraryTest, KernelErrorsAndTheLibrarysCodesNeverShareANumber) {
    for (const uint32_t code :
         {TERVEX_NO_SUCH_CARD, TERVEX_NOT_RUNNING, TERVEX_NO_REQUEST_PENDING,
          TERVEX_REQUEST_PENDING, TERVEX_BAD_ARGUMENT, TERVEX_ADC_DISABLED, TERVEX_NO_EVENT}) {
        // The smallest status a kernel error can have is 1001, so codes below it cannot be
        // mistaken for one.
        EXPECT_LT(code, TERVEX_KERNEL_ERROR(1)) << "library code " << code;
    }
    load(watchdogCard());
    EXPECT_EQ(WDG_Pet(2), 1u) << "no such card";
    EXPECT_EQ(WDG_Pet(0), 2u) << "not running";
    EXPECT_EQ(WDG_ReadStatus(0, nullptr), TERVEX_BAD_ARGUMENT);
    struct KernelFailure {
        const char *name;
        int error;
        uint32_t status;
    };
    // EIO is 5 and E2BIG is 7, both also library codes, yet they arrive as 1005 and 1007. ENOENT
    // is the exception to 1000 + n: it shares 1019 with ENODEV.
    for (const auto &[name, error, status] :
         {KernelFailure{"EPERM", EPERM, 1001}, KernelFailure{"EIO", EIO, 1005},
          KernelFailure{"ENXIO", ENXIO, 1006}, KernelFailure{"E2BIG", E2BIG, 1007},
          KernelFailure{"EACCES", EACCES, 1013}, KernelFailure{"EBUSY", EBUSY, 1016},
          KernelFailure{"ENOENT", ENOENT, 1019}, KernelFailure{"ENODEV", ENODEV, 1019},
          KernelFailure{"ENOTTY", ENOTTY, 1025}}) {
        load(watchdogCard());
        ASSERT_EQ(WDG_Start(0), 0u) << name;
        driver.fail(WDIOC_KEEPALIVE, error);
        EXPECT_EQ(WDG_Pet(0), status) << name;
        EXPECT_EQ(tervex_sim::callsOf("WDG_Pet").back(),
                  R"({"t":0.0,"op":"WDG_Pet","card":0,"status":)" + std::to_string(status) + "}")
            << name;
        // The driver outlives the turn, and starting a card sends a keepalive too, so an error
        // left in place would make the next start fail.
        driver.fail(WDIOC_KEEPALIVE, 0);
    }
}

// A card file's status is the caller's, whichever space it falls in: the Linux card maps nothing.
TEST_F(LinuxCardLibraryTest, FaultRuleStatusesAreReturnedAsWritten) {
    // A library code, a bare errno, a kernel status and the largest 32-bit value.
    for (const uint32_t written : {5u, 19u, 1019u, 4294967295u}) {
        load(watchdogCard(R"(, "faults": [{"op": "WDG_Pet", "status": )" + std::to_string(written) +
                          "}]"));
        ASSERT_EQ(WDG_Start(0), 0u);
        EXPECT_EQ(WDG_Pet(0), written);
    }
    // Only the starts' own pets reached the driver.
    const auto calls = driver.calls();
    // Four turns with one start each; the refused pets add nothing.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "KEEPALIVE"), 4);
}

TEST_F(LinuxCardLibraryTest, FaultRulesTakeCallsBeforeTheDriverSeesThem) {
    // The first rule is used up after one pet, so the second pet goes through. The other rule
    // throws in place of a status.
    load(watchdogCard(R"(, "faults": [{"op": "WDG_Pet", "status": 5, "times": 1},
                                       {"op": "WDG_Stop", "raise": "stuck"}])"));
    ASSERT_EQ(WDG_Start(0), 0u);
    EXPECT_EQ(WDG_Pet(0), 5u);
    EXPECT_EQ(WDG_Pet(0), 0u);
    // The exception comes before the driver is reached, so the list below has no DISABLECARD and
    // only two keepalives, from the start and the second pet.
    EXPECT_THROW(WDG_Stop(0), std::exception);
    // Without a period of its own and without sysfs's timeout the card asks the driver.
    EXPECT_THAT(driver.calls(),
                ElementsAre("SETOPTIONS ENABLECARD", "GETTIMEOUT", "KEEPALIVE", "KEEPALIVE"));
}

} // namespace
