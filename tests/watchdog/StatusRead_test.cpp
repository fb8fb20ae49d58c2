// The status and temperature reads on their own: the byte a card's conditions give and the
// indicators it checks, the temperature's text, and what a refused or raising call reports.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QLocale>
#include <QSignalSpy>

#include "tervex.h"
#include "tervex_sim.h"
#include "testbed/EmulatedDevices.h"
#include "tests/LibraryState.h"
#include "tests/RecordedCalls.h"
#include "tests/SpyLines.h"
#include "tests/StatusMasks.h"
#include "watchdog/StatusRead.h"

namespace {

using nlohmann::json;
using namespace status_masks;

// The indicators' states in their order, one character each: 'x' checked, '.' clear.
std::string shown(const StatusRead::Checks &checks) {
    // Grows by one character per indicator, so a position in the text is the index of the
    // indicator.
    std::string states;
    for (const bool checked : checks) {
        states += checked ? 'x' : '.';
    }
    return states;
}

// Byte 0 gives "x....xx.": no bit is set, yet the three inverted indicators are checked. A row
// with a single mask differs from that in one character: kFanGood turns the fifth to 'x', while
// kRunning clears the first.
TEST(StatusIndicators, EachBitChecksOrClearsItsOwnIndicator) {
    struct Byte {
        uint32_t statusByte;
        const char *states;
    };
    // Running and both voltage bits are shown inverted; "Isolated In 1" (bit 2) stands above
    // "Isolated In 0" (bit 3).
    const Byte bytes[] = {
        {0x00, "x....xx."},
        {0xFF, ".xxxx..x"},
        {kRunning, ".....xx."},
        {kTemperatureGood, "xx...xx."},
        {kIsolatedIn1, "x.x..xx."},
        {kIsolatedIn0, "x..x.xx."},
        {kFanGood, "x...xxx."},
        {kNoOvervoltage, "x.....x."},
        {kNoUndervoltage, "x....x.."},
        {kIrqGenerated, "x....xxx"},
        {kHealthy, "xx..x..."},
    };
    for (const Byte &byte : bytes) {
        // The byte is added to the message so that a failure names its row.
        EXPECT_EQ(shown(StatusRead::checksOf(byte.statusByte)), byte.states) << byte.statusByte;
    }
    std::vector<std::string> captions;
    captions.reserve(StatusRead::Indicators.size());
    // The order of the captions is checked too, because it gives the positions in the state
    // strings their meaning.
    for (const StatusRead::Indicator &indicator : StatusRead::Indicators) {
        captions.emplace_back(indicator.caption);
    }
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Counter Refresh", "Temperature Good", "Isolated In 1",
                                        "Isolated In 0", "Fan Good", "Power Overvoltage",
                                        "Power Undervoltage", "\"IRQ\" Generated"}));
}

class StatusReadTest : public LibraryStateTest {
protected:
    void SetUp() override {
        LibraryStateTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no case goes on to read a
        // device outside the testbed.
        ASSERT_TRUE(linux_testbed::emulationActive(testbed))
            << "run under umockdev-wrapper: /sys does not reach the testbed";
        // Time now moves when a test advances it, so a case can reach the bark without waiting for
        // it.
        tervex_sim::useManualClock();
    }
    // Replaces the case's cards, whose faults would otherwise still be loaded when the next test
    // begins.
    void TearDown() override { tervex_sim::loadDefaultCards(); }

    void load(const json &cards) {
        // Wraps the array as {"cards": [...]}, the form of a card file; an empty answer means it
        // was accepted.
        ASSERT_EQ(tervex_sim::loadScenario(json{{"cards", cards}}.dump()), "");
        tervex_sim::clearCalls();
    }

    // Every signal of the read, by name, as one list for the case to compare.
    std::vector<std::string> reported() const {
        // The lines are grouped by signal, not by the time they were sent. All four spies are
        // read, so a temperature signal sent during a status read shows up as an extra line.
        std::vector<std::string> seen;
        addSpyLines(seen, "statusRead", statusRead);
        addSpyLines(seen, "statusFailed", statusFailed);
        addSpyLines(seen, "temperatureRead", temperatureRead);
        addSpyLines(seen, "temperatureFailed", temperatureFailed);
        return seen;
    }

    linux_testbed::Testbed testbed;
    // Declared before the spies, which connect to it as they are constructed.
    StatusRead read;
    QSignalSpy statusRead{&read, &StatusRead::statusRead};
    QSignalSpy statusFailed{&read, &StatusRead::statusFailed};
    QSignalSpy temperatureRead{&read, &StatusRead::temperatureRead};
    QSignalSpy temperatureFailed{&read, &StatusRead::temperatureFailed};
};

// Barked is a watchdog that was started and then left without a pet until it timed out.
enum class Watchdog { Idle, Running, Barked };

struct StatusCase {
    const char *name;
    json card;          // card 1's entry in the card file; card 0 is a plain virtual card
    bool linuxWatchdog; // card 1 is a Linux card on the emulated watchdog
    Watchdog watchdog;
    std::vector<std::string> reported; // the signals, as reported() writes them
    // Null where the read is expected to fail, since there is no byte to show.
    const char *states;                // the indicators of a byte read, as shown() writes them
};

// A virtual card's conditions set each bit both ways; a Linux card that measures no supply
// raises neither voltage alarm. The read is on card 1 of two.
TEST_F(StatusReadTest, ACardsConditionsReachTheIndicatorsOrTheFailureIsReported) {
    const json conditions = {{"temperature", 40.0},
                             {"inputs", 0x03},
                             {"analog", {38.0, 40.0, 12000.0, 3300.0, 710.0, 1200.0}}};
    const auto with = [&conditions](const json &change) {
        json card = conditions;
        // update() replaces whole top-level keys in the copy, so a change to "analog" must list
        // all six values, while keys it does not name keep the sound card's.
        card.update(change);
        return card;
    };
    // The bytes add up from their bits. The sound card's 127 is every bit but 128, the "IRQ" one.
    // After the bark, 186 is 128 + 32 + 16 + 8 + 2: the running bit (1), "Isolated In 1" (4) and
    // the undervoltage bit (64) are clear, and the two inverted ones among these show as checked.
    const std::vector<StatusCase> cases{
        {"sound card, running",
         conditions,
         false,
         Watchdog::Running,
         {"statusRead 1 127"},
         ".xxxx..."},
        {"hot, overvolted, idle",
         with({{"temperature", 75.0},
               {"inputs", 0},
               {"analog", {38.0, 40.0, 14000.0, 3300.0, 710.0, 1200.0}}}),
         false,
         Watchdog::Idle,
         {"statusRead 1 80"},
         "x...xx.."},
        {"undervolted after the bark",
         with({{"inputs", 0x01}, {"analog", {38.0, 40.0, 9000.0, 3300.0, 710.0, 1200.0}}}),
         false,
         Watchdog::Barked,
         {"statusRead 1 186"},
         "xx.xx.xx"},
        {"a read that writes nothing",
         with({{"faults", {{{"op", "WDG_ReadStatus"}, {"status", 0}}}}}),
         false,
         Watchdog::Running,
         {"statusRead 1 0"},
         "x....xx."},
        {"refused",
         with({{"faults", {{{"op", "WDG_ReadStatus"}, {"status", 4294967295u}}}}}),
         false,
         Watchdog::Idle,
         {"statusFailed 1 4294967295 Error 4294967295 from WDGReadStatus."},
         nullptr},
        {"Linux card without sensors",
         {{"linux", {{"watchdog", linux_testbed::kWatchdogNode}}}},
         true,
         Watchdog::Idle,
         // Fan and temperature unknown, so not good; no voltage alarm.
         {"statusRead 1 96"},
         "x......."},
        {"Linux card without its watchdog",
         {{"linux", {{"watchdog", linux_testbed::kWatchdogNode}}}},
         false,
         Watchdog::Idle,
         {"statusFailed 1 1019 Error 1019 from WDGReadStatus."},
         nullptr},
    };
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the case before left in the library; the manual clock is then chosen again,
        // as SetUp chose it before this reset.
        resetLibraryState();
        tervex_sim::useManualClock();
        statusRead.clear();
        statusFailed.clear();
        std::optional<linux_testbed::EmulatedWatchdog> driver;
        if (c.linuxWatchdog) {
            // The emulated device must exist before the card file that names its node is loaded.
            driver.emplace(testbed);
        }
        // Card 0 is a plain entry, so a read that went to the wrong card would meet other
        // conditions.
        load(json::array({json::object(), c.card}));
        // Covers Barked as well, because a watchdog has to be started before it can time out.
        if (c.watchdog != Watchdog::Idle) {
            ASSERT_EQ(WDG_Start(1), 0u);
        }
        if (c.watchdog == Watchdog::Barked) {
            tervex_sim::advance(5.0);
        }
        tervex_sim::clearCalls();

        read.readStatus(1);

        EXPECT_EQ(reported(), c.reported);
        const auto calls = recorded::callsOf("WDG_ReadStatus");
        // Exactly one call: a refused read is reported, not tried again.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0]["card"], 1);
        if (c.states) {
            ASSERT_EQ(statusRead.size(), 1);
            // The signal's arguments are the card and then the byte, so index 1 is the byte.
            EXPECT_EQ(shown(StatusRead::checksOf(statusRead[0][1].toUInt())), c.states);
        }
        if (c.watchdog != Watchdog::Idle) {
            WDG_Stop(1);
        }
        if (driver) {
            // The last case names the same node and expects status 1019, so the device must be
            // gone by then.
            testbed.removeDevice(driver->sysfs);
        }
    }
}

// The card's cell has 32 bits; the status byte is its low byte, whatever the others hold.
TEST_F(StatusReadTest, TheStatusByteIsTheCellsLowByte) {
    load(json::array({json::object()}));
    tervex_sim::setChaos(11, {.fault = 0.0, .hostile = 1.0, .status = 0.0, .count = 0.0});
    int highBits = 0;
    // Ends after five cells with something above the low byte, or after 200 attempts; the check
    // after the loop fails if fewer than five were seen.
    for (int attempt = 0; attempt < 200 && highBits < 5; ++attempt) {
        tervex_sim::clearCalls();
        statusRead.clear();
        statusFailed.clear();
        read.readStatus(0);
        const auto calls = recorded::callsOf("WDG_ReadStatus");
        ASSERT_EQ(calls.size(), 1u);
        const auto cell = calls[0]["cell"].get<uint32_t>();
        const auto status = calls[0]["status"].get<uint32_t>();
        // A read may still be refused here; then the one failure signal must carry the recorded
        // status, and the attempt does not count.
        if (status != 0) {
            ASSERT_EQ(statusFailed.size(), 1);
            EXPECT_EQ(statusFailed[0][1].toUInt(), status);
            continue;
        }
        ASSERT_EQ(statusRead.size(), 1);
        // A cell of 0x1234, for example, must be reported as 0x34.
        EXPECT_EQ(statusRead[0][1].toUInt(), cell & 0xFFu) << cell;
        highBits += (cell & ~0xFFu) != 0 ? 1 : 0;
    }
    tervex_sim::clearChaos();
    EXPECT_GE(highBits, 5);
}

struct TemperatureCase {
    const char *name;
    json card;
    std::vector<std::string> reported;
};

TEST_F(StatusReadTest, TheTemperatureIsItsTextOrTheFailureIsReported) {
    // The expected line holds the card, the value as read and its text with one decimal: 38.46
    // becomes "38.5" and -12.04 becomes "-12.0". Where the call succeeds but writes nothing, -1 is
    // reported, the value the cell held before the call.
    const std::vector<TemperatureCase> cases{
        {"sound card", {{"temperature", 38.46}}, {"temperatureRead 1 38.46 38.5"}},
        {"below zero", {{"temperature", -12.04}}, {"temperatureRead 1 -12.04 -12.0"}},
        {"the sensor's top", {{"temperature", 125}}, {"temperatureRead 1 125 125.0"}},
        {"a read that writes nothing",
         {{"temperature", 36.5}, {"faults", {{{"op", "WDG_ReadTemp"}, {"status", 0}}}}},
         {"temperatureRead 1 -1 -1.0"}},
        {"refused",
         {{"temperature", 36.5}, {"faults", {{{"op", "WDG_ReadTemp"}, {"status", 4294967295u}}}}},
         {"temperatureFailed 1 4294967295 Error 4294967295 from WDGReadTemp."}},
        {"Linux card without a sensor",
         {{"linux", {{"watchdog", linux_testbed::kWatchdogNode}}}},
         {"temperatureFailed 1 1095 Error 1095 from WDGReadTemp."}},
    };
    // Each load replaces the cards of the case before, and no watchdog is started, so clearing the
    // two temperature spies is enough between cases.
    for (const TemperatureCase &c : cases) {
        SCOPED_TRACE(c.name);
        temperatureRead.clear();
        temperatureFailed.clear();
        load(json::array({json::object(), c.card}));
        read.readTemperature(1);
        EXPECT_EQ(reported(), c.reported);
        const auto calls = recorded::callsOf("WDG_ReadTemp");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0]["card"], 1);
    }
}

TEST_F(StatusReadTest, TheTemperatureIsWrittenInTheUsersLocale) {
    load(json::array({{{"temperature", 125}}}));
    // Set after the fixture has built the reader, so the text has to follow the default locale at
    // the time of the read.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    read.readTemperature(0);
    // The default locale belongs to the whole process, so it is put back before anything else
    // formats a number.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(reported(), std::vector<std::string>{"temperatureRead 0 125 125,0"});
}

// What a hostile library writes: NaN, infinities and numbers up to the largest double. What is
// not a number is "not available"; a number of any size is written out in full, never in
// exponent form, and reads back as itself.
TEST_F(StatusReadTest, ATemperatureThatIsNotANumberIsNotAvailableAndAHugeOneIsWrittenOut) {
    load(json::array({{{"temperature", 36.5}}}));
    tervex_sim::setChaos(7, {.fault = 0.0, .hostile = 1.0, .status = 0.0, .count = 0.0});
    int notNumbers = 0;
    int huge = 0;
    // Goes on until both kinds have been seen five times, or for 2000 attempts; the two checks at
    // the end keep the test from passing on ordinary values alone.
    for (int attempt = 0; attempt < 2000 && (notNumbers < 5 || huge < 5); ++attempt) {
        temperatureRead.clear();
        temperatureFailed.clear();
        read.readTemperature(0);
        if (temperatureRead.empty()) {
            ASSERT_EQ(temperatureFailed.size(), 1);
            continue;
        }
        ASSERT_EQ(temperatureRead.size(), 1);
        const double value = temperatureRead[0][1].toDouble();
        const QString text = temperatureRead[0][2].toString();
        // True for NaN and for both infinities, which share the one text.
        if (!std::isfinite(value)) {
            ++notNumbers;
            EXPECT_EQ(text, QStringLiteral("not available"));
            continue;
        }
        bool parsed = false;
        const double back = QLocale::c().toDouble(text, &parsed);
        ASSERT_TRUE(parsed) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('e'), Qt::CaseInsensitive)) << text.toStdString();
        // The last character but one is the point, so there is exactly one decimal: in "38.5" it
        // is the character at index 2.
        EXPECT_EQ(text.mid(text.size() - 2, 1), QStringLiteral(".")) << text.toStdString();
        // Rounding to one decimal moves a value by at most 0.05, as 38.46 to 38.5 moves it by
        // 0.04. The relative part allows for the precision of a double, where 0.05 means nothing:
        // at 1e300 it is 1e285.
        EXPECT_LE(std::abs(back - value), 0.05 + std::abs(value) * 1e-15) << text.toStdString();
        huge += std::abs(value) >= 1e300 ? 1 : 0;
    }
    tervex_sim::clearChaos();
    EXPECT_GE(notNumbers, 5);
    EXPECT_GE(huge, 5);
}

TEST_F(StatusReadTest, ARaisingCallLeavesTheReadAndReportsNothing) {
    load(json::array({{{"faults",
                        {{{"op", "WDG_ReadStatus"}, {"raise", "bus lost"}},
                         {{"op", "WDG_ReadTemp"}, {"raise", "sensor lost"}}}}}}));
    // The exception must pass through the reader to its caller; the second read then runs on the
    // same object and meets its own fault.
    EXPECT_THROW(read.readStatus(0), tervex_sim::Fault);
    EXPECT_THROW(read.readTemperature(0), tervex_sim::Fault);
    EXPECT_EQ(reported(), std::vector<std::string>{});
    // The raising call is still in the record, once, so the exception came from the library call
    // and not from a step before it.
    EXPECT_EQ(recorded::callsOf("WDG_ReadStatus").size(), 1u);
    EXPECT_EQ(recorded::callsOf("WDG_ReadTemp").size(), 1u);
}

} // namespace
