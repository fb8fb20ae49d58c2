// The controls of the watchdog area: names, kinds, captions, places and start states.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "FormDriver.h"
#include "FormFixture.h"

namespace {

struct Control {
    const char *name;
    const char *kind; // the Qt class it is or derives from
    const char *parent;
    const char *caption;
    QRect at;
};

const Control Controls[] = {
    {"WatchdogGroup", "QGroupBox", "ControlPanel", "Watchdog", {8, 0, 168, 208}},
    {"WDGEventButton", "QPushButton", "WatchdogGroup", "Handle Watchdog Event", {8, 16, 152, 24}},
    {"MostlySoftRestartRadio",
     "QRadioButton",
     "WatchdogGroup",
     "\"Mostly Soft\" Restart",
     {8, 40, 152, 16}},
    {"SoftRestartRadio", "QRadioButton", "WatchdogGroup", "\"Soft\" Restart", {8, 56, 152, 16}},
    {"NoRestartRadio", "QRadioButton", "WatchdogGroup", "Do Not Restart", {8, 72, 152, 16}},
    {"DisableWDGCheck", "QCheckBox", "WatchdogGroup", "Disable Watchdog Timer", {8, 88, 152, 16}},
    {"AbortButton", "QPushButton", "WatchdogGroup", "Abort IRQ Detect", {8, 112, 152, 25}},
    {"GoWDGButton", "QPushButton", "WatchdogGroup", "Test Watchdog Timing", {8, 144, 152, 25}},
    {"CancelWDGButton",
     "QPushButton",
     "WatchdogGroup",
     "Cancel Watchdog Timing",
     {8, 176, 152, 25}},
    {"Button1", "QPushButton", "MainForm", "Button1", {104, 186, 75, 25}},
    {"TempButton", "QPushButton", "ControlPanel", "Read Temp", {192, 160, 136, 25}},
    {"TempLabel", "QLabel", "ControlPanel", "", {192, 184, 136, 17}},
    {"GroupBox1", "QGroupBox", "ControlPanel", "Status", {184, 216, 152, 168}},
    {"StatusButton", "QPushButton", "ControlPanel", "Read Status", {192, 216, 136, 25}},
    {"WCRRCheck", "QCheckBox", "GroupBox1", "Counter Refresh", {8, 32, 136, 17}},
    {"TempGoodCheck", "QCheckBox", "GroupBox1", "Temperature Good", {8, 48, 136, 17}},
    {"StatusDICheck1", "QCheckBox", "GroupBox1", "Isolated In 1", {8, 64, 136, 17}},
    {"StatusDICheck0", "QCheckBox", "GroupBox1", "Isolated In 0", {8, 80, 136, 17}},
    {"FanGoodCheck", "QCheckBox", "GroupBox1", "Fan Good", {8, 96, 136, 17}},
    {"PowerOverVCheck", "QCheckBox", "GroupBox1", "Power Overvoltage", {8, 112, 136, 17}},
    {"PowerUnderVCheck", "QCheckBox", "GroupBox1", "Power Undervoltage", {8, 128, 136, 17}},
    {"IRQGeneratedCheck", "QCheckBox", "GroupBox1", "\"IRQ\" Generated", {8, 144, 136, 17}},
};

QString captionOf(const QWidget *widget) {
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        return button->text();
    }
    if (const auto *group = qobject_cast<const QGroupBox *>(widget)) {
        return group->title();
    }
    return qobject_cast<const QLabel *>(widget)->text();
}

using WatchdogControls = FormFixture;

TEST_F(WatchdogControls, StandWhereTheyBelongWithTheirCaptions) {
    TMainForm &f = start();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    for (const Control &c : Controls) {
        SCOPED_TRACE(c.name);
        const auto *widget = f.findChild<QWidget *>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->inherits(c.kind)) << widget->metaObject()->className();
        ASSERT_NE(widget->parentWidget(), nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(c.parent));
        EXPECT_EQ(captionOf(widget), QString::fromUtf8(c.caption));
        EXPECT_EQ(widget->geometry(), c.at);
    }
    EXPECT_EQ(f.TempLabel->alignment(), Qt::AlignLeft | Qt::AlignBottom);
    // The status button covers the group's caption.
    EXPECT_EQ(f.ControlPanel->childAt(f.StatusButton->geometry().center()), f.StatusButton);
}

TEST_F(WatchdogControls, StartInTheirInitialStates) {
    TMainForm &f = start();
    EXPECT_TRUE(f.NoRestartRadio->isChecked());
    EXPECT_FALSE(f.SoftRestartRadio->isChecked());
    EXPECT_FALSE(f.MostlySoftRestartRadio->isChecked());
    EXPECT_FALSE(f.DisableWDGCheck->isChecked());
    EXPECT_EQ(f.TempLabel->text(), QString());
    EXPECT_TRUE(f.GroupBox1->isEnabled());
    for (QCheckBox *box : f.GroupBox1->findChildren<QCheckBox *>()) {
        EXPECT_TRUE(box->isTristate()) << box->objectName().toStdString();
        // Grayed by the card change at start-up.
        EXPECT_EQ(box->checkState(), Qt::PartiallyChecked) << box->objectName().toStdString();
    }
    EXPECT_FALSE(f.WDGTime->isActive());
    EXPECT_EQ(f.WDGTime->timerType(), Qt::PreciseTimer);
}

TEST_F(WatchdogControls, TheRestartChoicesExcludeEachOther) {
    TMainForm &f = start();
    QRadioButton *const radios[] = {f.MostlySoftRestartRadio, f.SoftRestartRadio, f.NoRestartRadio};
    for (QRadioButton *chosen : radios) {
        clickBox(chosen);
        for (QRadioButton *radio : radios) {
            EXPECT_EQ(radio->isChecked(), radio == chosen)
                << chosen->objectName().toStdString() << " / " << radio->objectName().toStdString();
        }
    }
}

} // namespace
