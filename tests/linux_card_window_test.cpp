// The window on a Linux card whose devices umockdev emulates: what the kernel refuses reaches
// the person at the window as the statuses the program shows for every card, and nothing
// crashes or hangs.
#include <cerrno>
#include <string>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tervex.h"
#include "testbed/EmulatedDevices.h"
#include "tests/FormDriver.h"
#include "tests/FormFixture.h"

namespace {

using nlohmann::json;
using namespace linux_testbed;

class LinuxCardWindowTest : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against the
        // machine's real /sys.
        ASSERT_TRUE(emulationActive(testbed))
            << "run under umockdev-wrapper: /sys does not reach the testbed";
    }
    void TearDown() override {
        // The window goes first, while the testbed and the cards it shows still exist; then the
        // default cards are loaded again so that later tests do not inherit the Linux card.
        form.reset();
        tervex_sim::loadDefaultCards();
    }

    // The window on card 0, a Linux card made of `linuxCard`, and card 1, a virtual one.
    TMainForm &startOn(const json &linuxCard) {
        // The result is {"cards": [{"linux": ...}, {}]}. json::object() is spelled out because
        // empty braces would give null, not an empty object.
        return start(json{{"cards", {{{"linux", linuxCard}}, json::object()}}}.dump());
    }

    static json watchdogOnly() { return {{"watchdog", kWatchdogNode}}; }

    // Some buttons show the result as their own text; others, such as the temperature button, show
    // it in a label, which is then passed in.
    QString clickForText(QPushButton *button, QLabel *label = nullptr) {
        QTest::mouseClick(button, Qt::LeftButton);
        return label ? label->text() : button->text();
    }

    Testbed testbed;
};

TEST_F(LinuxCardWindowTest, MissingWatchdogIsListedWithItsStatus) {
    TMainForm &f = startOn(watchdogOnly());
    EXPECT_EQ(f.CardCombo->itemText(0), QStringLiteral("Error 1019 getting data: Card 0"));
    // Cut to the button's width; whole, with what it means, in its tooltip.
    EXPECT_EQ(clickForText(f.StatusButton), QStringLiteral("Error 1019 from WDGReadSta\u2026"));
    EXPECT_EQ(f.StatusButton->toolTip(),
              QStringLiteral("Error 1019 from WDGReadStatus.\nENODEV: No such device"));
    // The virtual card beside it is untouched.
    EXPECT_FALSE(f.CardCombo->itemText(1).startsWith(QStringLiteral("Error")))
        << f.CardCombo->itemText(1).toStdString();
}

TEST_F(LinuxCardWindowTest, PartsNotNamedAnswerNotSupported) {
    const EmulatedWatchdog driver(testbed);
    TMainForm &f = startOn(watchdogOnly());
    EXPECT_EQ(clickForText(f.TempButton, f.TempLabel),
              QStringLiteral("Error 1095 from WDGReadTemp."));
    // The button keeps its caption because reading the status succeeds even without sensors.
    EXPECT_EQ(clickForText(f.StatusButton), QStringLiteral("Read Status"));
}

TEST_F(LinuxCardWindowTest, WatchdogVanishingWhileListedGivesStatuses) {
    const EmulatedWatchdog driver(testbed);
    TMainForm &f = startOn(watchdogOnly());
    ASSERT_EQ(f.CardCombo->itemText(0), QStringLiteral("iTCO_wdt"));
    testbed.removeDevice(driver.sysfs);
    EXPECT_EQ(clickForText(f.StatusButton), QStringLiteral("Error 1019 from WDGReadSta\u2026"));
    EXPECT_EQ(f.StatusButton->toolTip(),
              QStringLiteral("Error 1019 from WDGReadStatus.\nENODEV: No such device"));
}

TEST_F(LinuxCardWindowTest, WatchdogTheUserMayNotOpenIsShownAsRefusedNotAsStarted) {
    addWatchdogDevice(testbed, {{"identity", "iTCO_wdt"}});
    testbed.addNode(kWatchdogNode);
    testbed.denyNode(kWatchdogNode);
    TMainForm &f = startOn(watchdogOnly());
    // The log's length before the click, so that only messages added by the click are compared.
    const qsizetype mark = f.CardData[0].Log.size();
    {
        const Unprivileged user;
        QTest::mouseClick(f.GoWDGButton, Qt::LeftButton);
    }
    const auto starts = callsOf("WDG_Start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["status"], TERVEX_KERNEL_ERROR(EACCES));
    EXPECT_EQ(messagesSince(f.CardData[0].Log, mark),
              QStringList{texts::callError(TERVEX_KERNEL_ERROR(EACCES), "WDGStart")});
    // A refused start must leave the petting timer off, or the window would go on petting a
    // watchdog that never ran.
    EXPECT_FALSE(f.WDGTime->isActive());
    EXPECT_TRUE(callsOf("WDG_Pet").empty());
}

} // namespace
