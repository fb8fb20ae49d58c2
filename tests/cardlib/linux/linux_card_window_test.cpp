// The window on a Linux card whose devices umockdev emulates: what the kernel refuses reaches
// the person at the window as the statuses the program shows for every card, and nothing
// crashes or hangs.
#include <cerrno>
#include <string>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tervex.h"
#include "tervex_extras.h"
#include "testbed/EmulatedDevices.h"
#include "tests/fixtures/FormDriver.h"
#include "tests/fixtures/FormFixture.h"
#include "tests/fixtures/LockHolder.h"

namespace {

using nlohmann::json;
using namespace linux_testbed;

class LinuxCardWindowTest : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        ASSERT_TRUE(emulationActive(testbed))
            << "run under umockdev-wrapper: /sys does not reach the testbed";
    }
    void TearDown() override {
        form.reset();
        tervex_sim::loadDefaultCards();
    }

    // The window on card 0, a Linux card made of `linuxCard`, and card 1, a virtual one.
    TMainForm &startOn(const json &linuxCard) {
        return start(json{{"cards", {{{"linux", linuxCard}}, json::object()}}}.dump());
    }

    static json watchdogOnly() { return {{"watchdog", kWatchdogNode}}; }

    QString clickForText(QPushButton *button, QLabel *label = nullptr) {
        QTest::mouseClick(button, Qt::LeftButton);
        return label ? label->text() : button->text();
    }

    Testbed testbed;
};

TEST_F(LinuxCardWindowTest, MissingWatchdogIsListedWithItsStatus) {
    startOn(watchdogOnly());
    EXPECT_EQ(ui.CardCombo->itemText(0), QStringLiteral("Error 1019 getting data: Card 0"));
    // Cut to the button's width; whole, with what it means, in its tooltip.
    EXPECT_EQ(clickForText(ui.StatusButton), QStringLiteral("Error 1019 from WDGReadSta\u2026"));
    EXPECT_EQ(ui.StatusButton->toolTip(),
              QStringLiteral("Error 1019 from WDGReadStatus.\nENODEV: No such device"));
    // The virtual card beside it is untouched.
    EXPECT_FALSE(ui.CardCombo->itemText(1).startsWith(QStringLiteral("Error")))
        << ui.CardCombo->itemText(1).toStdString();
}

TEST_F(LinuxCardWindowTest, PartsNotNamedAnswerNotSupported) {
    const EmulatedWatchdog driver(testbed);
    startOn(watchdogOnly());
    EXPECT_EQ(clickForText(ui.TempButton, ui.TempLabel),
              QStringLiteral("Error 1095 from WDGReadTemp."));
    EXPECT_EQ(clickForText(ui.StatusButton), QStringLiteral("Read Status"));
}

// A chip that has only one of the six readings: the others are not readings, so they show as
// not available, never as "nan mV".
TEST_F(LinuxCardWindowTest, ReadingsTheChipLacksAreShownAsNotAvailable) {
    const EmulatedWatchdog driver(testbed);
    testbed.addDevice("hwmon", "hwmon1", {{"name", "wdgboard"}, {"in1_input", "12100"}});
    startOn({{"watchdog", kWatchdogNode},
             {"hwmon",
              {{"chip", "wdgboard"},
               {"analog", {nullptr, nullptr, "in1", nullptr, nullptr, nullptr}}}}});
    clickBox(ui.ADCCheck);
    deliverTick(ui.PollTime);
    const QStringList shown = {ui.InternalTempLabel->text(), ui.RHLabel->text(),
                               ui.ADCLabel0->text(),         ui.ADCLabel1->text(),
                               ui.ADCLabel2->text(),         ui.ADCLabel3->text()};
    EXPECT_EQ(shown, (QStringList{"Internal Temp: not available", "Humidity: not available",
                                  "12V Power: 12100.0 mV", "3.3V Power: not available",
                                  "External Temp: not available", "Light Sensor: not available"}));
}

TEST_F(LinuxCardWindowTest, WatchdogVanishingWhileListedGivesStatuses) {
    const EmulatedWatchdog driver(testbed);
    startOn(watchdogOnly());
    ASSERT_EQ(ui.CardCombo->itemText(0), QStringLiteral("iTCO_wdt"));
    testbed.removeDevice(driver.sysfs);
    EXPECT_EQ(clickForText(ui.StatusButton), QStringLiteral("Error 1019 from WDGReadSta\u2026"));
    EXPECT_EQ(ui.StatusButton->toolTip(),
              QStringLiteral("Error 1019 from WDGReadStatus.\nENODEV: No such device"));
}

TEST_F(LinuxCardWindowTest, WatchdogTheUserMayNotOpenIsShownAsRefusedNotAsStarted) {
    addWatchdogDevice(testbed, {{"identity", "iTCO_wdt"}});
    testbed.addNode(kWatchdogNode);
    testbed.denyNode(kWatchdogNode);
    TMainForm &f = startOn(watchdogOnly());
    const qsizetype mark = cardLog(f, 0).size();
    {
        const Unprivileged user;
        QTest::mouseClick(ui.GoWDGButton, Qt::LeftButton);
    }
    const auto starts = callsOf("WDG_Start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["status"], TERVEX_KERNEL_ERROR(EACCES));
    EXPECT_EQ(messagesSince(cardLog(f, 0), mark),
              QStringList{texts::callError(TERVEX_KERNEL_ERROR(EACCES), "WDGStart")});
    EXPECT_FALSE(ui.WDGTime->isActive());
    EXPECT_TRUE(callsOf("WDG_Pet").empty());
}

// A time-out that did not reset the machine (softdog's soft_noboot): the read that shows it
// lets go of the watchdog, so the card is left as found and Cancel's answer is the truth.
TEST_F(LinuxCardWindowTest, AfterTheTimeOutTheWatchdogIsStoppedAndCancelSaysNothingRuns) {
    EmulatedWatchdog driver(testbed, {{"identity", "Software Watchdog"}});
    TMainForm &f = startOn(watchdogOnly());
    QTest::mouseClick(ui.GoWDGButton, Qt::LeftButton);
    ASSERT_TRUE(ui.WDGTime->isActive());
    // Five pets a second apart, the switch to the wait, then the 4 s period runs out.
    for (int tick = 1; tick <= 6; ++tick) {
        tervex_sim::setTime(tick);
        deliverTick(ui.WDGTime);
    }
    ASSERT_EQ(callsOf("WDG_Pet").size(), 5u);
    for (double now = 6.1; ui.WDGTime->isActive() && now < 12.0; now += 0.1) {
        EXPECT_TRUE(driver.active()) << "let go before the time-out, at " << now;
        tervex_sim::setTime(now);
        deliverTick(ui.WDGTime);
    }
    ASSERT_FALSE(ui.WDGTime->isActive());
    EXPECT_TRUE(messagesSince(cardLog(f, 0), 0).back().startsWith(texts::kTimedOut));
    ASSERT_TRUE(driver.waitForRelease());
    EXPECT_FALSE(driver.active());
    EXPECT_FALSE(driver.allowRelease());
    EXPECT_THAT(testbed.nodeEvents(), ::testing::ElementsAre("open watchdog0", "close watchdog0"));

    const qsizetype mark = cardLog(f, 0).size();
    QTest::mouseClick(ui.CancelWDGButton, Qt::LeftButton);
    EXPECT_EQ(messagesSince(cardLog(f, 0), mark), QStringList{texts::kNotRunning});
    EXPECT_FALSE(driver.active());
    EXPECT_TRUE(callsOf("WDG_Stop").empty());
}

} // namespace

namespace {

// Card 0, which another process holds, is listed with its holder and nothing of it is driven
// until it is free; selected again after the holder's death, it is the card it always was.
TEST_F(LinuxCardWindowTest, ACardAnotherProcessHoldsIsShownBusyAndDrivesNothing) {
    EmulatedWatchdog driver(testbed);
    const std::string scenario =
        json{{"cards", {{{"linux", watchdogOnly()}}, json::object()}}}.dump();
    // Another process on the same card file, holding card 0's lock until it is killed.
    ASSERT_EQ(tervex_sim::loadScenario(scenario), "");
    LockHolder holder([] { return TervexCard_Lock(0, nullptr, nullptr) == TERVEX_OK; });
    TMainForm &f = start(scenario);

    EXPECT_EQ(ui.CardCombo->itemText(0),
              QStringLiteral("Card 0 is in use by %1 (pid %2)")
                  .arg(QString::fromLocal8Bit(program_invocation_short_name))
                  .arg(holder.pid()));
    EXPECT_EQ(f.selectedCard(), 0);
    EXPECT_FALSE(ui.ControlPanel->isEnabled());
    EXPECT_FALSE(ui.PollTime->isActive());
    EXPECT_EQ(cardLog(f, 0), QString());
    QTest::qWait(3 * 100);
    for (const auto &line : recorded::calls()) {
        if (line.value("card", -1) == 0) {
            EXPECT_THAT(line["op"].get<std::string>(),
                        testing::AnyOf("TervexCard_Lock", "QueryCardID", "QueryCardName"))
                << line.dump();
        }
    }
    EXPECT_THAT(driver.calls(), testing::IsEmpty());

    // The virtual card beside it is driven as ever.
    selectCard(f, 1);
    EXPECT_TRUE(ui.ControlPanel->isEnabled());
    EXPECT_TRUE(ui.PollTime->isActive());
    EXPECT_FALSE(callsOf("DO_ReadbackAll").empty());

    holder.kill();
    selectCard(f, 0);
    EXPECT_EQ(ui.CardCombo->itemText(0), QStringLiteral("iTCO_wdt"));
    // Introduced now, and driven: the readback has reached it (a card without outputs).
    EXPECT_EQ(cardLog(f, 0),
              texts::kIntro + QStringLiteral("Error 1095 from DOReadbackAll.\r\n\r\n"));
    EXPECT_TRUE(ui.ControlPanel->isEnabled());
    EXPECT_TRUE(ui.PollTime->isActive());
    QTest::mouseClick(ui.GoWDGButton, Qt::LeftButton);
    EXPECT_THAT(driver.calls(), testing::Contains("SETOPTIONS ENABLECARD"));
}

} // namespace
