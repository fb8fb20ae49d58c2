// The controls of the watchdog area: their start states and the exclusive restart choice
// (their names, kinds, captions and places are in the control table's layout test).
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>

#include "FormDriver.h"
#include "FormFixture.h"

namespace {

using WatchdogControls = FormFixture;

TEST_F(WatchdogControls, StartInTheirInitialStates) {
    start();
    EXPECT_TRUE(ui.NoRestartRadio->isChecked());
    EXPECT_FALSE(ui.SoftRestartRadio->isChecked());
    EXPECT_FALSE(ui.MostlySoftRestartRadio->isChecked());
    EXPECT_FALSE(ui.DisableWDGCheck->isChecked());
    EXPECT_EQ(ui.TempLabel->text(), QString());
    EXPECT_TRUE(ui.GroupBox1->isEnabled());
    for (QCheckBox *box : ui.GroupBox1->findChildren<QCheckBox *>()) {
        EXPECT_TRUE(box->isTristate()) << box->objectName().toStdString();
        // Grayed by the card change at start-up.
        EXPECT_EQ(box->checkState(), Qt::PartiallyChecked) << box->objectName().toStdString();
    }
    EXPECT_FALSE(ui.WDGTime->isActive());
    EXPECT_EQ(ui.WDGTime->timerType(), Qt::PreciseTimer);
}

TEST_F(WatchdogControls, TheRestartChoicesExcludeEachOther) {
    start();
    QRadioButton *const radios[] = {ui.MostlySoftRestartRadio, ui.SoftRestartRadio,
                                    ui.NoRestartRadio};
    for (QRadioButton *chosen : radios) {
        clickBox(chosen);
        for (QRadioButton *radio : radios) {
            EXPECT_EQ(radio->isChecked(), radio == chosen)
                << chosen->objectName().toStdString() << " / " << radio->objectName().toStdString();
        }
    }
}

} // namespace
