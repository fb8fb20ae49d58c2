// The timing check on virtual cards, on the manual clock: a sound card passes with its
// measurements inside their limits; a card made to fail (a watchdog that fires early or late, pets
// held up, a call refused or raising) fails naming the measured value and its limit; a card whose
// time-out resets the machine is refused without --allow-reset; stop() mid-check disarms.
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include "check/TimingCheck.h"
#include "tests/fixtures/WatchdogCheckFixture.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

using TimingCheckTest = WatchdogCheckFixture<TimingCheck>;

const std::vector<std::string> kMeasured{"pets_accepted", "pet_spacing_max", "pet_spacing_min",
                                         "timeout_after_last_pet"};

// Sets card 0's period to `periodMs` behind the check's back, then lets the check's own period
// request do nothing: the watchdog fires that long after the last pet.
void periodLeftAt(uint32_t periodMs) {
    ASSERT_EQ(tervex_sim::loadScenario(R"({"cards": [{"faults": [
        {"op": "TERVEX_GenericVendorWrite", "status": 0, "after": 1}]}]})"),
              "");
    ASSERT_EQ(TERVEX_GenericVendorWrite(0, TERVEX_PERIOD_REQUEST, periodMs, TERVEX_PERIOD_INDEX, 0,
                                        nullptr),
              0u);
}

TEST_F(TimingCheckTest, ASoundCardPassesWithEachMeasurementWithinItsLimits) {
    TimingCheck check(false);
    runCheck(check, R"({"cards": [{}, {"name": "Bravo"}]})", 1);

    EXPECT_EQ(finished, 1);
    EXPECT_EQ(record.outcome, Outcome::Pass);
    EXPECT_EQ(caseMessage(record), QString());
    ASSERT_EQ(measurementNames(), kMeasured);
    const struct {
        const char *name;
        double value;
        double low;
        double high;
    } expected[] = {
        {"pets_accepted", 5, 5, 5},
        {"pet_spacing_max", 1.0, 0.5, 1.5},
        {"pet_spacing_min", 1.0, 0.5, 1.5},
        // The card barks 4 s after the last pet; the wait's read at that moment sees it.
        {"timeout_after_last_pet", 4.0, 3.8, 5.0}};
    for (const auto &each : expected) {
        const Measurement *measured = measurement(QString::fromLatin1(each.name));
        ASSERT_NE(measured, nullptr);
        EXPECT_DOUBLE_EQ(measured->value, each.value) << each.name;
        EXPECT_EQ(measured->low, each.low) << each.name;
        EXPECT_EQ(measured->high, each.high) << each.name;
        EXPECT_EQ(measured->outcome, Outcome::Pass) << each.name;
        EXPECT_TRUE(measured->time.isValid());
    }
    EXPECT_EQ(measurement(QStringLiteral("pet_spacing_max"))->units, QStringLiteral("s"));
    EXPECT_EQ(measurement(QStringLiteral("pets_accepted"))->units, QString());

    // The step log is the card's log, the reset answer first.
    const auto steps = stepTexts();
    ASSERT_GE(steps.size(), 10u);
    EXPECT_EQ(steps[0], "the card's time-out does not reset the machine");
    EXPECT_THAT(steps[1], HasSubstr("Watchdog timing started... @ "));
    EXPECT_THAT(steps[3], HasSubstr("Petting watchdog, pet 1 of 5... @"));
    EXPECT_EQ(steps[8], "Waiting for timeout...");
    EXPECT_THAT(steps[steps.size() - 2], HasSubstr("Watchdog timed out... @ "));
    // The window's test on the card under test: armed once, petted five times, then disarmed
    // after the time-out.
    EXPECT_EQ(cardsOf("WDG_Start"), std::vector<int>{1});
    EXPECT_EQ(cardsOf("WDG_Pet"), std::vector<int>(5, 1));
    EXPECT_EQ(cardsOf("WDG_Stop"), std::vector<int>{1});
    EXPECT_EQ(steps.back(), "WDG_Stop after the time-out: 0, disarmed");
    EXPECT_EQ(recorded::callsOf("TERVEX_GenericVendorWrite").at(0)["value"], 4000);
}

// A card made to fail it, and what the case then says.
struct Failing {
    const char *name;
    const char *scenario; // "" when `setUp` loads the cards
    void (*setUp)();
    void (*profile)(Profile &);
    std::map<int, int64_t> heldUp; // tick number -> milliseconds late
    const char *message;           // the case's message, whole
    std::vector<int> stopped;      // the cards WDG_Stop went to
    bool disarmed = true;          // false: the card refused the stop and counts on
    const char *unsafe = "";       // the check's unsafe end, whole; "" for none
};

void PrintTo(const Failing &failing, std::ostream *out) {
    *out << failing.name;
}

class TimingFailureTest : public WatchdogCheckFixture<TimingCheck>,
                          public testing::WithParamInterface<Failing> {};

TEST_P(TimingFailureTest, FailsNamingTheValueAndItsLimit) {
    const Failing &c = GetParam();
    if (c.setUp) {
        c.setUp();
    }
    Profile profile;
    if (c.profile) {
        c.profile(profile);
    }
    TimingCheck check(false);
    runCheck(check, c.scenario, 0, profile, 30000, c.heldUp);

    EXPECT_EQ(finished, 1);
    EXPECT_EQ(record.outcome, Outcome::Fail);
    EXPECT_EQ(caseMessage(record).toStdString(), c.message);
    EXPECT_EQ(cardsOf("WDG_Stop"), c.stopped);
    // Whatever failed, the watchdog does not count on (it barked, or it was stopped), unless
    // the card refused the stop.
    const auto card = tervex_sim::card(0);
    ASSERT_TRUE(card);
    const bool counting = card->watchdog == tervex_sim::WatchdogState::Running ||
                          card->watchdog == tervex_sim::WatchdogState::Growling;
    EXPECT_EQ(counting, !c.disarmed);
    // A watchdog that may count on is the check's unsafe end, which the run reports.
    EXPECT_EQ(check.unsafeEnd().toStdString(), c.unsafe);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, TimingFailureTest,
    testing::Values(
        // Pets the card takes and ignores: it barks 4 s after the start, before pet 4.
        Failing{"FiresWhilePetting",
                R"({"cards": [{"faults": [{"op": "WDG_Pet", "status": 0}]}]})",
                nullptr,
                nullptr,
                {},
                "pets_accepted 3 not within 5 .. 5; timeout_after_last_pet 1.000 s not within "
                "3.800 s .. 5.000 s; the watchdog timed out while petting, after 3 of 5 pets",
                {0}},
        // The first read of the wait finds the watchdog timed out, 1.1 s after the last pet.
        Failing{"FiresEarlyInTheWait",
                R"({"cards": [{"faults": [{"op": "WDG_ReadStatus", "status": 0, "after": 6,
                                          "times": 1}]}]})",
                nullptr,
                nullptr,
                {},
                "timeout_after_last_pet 1.100 s not within 3.800 s .. 5.000 s",
                {0}},
        Failing{"FiresLate",
                "",
                [] { periodLeftAt(8000); },
                nullptr,
                {},
                "timeout_after_last_pet 8.000 s not within 3.800 s .. 5.000 s",
                {0}},
        // The limit is the profile's: 0.5 s early at most, at most 0.5 s late.
        Failing{"FiresOutsideTheProfilesWindow",
                "",
                [] { periodLeftAt(4600); },
                [](Profile &profile) {
                    profile.timing.timeoutEarlyPercent = 12.5;
                    profile.timing.timeoutLateSeconds = 0.5;
                },
                {},
                "timeout_after_last_pet 4.600 s not within 3.500 s .. 4.500 s",
                {0}},
        // The event loop held the third pet up by 0.6 s.
        Failing{"APetHeldUp",
                "",
                nullptr,
                nullptr,
                {{3, 600}},
                "pet_spacing_max 1.600 s not within 0.500 s .. 1.500 s",
                {0}},
        Failing{"PetsTooFarApartForTheProfile",
                "",
                nullptr,
                [](Profile &profile) {
                    profile.timing.petSpacingMin = 1.01;
                    profile.timing.petSpacingMax = 1.2;
                },
                {},
                "pet_spacing_max 1.000 s not within 1.010 s .. 1.200 s; pet_spacing_min 1.000 s "
                "not within 1.010 s .. 1.200 s",
                {0}},
        Failing{"RefusedPet",
                R"({"cards": [{"faults": [{"op": "WDG_Pet", "status": 2, "after": 2}]}]})",
                nullptr,
                nullptr,
                {},
                "pets_accepted 2 not within 5 .. 5; pet 3 of 5 refused: Error 2 from WDGPet. (the "
                "watchdog is not running (a pet or stop while disarmed))",
                {0}},
        Failing{"RefusedStart",
                R"({"cards": [{"faults": [{"op": "WDG_Start", "status": 2}]}]})",
                nullptr,
                nullptr,
                {},
                "WDG_Start refused: Error 2 from WDGStart. (the watchdog is not running (a pet or "
                "stop while disarmed))",
                {}},
        Failing{"RefusedRead",
                R"({"cards": [{"faults": [{"op": "WDG_ReadStatus", "status": 1, "after": 3}]}]})",
                nullptr,
                nullptr,
                {},
                "pets_accepted 3 not within 5 .. 5; WDG_ReadStatus refused: Error 1 from "
                "WDGReadStatus. (no such card: the card number is outside the table)",
                {0}},
        // The fault ends the check; the test stops the card before the fault reaches it.
        Failing{"RaisingRead",
                R"({"cards": [{"faults": [{"op": "WDG_ReadStatus", "raise": "bus lost",
                                          "after": 2}]}]})",
                nullptr,
                nullptr,
                {},
                "pets_accepted 2 not within 5 .. 5; raised: bus lost",
                {0}},
        // A stop that fails after a refused pet leaves the watchdog maybe armed, and says so.
        Failing{"RefusedPetThenRefusedStop",
                R"({"cards": [{"faults": [{"op": "WDG_Pet", "status": 2, "after": 4},
                                         {"op": "WDG_Stop", "status": 16}]}]})",
                nullptr,
                nullptr,
                {},
                "pets_accepted 4 not within 5 .. 5; pet 5 of 5 refused: Error 2 from WDGPet. (the "
                "watchdog is not running (a pet or stop while disarmed)); the watchdog may "
                "still be armed: WDG_Stop refused: Error 16 from WDGStop. (not a status the card "
                "library documents)",
                {0},
                false,
                "the watchdog may still be armed: WDG_Stop refused: Error 16 from WDGStop. (not a "
                "status the card library documents)"},
        // After the time-out the stop is refused: the check cannot vouch that it is disarmed.
        Failing{"RefusedStopAfterTheTimeOut",
                R"({"cards": [{"faults": [{"op": "WDG_Stop", "status": 16}]}]})",
                nullptr,
                nullptr,
                {},
                "the watchdog may still be armed after the time-out: WDG_Stop refused: Error 16 "
                "from WDGStop. (not a status the card library documents)",
                {0},
                true,
                "the watchdog may still be armed after the time-out: WDG_Stop refused: Error 16 "
                "from WDGStop. (not a status the card library documents)"}),
    [](const testing::TestParamInfo<Failing> &named) { return std::string(named.param.name); });

TEST_F(TimingCheckTest, StopMidCheckDisarmsTheWatchdogAndEndsNothingMore) {
    TimingCheck check(false);
    runCheck(check, R"({"cards": [{}]})", 0, {}, 2500);
    ASSERT_EQ(finished, 0);
    EXPECT_EQ(tervex_sim::card(0)->watchdog, tervex_sim::WatchdogState::Running);

    tervex_sim::clearCalls();
    check.stop();
    EXPECT_EQ(cardsOf("WDG_Stop"), std::vector<int>{0});
    EXPECT_EQ(tervex_sim::card(0)->watchdog, tervex_sim::WatchdogState::Idle);
    auto *timer = check.findChild<QTimer *>(QStringLiteral("WDGTime"));
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    check.stop();
    EXPECT_EQ(cardsOf("WDG_Stop").size(), 1u);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(check.unsafeEnd(), QString());
}

// A stop mid-check that the card refuses or raises in leaves the watchdog counting: the check
// says so, for a run whose case it was stopped in.
TEST_F(TimingCheckTest, AStopMidCheckThatFailsSaysTheWatchdogMayStillBeArmed) {
    const struct {
        const char *fault;
        bool raises;
        const char *unsafe;
    } cases[] = {
        {R"({"op": "WDG_Stop", "status": 16})", false,
         "the watchdog may still be armed: WDG_Stop refused: Error 16 from WDGStop. (not a "
         "status the card library documents)"},
        {R"({"op": "WDG_Stop", "raise": "card gone"})", true,
         "the watchdog may still be armed: WDG_Stop raised a fault"},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.fault);
        TimingCheck check(false);
        runCheck(check, std::string(R"({"cards": [{"faults": [)") + each.fault + "]}]}", 0, {},
                 2500);
        ASSERT_EQ(finished, 0);
        if (each.raises) {
            EXPECT_THROW(check.stop(), std::exception);
        } else {
            check.stop();
        }
        EXPECT_EQ(check.unsafeEnd().toStdString(), each.unsafe);
        EXPECT_EQ(tervex_sim::card(0)->watchdog, tervex_sim::WatchdogState::Running);
        EXPECT_EQ(finished, 0);
        lastTickMs = 0;
        ticks = 0;
    }
}

// A card the library says resets the machine, or cannot say about: refused without
// --allow-reset, before anything reaches its watchdog.
const char *const kCannotTell =
    R"({"cards": [{"faults": [{"op": "TervexCard_TimeoutResets", "status": 1095}]}]})";

TEST_F(TimingCheckTest, AResettingCardIsSkippedWithoutAllowReset) {
    TimingCheck check(false);
    runCheck(check, kCannotTell);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(record.outcome, Outcome::Skip);
    EXPECT_EQ(record.reason.toStdString(),
              "the card's time-out resets this machine; give --allow-reset to run it");
    EXPECT_THAT(stepTexts().at(0), HasSubstr("TervexCard_TimeoutResets: Error 1095 from "
                                             "TervexCardTimeoutResets. (EOPNOTSUPP"));
    EXPECT_TRUE(recorded::callsOf("WDG_Start").empty());
    EXPECT_TRUE(recorded::callsOf("TERVEX_GenericVendorWrite").empty());
    EXPECT_TRUE(record.measurements.empty());
}

TEST_F(TimingCheckTest, AResettingCardIsRunWithAllowReset) {
    TimingCheck check(true);
    runCheck(check, kCannotTell);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(record.outcome, Outcome::Pass) << caseMessage(record).toStdString();
    EXPECT_EQ(cardsOf("WDG_Start"), std::vector<int>{0});
}

// With --allow-reset the run keeps its record from the last pet on: the card, the period and
// the window, the last pet's time, then heartbeats. A virtual card does not reset the machine,
// so the check sees the time-out and its heartbeats stop.
TEST_F(TimingCheckTest, AResetRunKeepsItsRecordFromTheLastPet) {
    useStateFolder();
    const QString path = resetRecordPath(0);
    EXPECT_EQ(path, stateFolder->path() + QStringLiteral("/wdg-check/reset-run-card0.jsonl"));
    TimingCheck check(true);
    startCheck(check, R"({"cards": [{"name": "Reset bench", "id": 7, "faults": [
        {"op": "TervexCard_TimeoutResets", "status": 1095}]}]})");
    runUntil(check, 4500);
    EXPECT_FALSE(QFile::exists(path));
    runUntil(check, 5000);
    ASSERT_TRUE(QFile::exists(path));
    const ResetRecordRead read = readResetRecord(path);
    ASSERT_EQ(read.error, QString());
    EXPECT_EQ(read.start.card.card, 0);
    EXPECT_EQ(read.start.card.name, QStringLiteral("Reset bench"));
    EXPECT_EQ(read.start.card.id, 7u);
    EXPECT_EQ(read.start.periodSeconds, 4.0);
    EXPECT_EQ(read.start.lowSeconds, 3.8);
    EXPECT_EQ(read.start.highSeconds, 5.0);
    EXPECT_FALSE(read.start.bootId.isEmpty());
    EXPECT_TRUE(read.start.lastPet.wall.isValid());
    EXPECT_THAT(stepTexts(),
                testing::Contains(HasSubstr("wdg-check --resume " + path.toStdString())));
    runUntil(check, 30000);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(record.outcome, Outcome::Pass) << caseMessage(record).toStdString();
    EXPECT_THAT(stepTexts(), testing::Contains("the time-out did not reset the machine"));
}

// A record that cannot be written would leave the reset without a verdict: the watchdog is
// stopped before its time-out instead.
TEST_F(TimingCheckTest, AResetRunWithoutItsRecordStopsTheWatchdog) {
    useStateFolder(true);
    TimingCheck check(true);
    runCheck(check, kCannotTell);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(record.outcome, Outcome::Fail);
    EXPECT_THAT(caseMessage(record).toStdString(),
                HasSubstr("the reset run's record could not be written ("));
    EXPECT_EQ(cardsOf("WDG_Stop"), std::vector<int>{0});
    EXPECT_EQ(tervex_sim::card(0)->watchdog, tervex_sim::WatchdogState::Idle);
    EXPECT_TRUE(recorded::callsOf("bark").empty());
}

// A Linux card's entry of a card file, its watchdog a path under the temporary folder that no
// test creates: the kind is all these cases read, and no device is ever reached through it.
std::string linuxCardEntry() {
    const QString watchdog = QDir::tempPath() + QStringLiteral("/wdg-no-device/watchdog9");
    return R"({"linux": {"watchdog": ")" + watchdog.toStdString() + R"("}})";
}

// Which cards are Linux cards, from the card file the library reads.
TEST_F(TimingCheckTest, LinuxCardsAreThoseTheCardFileNamesSo) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write((R"({"cards": [{"name": "Bench"}, )" + linuxCardEntry() + "]}").c_str());
    file.close();
    EXPECT_FALSE(isLinuxCard(1));
    qputenv("TERVEX_SIM_CONFIG", QFile::encodeName(file.fileName()));
    EXPECT_FALSE(isLinuxCard(0));
    EXPECT_TRUE(isLinuxCard(1));
    EXPECT_FALSE(isLinuxCard(2));
    EXPECT_FALSE(isLinuxCard(-1));
    qunsetenv("TERVEX_SIM_CONFIG");
}

// A card file that is a FIFO (read by the library already) is not read again: a read would wait
// for a writer. Here a writer offers the same cards for a moment; were the FIFO read, it would
// give them.
TEST_F(TimingCheckTest, ACardFileThatIsNoFileIsNotReadAgain) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray fifo = QFile::encodeName(folder.filePath(QStringLiteral("cards.fifo")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const std::string cards = R"({"cards": [{}, )" + linuxCardEntry() + "]}";
    std::thread writer([&fifo, &cards] {
        for (int attempt = 0; attempt < 30; ++attempt) {
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                EXPECT_EQ(::write(fd, cards.data(), cards.size()),
                          static_cast<ssize_t>(cards.size()));
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    qputenv("TERVEX_SIM_CONFIG", fifo);
    EXPECT_FALSE(isLinuxCard(1));
    qunsetenv("TERVEX_SIM_CONFIG");
    writer.join();
}

// A Linux card tells the time-out a second late: its window ends at period + 2 s, not + 1 s.
TEST_F(TimingCheckTest, ALinuxCardsTimeOutIsGivenItsGrace) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write((R"({"cards": [)" + linuxCardEntry() + "]}").c_str());
    file.close();
    for (const bool onLinux : {false, true}) {
        SCOPED_TRACE(onLinux ? "Linux" : "virtual");
        // The virtual card stands in for it: the file is read only for the card's kind.
        periodLeftAt(5500);
        if (onLinux) {
            qputenv("TERVEX_SIM_CONFIG", QFile::encodeName(file.fileName()));
        }
        TimingCheck check(false);
        record = {};
        finished = 0;
        lastTickMs = 0;
        ticks = 0;
        runCheck(check, "");
        qunsetenv("TERVEX_SIM_CONFIG");
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(record.outcome, onLinux ? Outcome::Pass : Outcome::Fail);
        const Measurement *measured = measurement(QStringLiteral("timeout_after_last_pet"));
        ASSERT_NE(measured, nullptr);
        EXPECT_DOUBLE_EQ(measured->value, 5.5);
        EXPECT_EQ(measured->high, onLinux ? 6.0 : 5.0);
    }
}

} // namespace
