// Thousands of faults from clicks, timer ticks and start-ups. Each handler catches its own
// fault, so none unwinds through Qt's event delivery, which would skip Qt's clean-up and leak
// with every fault. In the sanitizer build LeakSanitizer checks every case of this suite at its
// exit (tests/CMakeLists.txt turns it on here, lsan.supp names the system libraries it skips).
#include <string>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "FormDriver.h"
#include "FormFixture.h"
#include "app/FaultReport.h"
#include "app/FaultReportBox.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__lsan_default_options() {
    return "suppressions=" WDG_LSAN_SUPPRESSIONS;
}
#endif

namespace {

constexpr int Faults = 2000;

class FaultLeak : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        // The record of calls would only grow with every fault.
        tervex_sim::recordCalls(false);
    }

    // Each fault is counted and lands on the one entry of the one open report.
    static void expectReported(int before, int faults, const char *handler) {
        FaultReport &report = FaultReport::instance();
        EXPECT_EQ(report.reported() - before, faults);
        ASSERT_NE(report.box(), nullptr);
        ASSERT_EQ(report.entries().size(), 1u);
        EXPECT_EQ(report.entries()[0].handler.toStdString(), handler);
        EXPECT_EQ(report.entries()[0].count, faults);
    }
};

TEST_F(FaultLeak, ClicksThatFault) {
    TMainForm &f =
        start(R"({"cards": [{"faults": [{"op": "WDG_ReadTemp", "raise": "bus lost"}]}]})");
    f.show();
    QApplication::processEvents();
    const int before = FaultReport::instance().reported();
    for (int click = 0; click < Faults; ++click) {
        QTest::mouseClick(ui.TempButton, Qt::LeftButton);
    }
    expectReported(before, Faults, "Read Temp");
}

TEST_F(FaultLeak, TicksThatFault) {
    TMainForm &f = start(R"({"cards": [{"faults": [
        {"op": "DO_ReadbackAll", "raise": "readback lost", "after": 1}]}]})");
    f.show();
    QApplication::processEvents();
    const int before = FaultReport::instance().reported();
    for (int tick = 0; tick < Faults; ++tick) {
        deliverTick(ui.PollTime);
    }
    expectReported(before, Faults, "polling");
}

TEST_F(FaultLeak, StartUpsThatFault) {
    const int before = FaultReport::instance().reported();
    constexpr int StartUps = 300;
    for (int run = 0; run < StartUps; ++run) {
        TMainForm &f = start(R"({"cards": [{"faults": [
            {"op": "QueryCardName", "raise": "name lost"}]}]})");
        f.show();
        QApplication::processEvents();
        ASSERT_NE(FaultReport::instance().box(), nullptr) << run;
        form.reset();
    }
    EXPECT_EQ(FaultReport::instance().reported() - before, StartUps);
}

} // namespace
