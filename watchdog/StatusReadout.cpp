// Status byte and temperature readout, each on demand.
#include <array>

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "procedures/CardCall.h"
#include "app/Controls.h"
#include "app/HandlerGuard.h"
#include "app/MainUnit.h"
#include "display/CardNames.h"
#include "display/CardText.h"
#include "tervex.h"

namespace {

// Builds the status and temperature controls and fills them when their buttons are clicked. One
// table drives the status part: the build loop creates a check box per row and stores it through
// the row's member pointer, and the read and gray loops reach the same boxes through that pointer.
// The build must therefore run before either status loop. A read that fails puts its error text on
// the control itself, in place of the value or the button's caption.
struct Indicator {
    QCheckBox *TMainForm::*box;
    const char *name;
    const char *caption;
    unsigned bit;
    bool checkedWhenSet; // running and the two voltage bits are shown inverted
};

// In the order the indicators stand and are set.
const std::array<Indicator, 8> Indicators{{
    {&TMainForm::WCRRCheck, "WCRRCheck", "Counter Refresh", TERVEX_STATUS_RUNNING, false},
    {&TMainForm::TempGoodCheck, "TempGoodCheck", "Temperature Good", TERVEX_STATUS_TEMPERATURE_GOOD,
     true},
    {&TMainForm::StatusDICheck1, "StatusDICheck1", "Isolated In 1", TERVEX_STATUS_ISOLATED_IN_1,
     true},
    {&TMainForm::StatusDICheck0, "StatusDICheck0", "Isolated In 0", TERVEX_STATUS_ISOLATED_IN_0,
     true},
    {&TMainForm::FanGoodCheck, "FanGoodCheck", "Fan Good", TERVEX_STATUS_FAN_GOOD, true},
    {&TMainForm::PowerOverVCheck, "PowerOverVCheck", "Power Overvoltage",
     TERVEX_STATUS_NO_OVERVOLTAGE, false},
    {&TMainForm::PowerUnderVCheck, "PowerUnderVCheck", "Power Undervoltage",
     TERVEX_STATUS_NO_UNDERVOLTAGE, false},
    {&TMainForm::IRQGeneratedCheck, "IRQGeneratedCheck", "\"IRQ\" Generated",
     TERVEX_STATUS_IRQ_GENERATED, true},
}};

} // namespace

void TMainForm::buildStatusControls() {
    TempButton =
        makeButton(ControlPanel, "TempButton", QStringLiteral("Read Temp"), {192, 160, 136, 25});
    TempLabel = makeReadout(ControlPanel, "TempLabel", {192, 184, 136, 17},
                            Qt::AlignLeft | Qt::AlignBottom);
    GroupBox1 =
        makeGroup(ControlPanel, "GroupBox1", QStringLiteral("Status"), {184, 216, 152, 168});
    // Rows are 16 apart and start at 32, so the first clears the button laid over the group's top
    // edge; the eighth stands at 32 + 7 * 16 = 144, inside the group's height of 168.
    int top = 32;
    for (const Indicator &indicator : Indicators) {
        this->*indicator.box = makeIndicator(
            GroupBox1, indicator.name, QString::fromUtf8(indicator.caption), {8, top, 136, 17});
        top += 16;
    }
    // Lies over the top edge of the group and covers its caption.
    StatusButton = makeButton(ControlPanel, "StatusButton", QStringLiteral("Read Status"),
                              {192, 216, 136, 25});
    // Without a name of its own the button is announced by its caption, which shows the last
    // read's error.
    StatusButton->setAccessibleName(QString());

    connectHandler(TempButton, &QPushButton::clicked, this, "Read Temp",
                   [this] { TempButtonClick(); });
    connectHandler(StatusButton, &QPushButton::clicked, this, "Read Status",
                   [this] { StatusButtonClick(); });
}

void TMainForm::TempButtonClick() {
    double temperature = -1.0;
    const uint32_t status = cardCall("WDG_ReadTemp", WDG_ReadTemp, selectedCard(), &temperature);
    const QString text =
        status == 0 ? readingText(temperature) : callErrorText(status, "WDGReadTemp");
    TempLabel->setText(text);
    // A long reading is shown whole in the tooltip; an error also says what it means.
    setErrorDetail(TempLabel, status == 0 ? QString() : errorDetail(text, status));
    if (status == 0) {
        TempLabel->setToolTip(text);
    }
}

void TMainForm::StatusButtonClick() {
    uint32_t cell = 0;
    const uint32_t status = cardCall("WDG_ReadStatus", WDG_ReadStatus, selectedCard(), &cell);
    if (status != 0) {
        const QString text = callErrorText(status, "WDGReadStatus");
        // Cut at its end where it is wider than the button, announced and shown whole in the
        // tooltip with what the status means.
        StatusButton->setText(fittedCaption(StatusButton, text));
        StatusButton->setAccessibleName(text);
        setErrorDetail(StatusButton, errorDetail(text, status));
        grayStatusIndicators();
        return;
    }
    StatusButton->setText(QStringLiteral("Read Status"));
    StatusButton->setAccessibleName(QString());
    setErrorDetail(StatusButton, QString());
    const uint32_t statusByte = cell & 0xFFu;
    for (const Indicator &indicator : Indicators) {
        const bool set = ((statusByte >> indicator.bit) & 1u) != 0;
        (this->*indicator.box)
            ->setCheckState(set == indicator.checkedWhenSet ? Qt::Checked : Qt::Unchecked);
    }
}

// The third check state stands for "not known"; the next successful read overwrites it in every
// box.
void TMainForm::grayStatusIndicators() {
    for (const Indicator &indicator : Indicators) {
        (this->*indicator.box)->setCheckState(Qt::PartiallyChecked);
    }
}
