// The installed program on a Linux card whose watchdog and hwmon chip umockdev emulates in this
// process: the program runs under umockdev-wrapper, finds the devices the card file names, opens
// no watchdog until the timing test starts it, runs the test through to the time-out, and leaves
// no watchdog armed when it ends mid-test, whichever way it is asked to end.
#include <algorithm>
#include <csignal>
#include <fstream>
#include <ostream>
#include <vector>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testbed/EmulatedDevices.h"
#include "tests/fixtures/ControlTable.h"
#include "tests/fixtures/ProgramTrace.h"
#include "tests/fixtures/XvfbSession.h"

namespace {

using nlohmann::json;
using namespace linux_testbed;

const QString kCaption = *controlEntry(QStringLiteral("MainForm")).caption;

class InstalledProgramOnALinuxCard : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *tool : {"Xvfb", "xdotool", "umockdev-wrapper"}) {
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool << " is not installed; scripts/packages-test.txt lists its package";
        }
        ASSERT_EQ(xvfb.error().toStdString(), "");
        testbed.addDevice("hwmon", "hwmon0",
                          {{"name", "wdgboard"}, {"temp1_input", "43500"}, {"in1_input", "12050"}});
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    // Starts the installed program on card 0 (the emulated watchdog and hwmon chip) and a
    // virtual card 1, and waits for its start-up readback.
    void start() {
        const QString cards = dir.filePath(QStringLiteral("cards.json"));
        std::ofstream(cards.toStdString()) << json{
            {"cards",
             {{{"linux",
                {{"watchdog", kWatchdogNode},
                 {"hwmon", {{"chip", "wdgboard"}, {"temperature", "temp1"}}}}}},
              json::object()}}}.dump();
        QProcessEnvironment environment =
            xvfb.environment(QProcessEnvironment::systemEnvironment());
        environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("UMOCKDEV_DIR"), QString::fromStdString(testbed.root()));
        environment.insert(QStringLiteral("TERVEX_SIM_CONFIG"), cards);
        environment.insert(QStringLiteral("TERVEX_SIM_TRACE"), tracePath());
        // The preload library comes before the sanitizer runtime in the sanitizer build.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           QStringLiteral("verify_asan_link_order=0:detect_leaks=0"));
        program.setProcessEnvironment(environment);
        // umockdev-wrapper execs the program: the process is the program itself.
        program.start(QStringLiteral("umockdev-wrapper"), {QStringLiteral(WDG_INSTALLED_PROGRAM)});
        ASSERT_TRUE(program.waitForStarted(5000)) << program.errorString().toStdString();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return linesOf(trace(), "DO_ReadbackAll").size() >= 2; }, 10000))
            << program.readAllStandardError().toStdString();
        window = xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                          QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                          QStringLiteral("^") + kCaption})
                     .section(QLatin1Char('\n'), 0, 0);
        ASSERT_FALSE(window.isEmpty()) << "no window " << kCaption.toStdString();
    }

    // Clicks Test Watchdog Timing where a user clicks it.
    void clickGo() {
        const QPoint goAt = clickPoint(QStringLiteral("GoWDGButton"));
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                 QString::number(goAt.x()), QString::number(goAt.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
    }

    // Runs xdotool on the session's display; a failure fails the test.
    QString xdotool(const QStringList &arguments) const {
        return run(QStringLiteral("xdotool"), arguments);
    }

    QString run(const QString &tool, const QStringList &arguments) const {
        QProcess client;
        client.setProcessEnvironment(xvfb.environment(QProcessEnvironment::systemEnvironment()));
        client.start(tool, arguments);
        const bool finished = client.waitForFinished(10000);
        EXPECT_TRUE(finished && client.exitStatus() == QProcess::NormalExit &&
                    client.exitCode() == 0)
            << tool.toStdString() << ' ' << arguments.join(QLatin1Char(' ')).toStdString()
            << " failed: " << client.readAllStandardError().toStdString();
        return QString::fromLocal8Bit(client.readAllStandardOutput()).trimmed();
    }

    QString tracePath() const { return dir.filePath(QStringLiteral("trace.jsonl")); }
    std::vector<json> trace() const { return readTrace(tracePath()); }

    XvfbSession xvfb;
    Testbed testbed;
    EmulatedWatchdog driver{testbed, {{"identity", "iTCO_wdt"}, {"fw_version", "2"}}};
    QTemporaryDir dir;
    QProcess program;
    QString window;
};

TEST_F(InstalledProgramOnALinuxCard, TimingTestRunsOnTheEmulatedWatchdogToTheTimeOut) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::vector<json> startUp = trace();
    EXPECT_EQ(linesOf(startUp, "QueryCardName").at(0)["name"], "iTCO_wdt");
    EXPECT_EQ(linesOf(startUp, "QueryCardID").at(0)["id"], 2);
    EXPECT_TRUE(testbed.nodeEvents().empty()) << "start-up opened the watchdog";
    clickGo();

    // Five pets a second apart, then the card's own count runs out 4 s after the last one.
    const auto timedOut = [&] {
        const auto lines = trace();
        const auto reads = linesOf(lines, "WDG_ReadStatus");
        return !linesOf(lines, "WDG_Pet").empty() && !reads.empty() &&
               (reads.back()["cell"].get<unsigned>() & 1u) == 0;
    };
    ASSERT_TRUE(QTest::qWaitFor(timedOut, 15000)) << program.readAllStandardError().toStdString();
    QTest::qWait(300); // the time-out ends the test: no read follows

    const std::vector<json> lines = trace();
    const auto pets = linesOf(lines, "WDG_Pet");
    ASSERT_EQ(pets.size(), 5u);
    for (const json &pet : pets) {
        EXPECT_EQ(pet["card"], 0);
        EXPECT_EQ(pet["status"], 0);
    }
    const auto reads = linesOf(lines, "WDG_ReadStatus");
    EXPECT_EQ(reads.back()["cell"].get<unsigned>() & 1u, 0u);
    EXPECT_EQ(reads.back()["cell"].get<unsigned>() & 2u, 2u) << "43.5 °C is a good temperature";
    // The period, and the card's second of grace for the driver's own clock.
    EXPECT_NEAR(reads.back()["t"].get<double>() - pets.back()["t"].get<double>(), 5.0, 0.15);
    // The read that saw the time-out (the machine still runs) stopped and let go of the
    // watchdog, while the program runs on.
    EXPECT_EQ(driver.calls(),
              (std::vector<std::string>{"SETOPTIONS ENABLECARD", "SETTIMEOUT 4", "KEEPALIVE",
                                        "KEEPALIVE", "KEEPALIVE", "KEEPALIVE", "KEEPALIVE",
                                        "KEEPALIVE", "SETOPTIONS DISABLECARD", "write \\x00"}));
    ASSERT_TRUE(driver.waitForRelease());
    EXPECT_FALSE(driver.active());
    EXPECT_EQ(testbed.nodeEvents(),
              (std::vector<std::string>{"open watchdog0", "close watchdog0"}));

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(5000));
}

// How the program is asked to end while a test pets card 0: a signal, or 0 for the window
// manager's close request.
struct Ending {
    const char *name;
    int signal;
};

void PrintTo(const Ending &ending, std::ostream *out) {
    *out << ending.name;
}

class ProgramEndingMidTest : public InstalledProgramOnALinuxCard,
                             public ::testing::WithParamInterface<Ending> {};

TEST_P(ProgramEndingMidTest, DisarmsTheWatchdogBeforeItExits) {
    ASSERT_NO_FATAL_FAILURE(start());
    clickGo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return linesOf(trace(), "WDG_Pet").size() >= 2; }, 10000))
        << program.readAllStandardError().toStdString();
    ASSERT_TRUE(driver.active());

    if (GetParam().signal == 0) {
        run(QStringLiteral(WDG_WM_CLOSE), {window});
    } else {
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), GetParam().signal), 0);
    }
    ASSERT_TRUE(program.waitForFinished(5000)) << "still running";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    // The program's own stop, before the kernel's release of the device.
    const auto stops = linesOf(trace(), "WDG_Stop");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0]["card"], 0);
    EXPECT_EQ(stops[0]["status"], 0);
    ASSERT_TRUE(driver.waitForRelease());
    EXPECT_FALSE(driver.active()) << "the watchdog is left counting";
    EXPECT_EQ(driver.kernelLog(), std::vector<std::string>{});
    // Left set, the flag would let the kernel stop the watchdog when its next opener dies.
    EXPECT_FALSE(driver.allowRelease()) << "the magic-close flag is left set";
    const std::vector<std::string> calls = driver.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SETOPTIONS DISABLECARD"), calls.end());
}

INSTANTIATE_TEST_SUITE_P(Endings, ProgramEndingMidTest,
                         ::testing::Values(Ending{"WindowClose", 0}, Ending{"SIGTERM", SIGTERM},
                                           Ending{"SIGINT", SIGINT}, Ending{"SIGHUP", SIGHUP},
                                           Ending{"SIGQUIT", SIGQUIT}),
                         [](const auto &param) { return std::string(param.param.name); });

// SIGKILL leaves no chance to stop: the kernel's release finds the watchdog counting, without
// the magic close. What these tests see of a watchdog left armed.
TEST_F(InstalledProgramOnALinuxCard, SigkillLeavesTheWatchdogArmed) {
    ASSERT_NO_FATAL_FAILURE(start());
    clickGo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return linesOf(trace(), "WDG_Pet").size() >= 2; }, 10000));
    program.kill();
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(linesOf(trace(), "WDG_Stop").empty());
    ASSERT_TRUE(driver.waitForRelease());
    EXPECT_TRUE(driver.active());
    EXPECT_EQ(driver.kernelLog(), std::vector<std::string>{"watchdog did not stop!"});
}

} // namespace
