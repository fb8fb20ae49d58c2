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
