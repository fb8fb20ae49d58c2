// Faults the chaos test found in the program, each pinned down on its own.
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "FormDriver.h"
#include "FormFixture.h"
#include "app/FaultReport.h"
#include "app/FaultReportBox.h"
#include "display/CardText.h"

namespace {

using ChaosRegression = FormFixture;

const QTime Now(14, 5, 9);

// The analog reading faults, and so does the AI_Disable that switching it off sends: the
// second fault used to replace the first on its way to the report.
TEST_F(ChaosRegression, BothFaultsOfAnAnalogSwitchOffAreReported) {
    FaultReport::instance().setClock([] { return QDateTime(QDate(2027, 1, 2), Now); });
    TMainForm &f = start(R"({"cards": [{"faults": [
        {"op": "AI_ReadAll", "raise": "converter jammed", "times": 1},
        {"op": "AI_Disable", "raise": "converter gone", "times": 1}]}]})");
    f.show();
    clickBox(ui.ADCCheck);
    FaultReport &report = FaultReport::instance();
    const int before = report.reported();

    deliverTick(ui.PollTime);
    EXPECT_EQ(report.reported(), before + 2);
    ASSERT_NE(report.box(), nullptr);
    // Both shown, the cause first, each under the handler that raised it.
    EXPECT_EQ(report.box()->listed().toStdString(),
              "polling: converter jammed\n    in AI_ReadAll on card 0\n    once, at " +
                  timeStamp(Now).toStdString() +
                  "\n\nRead Analog Inputs: converter gone\n    in AI_Disable on card 0\n"
                  "    once, at " +
                  timeStamp(Now).toStdString());
    // The reading is off all the same, and the program polls on.
    EXPECT_FALSE(ui.ADCCheck->isChecked());
    EXPECT_EQ(ui.InternalTempLabel->text(), QString());
    EXPECT_EQ(callsOf("AI_Disable").size(), 1u);
    EXPECT_TRUE(ui.PollTime->isActive());
}

// The readback of the first card change faults: polling used to stay off for the whole run,
// with no other card to switch to.
TEST_F(ChaosRegression, PollingStartsWhenTheStartUpReadbackFaults) {
    TMainForm &f = start(R"({"cards": [{"outputs": 5, "faults": [
        {"op": "DO_ReadbackAll", "raise": "readback lost", "times": 1}]}]})");
    ASSERT_EQ(FaultReport::instance().entries().size(), 1u);
    EXPECT_FALSE(f.FormCreating);
    EXPECT_TRUE(ui.PollTime->isActive());

    // The next tick reads back what the failed one could not.
    tervex_sim::clearCalls();
    deliverTick(ui.PollTime);
    const auto readbacks = callsOf("DO_ReadbackAll");
    ASSERT_EQ(readbacks.size(), 1u);
    EXPECT_EQ(readbacks[0]["cell"], 5);
    EXPECT_TRUE(ui.DOCheck0->isChecked());
    EXPECT_TRUE(ui.DOCheck2->isChecked());
    EXPECT_FALSE(ui.DOCheck1->isChecked());
}

} // namespace
