// The installed program on a Linux card whose watchdog and hwmon chip umockdev emulates in this
// process: the program runs under umockdev-wrapper, finds the devices the card file names, opens
// no watchdog until the timing test starts it, and runs the test through to the time-out.
#include <fstream>
#include <vector>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testbed/EmulatedDevices.h"
#include "tests/ControlTable.h"
#include "tests/ProgramTrace.h"
#include "tests/XvfbSession.h"

namespace {

using nlohmann::json;
using namespace linux_testbed;

// Judges the program from outside by three records: the trace it writes, the calls the emulated
// driver received and the testbed's node events. The devices and the card file must exist before
// the process starts, since its environment tells it where they are. One xdotool click, aimed at
// the window by the caption read here, starts the timing test; from then on the trace is polled
// until the last status read shows the count has run out.
const QString Caption = *controlEntry(QStringLiteral("MainForm")).caption;

TEST(InstalledProgramOnALinuxCard, TimingTestRunsOnTheEmulatedWatchdogToTheTimeOut) {
    for (const char *tool : {"Xvfb", "xdotool", "umockdev-wrapper"}) {
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            << tool << " is not installed; scripts/packages-test.txt lists its package";
    }
    // Locals are destroyed in reverse order, so the display, the testbed and the directory outlive
    // the process declared after them, even when an ASSERT returns early.
    XvfbSession xvfb;
    ASSERT_EQ(xvfb.error().toStdString(), "");
    Testbed testbed;
    // The identity and the firmware version come back below as the card's name and its id 2.
    const EmulatedWatchdog driver(testbed, {{"identity", "iTCO_wdt"}, {"fw_version", "2"}});
    // hwmon files hold thousandths: 43500 is 43.5 °C.
    testbed.addDevice("hwmon", "hwmon0",
                      {{"name", "wdgboard"}, {"temp1_input", "43500"}, {"in1_input", "12050"}});

    QTemporaryDir dir;
    const QString cards = dir.filePath(QStringLiteral("cards.json"));
    const QString trace = dir.filePath(QStringLiteral("trace.jsonl"));
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the program reads it.
    std::ofstream(cards.toStdString()) << json{
        {"cards",
         {{{"linux",
            {{"watchdog", kWatchdogNode},
             {"hwmon", {{"chip", "wdgboard"}, {"temperature", "temp1"}}}}}},
          json::object()}}}.dump();

    QProcessEnvironment environment = xvfb.environment(QProcessEnvironment::systemEnvironment());
    // The installed program has to find its shared libraries without the caller's search path.
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("UMOCKDEV_DIR"), QString::fromStdString(testbed.root()));
    environment.insert(QStringLiteral("TERVEX_SIM_CONFIG"), cards);
    environment.insert(QStringLiteral("TERVEX_SIM_TRACE"), trace);
    // The preload library comes before the sanitizer runtime in the sanitizer build.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       QStringLiteral("verify_asan_link_order=0:detect_leaks=0"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral("umockdev-wrapper"), {QStringLiteral(WDG_INSTALLED_PROGRAM)});
    ASSERT_TRUE(program.waitForStarted(5000)) << program.errorString().toStdString();

    // Start-up accounts for one readback; a second shows that polling runs.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return linesOf(readTrace(trace), "DO_ReadbackAll").size() >= 2; }, 10000))
        << program.readAllStandardError().toStdString();
    const std::vector<json> startUp = readTrace(trace);
    EXPECT_EQ(linesOf(startUp, "QueryCardName").at(0)["name"], "iTCO_wdt");
    EXPECT_EQ(linesOf(startUp, "QueryCardID").at(0)["id"], 2);
    // Opening a Linux watchdog node starts its countdown, so an open this early could reset a real
    // machine.
    EXPECT_TRUE(testbed.nodeEvents().empty()) << "start-up opened the watchdog";

    const QPoint goAt = clickPoint(QStringLiteral("GoWDGButton"));
    QProcess click;
    click.setProcessEnvironment(xvfb.environment(QProcessEnvironment::systemEnvironment()));
    // --sync waits for a window whose name starts with the caption; %1 is the first one found, and
    // the mouse position is relative to it.
    click.start(QStringLiteral("xdotool"),
                QStringList{QStringLiteral("search"), QStringLiteral("--sync"),
                            QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                            QStringLiteral("^") + Caption, QStringLiteral("mousemove"),
                            QStringLiteral("--window"), QStringLiteral("%1")} +
                    QStringList{QString::number(goAt.x()), QString::number(goAt.y()),
                                QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(click.waitForFinished(10000) && click.exitCode() == 0)
        << click.readAllStandardError().toStdString();

    // Five pets a second apart, then the card's own count runs out 4 s after the last one.
    const auto timedOut = [&] {
        const auto lines = readTrace(trace);
        const auto reads = linesOf(lines, "WDG_ReadStatus");
        // A pet is required first, because bit 0 may also be clear in a read made before the test
        // began.
        return !linesOf(lines, "WDG_Pet").empty() && !reads.empty() &&
               (reads.back()["cell"].get<unsigned>() & 1u) == 0;
    };
    // The pets and the final count take about 9 s, which leaves some 6 s for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor(timedOut, 15000)) << program.readAllStandardError().toStdString();
    QTest::qWait(300); // the time-out ends the test: no read follows

    const std::vector<json> lines = readTrace(trace);
    const auto pets = linesOf(lines, "WDG_Pet");
    ASSERT_EQ(pets.size(), 5u);
    for (const json &pet : pets) {
        EXPECT_EQ(pet["card"], 0);
        EXPECT_EQ(pet["status"], 0);
    }
    const auto reads = linesOf(lines, "WDG_ReadStatus");
    EXPECT_EQ(reads.back()["cell"].get<unsigned>() & 1u, 0u);
    EXPECT_EQ(reads.back()["cell"].get<unsigned>() & 2u, 2u) << "43.5 °C is a good temperature";
    // A last pet at 6.0 needs the last read between 9.85 and 10.15, so a stray later read fails
    // here too.
    EXPECT_NEAR(reads.back()["t"].get<double>() - pets.back()["t"].get<double>(), 4.0, 0.15);
    // The whole sequence is compared: the driver gets six KEEPALIVEs for the five traced pets, and
    // one more or one fewer fails.
    EXPECT_EQ(driver.calls(), (std::vector<std::string>{"SETOPTIONS ENABLECARD", "SETTIMEOUT 4",
                                                        "KEEPALIVE", "KEEPALIVE", "KEEPALIVE",
                                                        "KEEPALIVE", "KEEPALIVE", "KEEPALIVE"}));
    // Pets and status reads share a single open; opening the node again would add an entry.
    EXPECT_EQ(testbed.nodeEvents(), std::vector<std::string>{"open watchdog0"});

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(5000));
}

} // namespace
