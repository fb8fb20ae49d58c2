// The installed wdg-check on a Linux card whose watchdog, hwmon chip, PWM chip and speaker
// umockdev emulates in this process: the command runs under umockdev-wrapper, its I/O checks read
// and drive the emulated devices, its JSON report holds what they measured, and the devices show
// PWM disabled and the speaker silent after the run, passed or failed. GPIO lines are tested in
// process (LinuxCardChecks_test): a line request's file cannot be handed to another process here,
// so this card has none and its outputs check is skipped.
#include <ostream>
#include <string>
#include <vector>

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "testbed/EmulatedDevices.h"
#include "tests/fixtures/BoardMonitor.h"
#include "tests/fixtures/ProgramRun.h"

namespace {

using namespace linux_testbed;
using nlohmann::json;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr unsigned kPwmChannels = 5;

class InstalledCheckOnALinuxCard : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("umockdev-wrapper")).isEmpty())
            << "umockdev-wrapper is not installed; scripts/packages-test.txt lists its package";
        ASSERT_TRUE(folder.isValid());
        hwmon = testbed.addDevice("hwmon", "hwmon1", kBoardMonitor);
        // The kernel makes a channel's directory as its export returns; only this process's
        // writes reach the emulated export, so the channels are there from the start.
        for (unsigned channel = 0; channel < kPwmChannels; ++channel) {
            pwm.exported(channel, 0, 0);
        }
    }

    // wdg-check on the Linux card, card 0 of a card file with a virtual card 1, with the
    // arguments given and a JSON report.
    Finished run(const QStringList &arguments) {
        const json cards = {{"cards",
                             {{{"linux",
                                {{"watchdog", kWatchdogNode},
                                 {"hwmon", boardMonitorEntry()},
                                 {"pwm", {{"chip", pwm.path}, {"channels", {0, 1, 2, 3, 4}}}},
                                 {"speaker", kSpeakerNode}}}},
                              json::object()}}};
        const QString cardFile = folder.filePath(QStringLiteral("cards.json"));
        QFile file(cardFile);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(cards.dump()));
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"LD_LIBRARY_PATH", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                 "TERVEX_SIM_CONFIG", "TERVEX_SIM_TRACE"}) {
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert(QStringLiteral("TERVEX_SIM_CHANNEL"), QStringLiteral("off"));
        environment.insert(QStringLiteral("UMOCKDEV_DIR"), QString::fromStdString(testbed.root()));
        // The preload library comes before the sanitizer runtime in the sanitizer build.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           QStringLiteral("verify_asan_link_order=0:detect_leaks=0"));
        // umockdev-wrapper execs the command: the process is wdg-check itself.
        QStringList command{QStringLiteral(WDG_INSTALLED_CHECK),
                            QStringLiteral("--cards"),
                            cardFile,
                            QStringLiteral("--card"),
                            QStringLiteral("0"),
                            QStringLiteral("--only"),
                            QStringLiteral("status,temperature,analog,outputs,pwm,speaker"),
                            QStringLiteral("--json"),
                            reportPath()};
        command += arguments;
        return runProgram(QStringLiteral("umockdev-wrapper"), command, environment, 30000);
    }

    QString reportPath() const { return folder.filePath(QStringLiteral("run.json")); }

    // The report's case of `check`; an empty object when it has none.
    json reportCase(const std::string &check) const {
        QFile file(reportPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const json report = json::parse(file.readAll().toStdString(), nullptr, false);
        for (const json &each : report.value("cases", json::array())) {
            if (each.value("check", "") == check) {
                return each;
            }
        }
        ADD_FAILURE() << "no case " << check;
        return json::object();
    }

    // The value of measurement `name` in the report's case of `check`.
    double measured(const std::string &check, const std::string &name) const {
        for (const json &each : reportCase(check).value("measurements", json::array())) {
            if (each.value("name", "") == name) {
                return each.value("value", -1.0);
            }
        }
        ADD_FAILURE() << "no measurement " << name << " in " << check;
        return -1.0;
    }

    // What the devices show after the run: every PWM channel disabled, the speaker's last tone
    // silence.
    void expectLeftSafe() const {
        for (unsigned channel = 0; channel < kPwmChannels; ++channel) {
            EXPECT_EQ(testbed.fileContents(pwm.path + "/pwm" + std::to_string(channel) + "/enable"),
                      "0")
                << "pwm" << channel;
        }
        const auto tones = speaker.tones();
        ASSERT_FALSE(tones.empty());
        EXPECT_EQ(tones.back(), 0) << "the speaker still sounds";
    }

    QTemporaryDir folder;
    Testbed testbed;
    EmulatedWatchdog watchdog{testbed};
    EmulatedPwmChip pwm{testbed};
    EmulatedSpeaker speaker{testbed};
    std::string hwmon;
};

TEST_F(InstalledCheckOnALinuxCard, ASoundCardPassesWithItsReadingsInTheReport) {
    const Finished finished = run({});
    ASSERT_EQ(finished.status, 0) << finished.err;
    EXPECT_THAT(finished.out, HasSubstr("5 passed, 0 failed, 1 skipped\n"));
    for (const char *check : {"status", "temperature", "analog", "pwm", "speaker"}) {
        EXPECT_EQ(reportCase(check).value("outcome", ""), "pass") << check;
    }
    EXPECT_EQ(measured("status", "fan_good"), 1.0);
    EXPECT_EQ(measured("temperature", "card_temperature"), 41.5);
    EXPECT_EQ(measured("analog", "voltage_12v"), 12100.0);
    EXPECT_EQ(measured("analog", "humidity"), 40.25);
    EXPECT_EQ(measured("pwm", "channels_stopped"), 5.0);
    EXPECT_EQ(measured("speaker", "tones_silenced"), 3.0);
    const json outputs = reportCase("outputs");
    EXPECT_EQ(outputs.value("outcome", ""), "skip");
    EXPECT_THAT(outputs.value("reason", ""),
                HasSubstr("this card has no digital outputs: DO_ReadbackAll answers Error 1095"));
    // The devices saw the work: each channel at the period and duty asked, each tone.
    EXPECT_EQ(testbed.fileContents(pwm.path + "/pwm4/period"), "1000000");
    EXPECT_EQ(testbed.fileContents(pwm.path + "/pwm4/duty_cycle"), "501960");
    EXPECT_THAT(speaker.tones(), ElementsAre(32766, 0, 2000, 0, 100, 0));
    expectLeftSafe();
}

TEST_F(InstalledCheckOnALinuxCard, FailingReadingsAndWritesFailTheRunNamingWhy) {
    testbed.setAttribute(hwmon, "temp1_input", "85000");
    testbed.removeAttribute(hwmon, "in2_input");
    speaker.failWrites(EIO, 1, 5); // the last silence
    const Finished finished = run({});
    ASSERT_EQ(finished.status, 1) << finished.err;
    EXPECT_THAT(finished.out, HasSubstr("1 passed, 4 failed, 1 skipped\n"));
    EXPECT_THAT(reportCase("temperature").value("message", ""),
                HasSubstr("card_temperature 85.000 °C not within 0.000 °C .. 70.000 °C"));
    // A hot card is not a healthy one either.
    EXPECT_THAT(reportCase("status").value("message", ""),
                HasSubstr("temperature_good 0 not within 1 .. 1"));
    const json analog = reportCase("analog");
    EXPECT_THAT(analog.value("message", ""),
                HasSubstr("AI_ReadAll refused: Error 1019 from AIReadAll. (ENODEV"));
    EXPECT_EQ(analog.value("measurements", json::array()), json::array())
        << "no reading is made up";
    EXPECT_THAT(reportCase("speaker").value("message", ""),
                HasSubstr("Speaker_SetFreq refused tone 0: Error 1005 from SpeakerSetFreq. (EIO"));
    EXPECT_EQ(reportCase("pwm").value("outcome", ""), "pass");
    expectLeftSafe();
}

} // namespace
