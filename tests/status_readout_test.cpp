// Status byte and temperature readout: the eight indicators from the card's conditions, the
// errors shown in place, and the reset on a card change.
#include <array>

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "FormDriver.h"
#include "FormFixture.h"
#include "display/CardText.h"

namespace {

// In the order the indicators stand, top to bottom.
constexpr std::array<QCheckBox * FormControls::*, 8> Indicators = {
    &FormControls::WCRRCheck,        &FormControls::TempGoodCheck,
    &FormControls::StatusDICheck1,   &FormControls::StatusDICheck0,
    &FormControls::FanGoodCheck,     &FormControls::PowerOverVCheck,
    &FormControls::PowerUnderVCheck, &FormControls::IRQGeneratedCheck};

// The indicators' states, one character each: 'x' checked, '.' clear, '-' grayed.
std::string statesOf(const FormControls &ui) {
    std::string states;
    for (QCheckBox *FormControls::*indicator : Indicators) {
        switch ((ui.*indicator)->checkState()) {
        case Qt::Checked:
            states += 'x';
            break;
        case Qt::Unchecked:
            states += '.';
            break;
        case Qt::PartiallyChecked:
            states += '-';
            break;
        }
    }
    return states;
}

// The name Qt offers to screen readers, which can differ from the visible text.
QString accessibleName(QWidget *widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

void clickStatus(const FormControls &ui) {
    QTest::mouseClick(ui.StatusButton, Qt::LeftButton);
}
void clickTemp(const FormControls &ui) {
    QTest::mouseClick(ui.TempButton, Qt::LeftButton);
}

// Idle is never started, Running is started with the clock left alone, and Barked is started and
// then moved on to 5.0 on the simulated clock.
enum class Watchdog { Idle, Running, Barked };

struct Conditions {
    const char *label;
    // In the cases below 40.0 counts as good, while 70.0 already does not.
    double temperature;
    int inputs;
    // 14000 counts as overvolted and 9000 as undervolted; 10800 is still neither.
    double supplyMv; // the 12 V reading
    Watchdog watchdog;
    // The byte the card itself must deliver, compared with "cell" in the recorded call.
    uint32_t statusByte;
    const char *states; // as statesOf() writes them
};

void PrintTo(const Conditions &c, std::ostream *out) {
    *out << c.label;
}

class StatusIndicators : public FormFixture, public ::testing::WithParamInterface<Conditions> {};

TEST_P(StatusIndicators, ShowEachBitOfTheStatusByte) {
    const Conditions &c = GetParam();
    const nlohmann::json card = {{"name", "Tested"},
                                 {"temperature", c.temperature},
                                 {"inputs", c.inputs},
                                 {"analog", {38.0, 40.0, c.supplyMv, 3300.0, 710.0, 1200.0}}};
    TMainForm &f = start(R"({"cards": [{"name": "Other"}, )" + card.dump() + "]}");
    selectCard(f, 1);
    if (c.watchdog != Watchdog::Idle) {
        QTest::mouseClick(ui.GoWDGButton, Qt::LeftButton);
    }
    if (c.watchdog == Watchdog::Barked) {
        tervex_sim::setTime(5.0);
    }
    const QString log = shownLog(f);
    tervex_sim::clearCalls();
    clickStatus(ui);

    const auto reads = callsOf("WDG_ReadStatus");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0]["card"], 1);
    EXPECT_EQ(reads[0]["cell"], c.statusByte);
    EXPECT_EQ(statesOf(ui), c.states);
    EXPECT_EQ(ui.StatusButton->text(), QStringLiteral("Read Status"));
    EXPECT_EQ(shownLog(f), log);
}

// These cards keep the fan good (bit 4) and cannot be over- and undervolted at once, so these
// conditions set each other bit both ways; the byte 0x00 comes from a read that writes nothing
// (below).
INSTANTIATE_TEST_SUITE_P(
    Bytes, StatusIndicators,
    ::testing::Values(
        Conditions{"HotOvervoltedIdle", 75.0, 0x00, 14000.0, Watchdog::Idle, 0x50, "x...xx.."},
        Conditions{"AllGoodRunning", 40.0, 0x03, 12000.0, Watchdog::Running, 0x7F, ".xxxx..."},
        Conditions{"UndervoltedAfterBark", 40.0, 0x01, 9000.0, Watchdog::Barked, 0xBA, "xx.xx.xx"},
        Conditions{"LimitsOnly", 70.0, 0x02, 10800.0, Watchdog::Idle, 0x74, "x.x.x..."}),
    [](const auto &run) { return std::string(run.param.label); });

using StatusReadout = FormFixture;

TEST_F(StatusReadout, AFailedReadGraysTheIndicatorsUntilTheNextGoodOne) {
    TMainForm &f = start(R"({"cards": [{"name": "Alpha", "faults": [
        {"op": "WDG_ReadStatus", "status": 4294967295, "after": 1, "times": 1}]}]})");
    const QString log = shownLog(f);
    clickStatus(ui);
    const std::string good = statesOf(ui);
    ASSERT_EQ(good.find('-'), std::string::npos);

    clickStatus(ui);
    const QString error = QStringLiteral("Error 4294967295 from WDGReadStatus.");
    // Too wide for the button: cut at its end, whole where it is announced and in the tooltip.
    EXPECT_EQ(ui.StatusButton->text(), QStringLiteral("Error 4294967295 from WDGR\u2026"));
    EXPECT_EQ(accessibleName(ui.StatusButton), error);
    const QString detail = error + QStringLiteral("\nNot a status the card library documents");
    EXPECT_EQ(ui.StatusButton->toolTip(), detail);
    EXPECT_EQ(ui.StatusButton->accessibleDescription(), detail);
    EXPECT_EQ(statesOf(ui), "--------");

    clickStatus(ui);
    EXPECT_EQ(ui.StatusButton->text(), QStringLiteral("Read Status"));
    EXPECT_EQ(accessibleName(ui.StatusButton), QStringLiteral("Read Status"));
    EXPECT_EQ(ui.StatusButton->toolTip(), QString());
    EXPECT_EQ(ui.StatusButton->accessibleDescription(), QString());
    EXPECT_EQ(statesOf(ui), good);
    EXPECT_EQ(shownLog(f), log);
    EXPECT_EQ(callsOf("WDG_ReadStatus").size(), 3u);
}

TEST_F(StatusReadout, TemperatureIsShownWithOneDecimalInTheUsersLocale) {
    TMainForm &f = start(R"({"cards": [
        {"temperature": 38.46}, {"temperature": -12.04}, {"temperature": 125}]})");
    const QString expected[] = {QStringLiteral("38.5"), QStringLiteral("-12.0"),
                                QStringLiteral("125.0")};
    for (int card = 0; card < 3; ++card) {
        selectCard(f, card);
        clickTemp(ui);
        EXPECT_EQ(ui.TempLabel->text(), expected[card]) << card;
        EXPECT_EQ(callsOf("WDG_ReadTemp").back()["card"], card);
    }

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    clickTemp(ui);
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(ui.TempLabel->text(), QStringLiteral("125,0"));
}

TEST_F(StatusReadout, ReadsThatSucceedWithoutWritingShowThePresets) {
    start(R"({"cards": [{"faults": [
        {"op": "WDG_ReadStatus", "status": 0}, {"op": "WDG_ReadTemp", "status": 0}]}]})");
    clickStatus(ui);
    EXPECT_EQ(callsOf("WDG_ReadStatus").back()["status"], 0);
    // A status byte of 0: "Counter Refresh" and both power indicators checked.
    EXPECT_EQ(statesOf(ui), "x....xx.");
    EXPECT_EQ(ui.StatusButton->text(), QStringLiteral("Read Status"));

    clickTemp(ui);
    EXPECT_EQ(ui.TempLabel->text(), QStringLiteral("-1.0"));
}

TEST_F(StatusReadout, ATemperatureErrorIsShownInTheLabel) {
    TMainForm &f = start(R"({"cards": [{"temperature": 36.5, "faults": [
        {"op": "WDG_ReadTemp", "status": 4294967295, "times": 1}]}]})");
    const QString log = shownLog(f);
    clickTemp(ui);
    EXPECT_EQ(ui.TempLabel->text(), QStringLiteral("Error 4294967295 from WDGReadTemp."));
    EXPECT_EQ(shownLog(f), log);

    clickTemp(ui);
    // The next read succeeds and replaces the error.
    EXPECT_EQ(ui.TempLabel->text(), QStringLiteral("36.5"));
}

// A read that succeeds with a temperature that is not a number (NaN, an infinity) is not a
// reading: the label says so instead of "nan" or "inf". The hostile library writes such values
// among others, with random statuses.
TEST_F(StatusReadout, ATemperatureThatIsNotANumberIsShownAsNotAvailable) {
    start(R"({"cards": [{"temperature": 36.5}]})");
    tervex_sim::setChaos(7, {.fault = 0.0, .hostile = 1.0, .status = 0.0, .count = 0.0});
    int notNumbers = 0;
    int numbers = 0;
    for (int click = 0; click < 400 && (notNumbers < 5 || numbers < 5); ++click) {
        tervex_sim::clearCalls();
        clickTemp(ui);
        const auto reads = callsOf("WDG_ReadTemp");
        ASSERT_EQ(reads.size(), 1u);
        if (reads[0]["status"] != 0) {
            continue;
        }
        const QString shown = ui.TempLabel->text();
        // The trace writes a number that is not finite as null.
        if (reads[0]["temp"].is_null()) {
            ++notNumbers;
            EXPECT_EQ(shown, QStringLiteral("not available"));
        } else {
            ++numbers;
            EXPECT_EQ(shown, valueText(reads[0]["temp"].get<double>()));
        }
    }
    tervex_sim::clearChaos();
    EXPECT_GE(notNumbers, 5);
    EXPECT_GE(numbers, 5);
}

TEST_F(StatusReadout, ACardChangeGraysTheIndicatorsAndClearsTheTemperature) {
    TMainForm &f = start(R"({"cards": [{"name": "Alpha"}, {"name": "Bravo", "faults": [
        {"op": "WDG_ReadStatus", "status": 6}]}]})");
    clickStatus(ui);
    clickTemp(ui);
    ASSERT_EQ(statesOf(ui).find('-'), std::string::npos);
    ASSERT_FALSE(ui.TempLabel->text().isEmpty());

    tervex_sim::clearCalls();
    selectCard(f, 1);
    EXPECT_EQ(statesOf(ui), "--------");
    EXPECT_EQ(ui.TempLabel->text(), QString());
    EXPECT_TRUE(callsOf("WDG_ReadStatus").empty());
    EXPECT_TRUE(callsOf("WDG_ReadTemp").empty());

    // The caption keeps the last read's error across a card change.
    clickStatus(ui);
    selectCard(f, 0);
    EXPECT_EQ(ui.StatusButton->text(), QStringLiteral("Error 6 from WDGReadStatus."));
}

TEST_F(StatusReadout, TheUserCannotToggleAnIndicatorButCanReadIt) {
    TMainForm &f = start();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    clickStatus(ui);
    const std::string shown = statesOf(ui);

    for (QCheckBox *FormControls::*indicator : Indicators) {
        QCheckBox *box = ui.*indicator;
        EXPECT_TRUE(box->isEnabled()) << box->objectName().toStdString();
        EXPECT_EQ(box->focusPolicy(), Qt::NoFocus) << box->objectName().toStdString();
        // Through the window, where the user's click lands.
        QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {},
                          box->mapTo(&f, QPoint(5, box->height() / 2)));
    }
    EXPECT_EQ(statesOf(ui), shown);

    // The same kind of click does toggle an ordinary check box.
    QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {},
                      ui.DisableWDGCheck->mapTo(&f, QPoint(5, ui.DisableWDGCheck->height() / 2)));
    EXPECT_TRUE(ui.DisableWDGCheck->isChecked());
}

} // namespace
