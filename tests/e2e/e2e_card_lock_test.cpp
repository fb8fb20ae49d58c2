// A station that shares its cards: the installed wdg-check and wdg-sample, each under
// umockdev-wrapper on one emulated watchdog, never drive it at once. A run refused the card ends
// "could not test" naming the holder, --wait-lock runs it once the holder is done, a holder
// killed with SIGKILL leaves no lock behind, and a virtual card is never locked.
#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testbed/EmulatedDevices.h"
#include "tests/fixtures/ProgramTrace.h"

namespace {

using nlohmann::json;
using namespace linux_testbed;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kCouldNotTest = 3;

// One program run under umockdev-wrapper on the test's emulated devices, with a trace of its
// own.
struct ProgramRun {
    QProcess process;
    QString trace;
    qint64 pid = 0;

    std::vector<json> lines() const { return readTrace(trace); }
    // The run holds card 0's lock: its trace says it took it.
    bool holdsCard0() const {
        return std::ranges::any_of(linesOf(lines(), "TervexCard_Lock"), [](const json &line) {
            return line["card"] == 0 && line["status"] == 0;
        });
    }
    QString holderName(const char *program) const {
        return QStringLiteral("%1 (pid %2)").arg(QLatin1String(program)).arg(pid);
    }
    // Waits for the end; the exit status, or -1 for a run that did not end by itself.
    int finish(int timeoutMs = 30000) {
        if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return process.exitCode();
    }
    std::string errors() { return process.readAllStandardError().toStdString(); }
};

class StationSharingItsCards : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("umockdev-wrapper")).isEmpty())
            << "umockdev-wrapper is not installed; scripts/packages-test.txt lists its package";
        ASSERT_TRUE(dir.isValid());
        // Card 0 the emulated watchdog (whose time-out the card file says does not reset the
        // machine), card 1 a virtual card.
        cards = dir.filePath(QStringLiteral("cards.json"));
        std::ofstream(cards.toStdString()) << json{
            {"cards",
             {{{"linux", {{"watchdog", kWatchdogNode}, {"timeout_resets", false}}}},
              json::object()}}}.dump();
        ASSERT_TRUE(QDir().mkpath(locks()));
    }

    void TearDown() override {
        for (auto &run : runs) {
            if (run->process.state() != QProcess::NotRunning) {
                run->process.kill();
                run->process.waitForFinished(5000);
            }
        }
    }

    QString locks() const {
        return lockFolder.isEmpty() ? dir.filePath(QStringLiteral("locks")) : lockFolder;
    }

    ProgramRun &start(const QString &program, const QStringList &arguments) {
        runs.push_back(std::make_unique<ProgramRun>());
        ProgramRun &run = *runs.back();
        run.trace = dir.filePath(QStringLiteral("trace%1.jsonl").arg(runs.size()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("UMOCKDEV_DIR"), QString::fromStdString(testbed.root()));
        environment.insert(QStringLiteral("TERVEX_SIM_CONFIG"), cards);
        environment.insert(QStringLiteral("TERVEX_SIM_TRACE"), run.trace);
        environment.insert(QStringLiteral("TERVEX_LOCK_DIR"), locks());
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           QStringLiteral("verify_asan_link_order=0:detect_leaks=0"));
        run.process.setProcessEnvironment(environment);
        // umockdev-wrapper execs the program: the process is the program itself.
        run.process.start(QStringLiteral("umockdev-wrapper"), QStringList{program} + arguments);
        EXPECT_TRUE(run.process.waitForStarted(5000)) << run.process.errorString().toStdString();
        run.pid = run.process.processId();
        return run;
    }
    ProgramRun &check(const QStringList &arguments) {
        return start(QStringLiteral(WDG_INSTALLED_CHECK), arguments);
    }
    ProgramRun &window() { return start(QStringLiteral(WDG_INSTALLED_PROGRAM), {}); }

    static bool waitUntilHolding(const ProgramRun &run) {
        return QTest::qWaitFor([&] { return run.holdsCard0(); }, 10000);
    }

    // Each arming of the emulated watchdog is followed by its disarming before the next: no
    // two runs ever had it armed at once.
    void expectOneRunAtATime(int runsArmed) {
        int armed = 0;
        int arms = 0;
        for (const std::string &call : driver.calls()) {
            if (call == "SETOPTIONS ENABLECARD") {
                EXPECT_EQ(armed, 0) << "armed by a second run while armed";
                ++armed;
                ++arms;
            } else if (call == "SETOPTIONS DISABLECARD") {
                armed = 0;
            }
        }
        EXPECT_EQ(arms, runsArmed);
    }

    Testbed testbed;
    EmulatedWatchdog driver{testbed, {{"identity", "iTCO_wdt"}, {"fw_version", "2"}}};
    QTemporaryDir dir;
    QString cards;
    QString lockFolder; // the lock folder the programs are given, when not the test's own
    std::vector<std::unique_ptr<ProgramRun>> runs;
};

const QStringList kTiming = {QStringLiteral("--card"), QStringLiteral("0"),
                             QStringLiteral("--only"), QStringLiteral("timing")};
const QStringList kIdentity = {QStringLiteral("--card"), QStringLiteral("0"),
                               QStringLiteral("--only"), QStringLiteral("identity")};

// Two runs started together: one gets the card and runs, the other is refused at once, names
// the first and drives nothing.
TEST_F(StationSharingItsCards, OfTwoRunsStartedTogetherOneRunsAndTheOtherNamesIt) {
    ProgramRun &first = check(kTiming);
    ProgramRun &second = check(kTiming);
    const int firstStatus = first.finish();
    const int secondStatus = second.finish();
    ASSERT_TRUE((firstStatus == kCouldNotTest) != (secondStatus == kCouldNotTest))
        << "statuses " << firstStatus << " and " << secondStatus;
    ProgramRun &refused = firstStatus == kCouldNotTest ? first : second;
    ProgramRun &ran = firstStatus == kCouldNotTest ? second : first;
    EXPECT_EQ(firstStatus == kCouldNotTest ? secondStatus : firstStatus, 0) << ran.errors();
    EXPECT_THAT(refused.errors(), HasSubstr("wdg-check: card 0 is in use by " +
                                            ran.holderName("wdg-check").toStdString() + "\n"));
    for (const json &line : refused.lines()) {
        EXPECT_THAT(line.value("op", ""), Not(::testing::StartsWith("WDG_"))) << line.dump();
    }
    expectOneRunAtATime(1);
}

// A run that waits gets the card once the holder is done and runs all of it; one that does
// not wait is refused meanwhile.
TEST_F(StationSharingItsCards, WaitLockRunsAfterTheHolderAndWithoutItTheRunIsRefused) {
    ProgramRun &holder = check(kTiming);
    ASSERT_TRUE(waitUntilHolding(holder)) << holder.errors();
    ProgramRun &waiting =
        check(kTiming + QStringList{QStringLiteral("--wait-lock"), QStringLiteral("30")});
    ProgramRun &refused = check(kIdentity);
    EXPECT_EQ(refused.finish(), kCouldNotTest);
    EXPECT_THAT(refused.errors(),
                HasSubstr("card 0 is in use by " + holder.holderName("wdg-check").toStdString()));
    // The holder ends early, safely, as a SIGTERM ends it; the waiting run goes on from there.
    holder.process.terminate();
    EXPECT_EQ(holder.finish(), 128 + SIGTERM) << holder.errors();
    EXPECT_EQ(waiting.finish(), 0) << waiting.errors();
    const auto locks = linesOf(waiting.lines(), "TervexCard_Lock");
    ASSERT_GE(locks.size(), 2u) << "the waiting run found the card free at once";
    EXPECT_EQ(locks.front()["status"], 1016);
    EXPECT_EQ(locks.back()["status"], 0);
    expectOneRunAtATime(2);
}

TEST_F(StationSharingItsCards, AWaitThatRunsOutIsCouldNotTest) {
    ProgramRun &holder = window();
    ASSERT_TRUE(waitUntilHolding(holder)) << holder.errors();
    ProgramRun &waiting =
        check(kIdentity + QStringList{QStringLiteral("--wait-lock"), QStringLiteral("0.5")});
    EXPECT_EQ(waiting.finish(), kCouldNotTest);
    EXPECT_THAT(waiting.errors(),
                HasSubstr("card 0 is in use by " + holder.holderName("wdg-sample").toStdString() +
                          " (waited 0.5 s)"));
}

// The window holds its cards while it runs; killed, it leaves no lock behind. Its virtual card
// was never locked.
TEST_F(StationSharingItsCards, TheWindowHoldsItsCardsUntilItsDeathBySigkill) {
    ProgramRun &holder = window();
    ASSERT_TRUE(waitUntilHolding(holder)) << holder.errors();

    ProgramRun &refused = check(kIdentity);
    EXPECT_EQ(refused.finish(), kCouldNotTest);
    EXPECT_THAT(refused.errors(),
                HasSubstr("card 0 is in use by " + holder.holderName("wdg-sample").toStdString()));
    ProgramRun &virtualCard = check({QStringLiteral("--card"), QStringLiteral("1"),
                                     QStringLiteral("--only"), QStringLiteral("identity")});
    EXPECT_EQ(virtualCard.finish(), 0) << virtualCard.errors();

    ::kill(static_cast<pid_t>(holder.process.processId()), SIGKILL);
    ASSERT_TRUE(holder.process.waitForFinished(5000));
    ProgramRun &after = check(kIdentity);
    EXPECT_EQ(after.finish(), 0) << after.errors();
}

// The window started while a run holds the card lists it busy and drives nothing of it.
TEST_F(StationSharingItsCards, TheWindowLeavesACardARunHoldsAlone) {
    ProgramRun &run = check(kTiming);
    ASSERT_TRUE(waitUntilHolding(run)) << run.errors();
    ProgramRun &shown = window();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !linesOf(shown.lines(), "TervexCard_Lock").empty(); }, 10000));
    QTest::qWait(500); // polling would have read the card back several times by now
    const json lock = linesOf(shown.lines(), "TervexCard_Lock").front();
    EXPECT_EQ(lock["status"], 1016);
    EXPECT_EQ(lock["holder"], run.holderName("wdg-check").toStdString());
    for (const json &line : shown.lines()) {
        if (line.value("card", -1) == 0) {
            EXPECT_THAT(line.value("op", ""), ::testing::AnyOf("TervexCard_Lock")) << line.dump();
        }
    }
    run.process.terminate();
    EXPECT_EQ(run.finish(), 128 + SIGTERM) << run.errors();
    expectOneRunAtATime(1);
}

// A lock that cannot be taken at all is no lock: the run drives nothing and says why.
TEST_F(StationSharingItsCards, ALockFolderThatCannotBeUsedIsCouldNotTestWithTheReason) {
    const QString notAFolder = dir.filePath(QStringLiteral("file"));
    std::ofstream(notAFolder.toStdString()) << "not a folder";
    lockFolder = notAFolder + QStringLiteral("/locks");
    ProgramRun &run = check(kIdentity);
    EXPECT_EQ(run.finish(), kCouldNotTest);
    EXPECT_THAT(run.errors(),
                HasSubstr("wdg-check: card 0 cannot be locked: Error 1020: ENOTDIR: Not a "
                          "directory\n"));
    EXPECT_THAT(linesOf(run.lines(), "QueryCardName"), ::testing::IsEmpty());
}

} // namespace
