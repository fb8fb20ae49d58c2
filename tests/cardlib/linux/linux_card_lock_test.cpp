// The lock of a Linux card through tervex_extras.h: cards that name one device exclude each
// other however the card file names it, a card locked out drives nothing, and a virtual card
// takes no lock at all.
#include "tests/fixtures/LinuxCardFixture.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tervex.h"
#include "tervex_extras.h"
#include "tervex_sim.h"

namespace {

namespace fs = std::filesystem;
using namespace linux_testbed;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr uint32_t kBusy = TERVEX_KERNEL_ERROR(EBUSY);

class LinuxCardLockTest : public LinuxCardTest {
protected:
    void SetUp() override {
        LinuxCardTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "card-locks-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        tervex_sim::setLockFolder(folder.string());
        tervex_sim::useManualClock(0);
        tervex_sim::setTracePath("");
        tervex_sim::recordCalls(true);
    }
    void TearDown() override {
        // The cards go with their locks before their folder does.
        tervex_sim::loadDefaultCards();
        tervex_sim::setLockFolder("");
        fs::remove_all(folder);
    }

    void load(const std::string &cards) {
        ASSERT_EQ(tervex_sim::loadScenario(R"({"cards": [)" + cards + "]}"), "");
        tervex_sim::clearCalls();
    }
    static std::string linuxCard(const std::string &parts) {
        return R"({"linux": {)" + parts + "}}";
    }
    static std::string watchdogAt(const std::string &node) {
        return R"("watchdog": ")" + node + R"(")";
    }

    uint32_t lock(int32_t card) {
        std::string buffer(TERVEX_NAME_BUFFER_SIZE, '\0');
        auto length = static_cast<int32_t>(buffer.size());
        const uint32_t status = TervexCard_Lock(card, buffer.data(), &length);
        holder = buffer.substr(0, static_cast<std::size_t>(length));
        return status;
    }

    std::size_t lockFiles() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    EmulatedWatchdog driver{testbed};
    fs::path folder;
    std::string holder;
};

// Card 0 names watchdog0, card 1 the legacy node of the same watchdog: one device, one lock.
TEST_F(LinuxCardLockTest, TwoNodesOfOneWatchdogAreOneLockAndTheLockedOutCardDrivesNothing) {
    driver.addLegacyNode();
    load(linuxCard(watchdogAt(kWatchdogNode)) + "," + linuxCard(watchdogAt(kLegacyWatchdogNode)));
    ASSERT_EQ(lock(0), TERVEX_OK);
    EXPECT_EQ(holder, "");
    EXPECT_EQ(lock(0), TERVEX_OK) << "a lock this process holds";

    EXPECT_EQ(lock(1), kBusy);
    EXPECT_THAT(holder, HasSubstr("(pid " + std::to_string(::getpid()) + ")"));
    EXPECT_THAT(tervex_sim::callsOf("TervexCard_Lock").back(),
                HasSubstr(R"("card":1,"holder":")" + holder + R"(","status":1016)"));
    // Locked out, the card drives nothing: what it is stays readable.
    EXPECT_EQ(WDG_Start(1), kBusy);
    EXPECT_EQ(WDG_Pet(1), kBusy);
    uint32_t cell = 0;
    EXPECT_EQ(WDG_ReadStatus(1, &cell), kBusy);
    EXPECT_EQ(DO_WriteAll(1, 0x1f), kBusy);
    EXPECT_EQ(DO_SetPWM(1, 0, 128, -1), kBusy);
    EXPECT_EQ(Speaker_SetFreq(1, 2000), kBusy);
    EXPECT_THAT(driver.calls(), IsEmpty());
    int32_t length = TERVEX_NAME_BUFFER_SIZE;
    std::string name(TERVEX_NAME_BUFFER_SIZE, '\0');
    EXPECT_EQ(QueryCardName(1, &length, name.data()), TERVEX_OK);

    // Released, the lock goes to the other card, which drives its watchdog again.
    ASSERT_EQ(TervexCard_Unlock(0), TERVEX_OK);
    ASSERT_EQ(lock(1), TERVEX_OK);
    EXPECT_EQ(WDG_Start(1), TERVEX_OK);
    EXPECT_EQ(WDG_Stop(1), TERVEX_OK);
    EXPECT_EQ(lock(0), kBusy);
    EXPECT_EQ(WDG_Start(0), kBusy);
}

TEST_F(LinuxCardLockTest, UnlockLeavesTheWatchdogDisarmedForTheNextHolder) {
    load(linuxCard(watchdogAt(kWatchdogNode)));
    ASSERT_EQ(lock(0), TERVEX_OK);
    ASSERT_EQ(WDG_Start(0), TERVEX_OK);
    ASSERT_EQ(TervexCard_Unlock(0), TERVEX_OK);
    EXPECT_EQ(driver.calls().back(), "write \\x00") << "closed disarmed, no magic close left set";
    EXPECT_THAT(driver.calls(), ::testing::Contains("SETOPTIONS DISABLECARD"));
}

// GPIO lines and PWM channels are the kernel's units: cards on other lines of one chip do not
// exclude each other, cards on one line do, however its chip's path is written.
TEST_F(LinuxCardLockTest, ALineOrChannelIsLockedNotTheWholeChip) {
    const std::string chip = plainFile("gpiochip0");
    const std::string pwm = plainFile("pwmchip0");
    fs::create_directory(testbed.root() + "/sub");
    const std::string chipAgain = testbed.root() + "/sub/../gpiochip0";
    const auto card = [&](const std::string &gpioChip, int line, const std::string &pwmChip,
                          int channel) {
        const std::string none = "null, null, null, null";
        return linuxCard(watchdogAt(plainFile("watchdog" + std::to_string(line))) +
                         R"(, "gpio": {"chip": ")" + gpioChip + R"(", "outputs": [)" +
                         std::to_string(line) + ", " + none + R"(]}, "pwm": {"chip": ")" + pwmChip +
                         R"(", "channels": [)" + std::to_string(channel) + ", " + none + "]}");
    };
    struct Case {
        const char *what;
        std::string second;
        uint32_t status;
    };
    const Case cases[] = {
        {"other line, other channel", card(chip, 2, pwm, 1), TERVEX_OK},
        {"the same line through ..", card(chipAgain, 1, pwm, 1), kBusy},
        {"the same PWM channel", card(chip, 2, pwm, 0), kBusy},
    };
    for (const auto &[what, second, status] : cases) {
        SCOPED_TRACE(what);
        load(card(chip, 1, pwm, 0) + "," + second);
        ASSERT_EQ(lock(0), TERVEX_OK);
        EXPECT_EQ(lock(1), status);
        tervex_sim::loadDefaultCards();
    }
}

TEST_F(LinuxCardLockTest, AVirtualCardTakesNoLock) {
    load(R"({}, {})");
    EXPECT_EQ(lock(0), TERVEX_OK);
    EXPECT_EQ(lock(1), TERVEX_OK);
    EXPECT_EQ(lockFiles(), 0u);
    // Another process's virtual card 0 is its own: nothing stands in a lock file for it.
    tervex_sim::setLockFolder(folder.string() + "/never-made");
    EXPECT_EQ(lock(0), TERVEX_OK);
    EXPECT_FALSE(fs::exists(folder / "never-made"));
}

TEST_F(LinuxCardLockTest, AFolderThatCannotBeUsedIsTheLocksStatus) {
    load(linuxCard(watchdogAt(kWatchdogNode)));
    std::ofstream(folder / "file") << "not a folder";
    tervex_sim::setLockFolder((folder / "file" / "locks").string());
    EXPECT_EQ(lock(0), TERVEX_KERNEL_ERROR(ENOTDIR));
    EXPECT_EQ(holder, "");
    EXPECT_EQ(WDG_Start(0), kBusy) << "a card whose lock could not be taken drives nothing";
    EXPECT_THAT(driver.calls(), IsEmpty());
}

} // namespace
