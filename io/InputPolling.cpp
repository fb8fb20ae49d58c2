// Input polling: ten times a second the outputs are read back and, as switched on, the
// digital inputs and the analog readings are shown.
#include <array>

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>

#include "procedures/CardCall.h"
#include "app/Controls.h"
#include "app/FaultReport.h"
#include "app/FaultReportText.h"
#include "app/HandlerGuard.h"
#include "app/MainUnit.h"
#include "display/CardNames.h"
#include "display/CardText.h"
#include "tervex.h"

namespace {

// A label of the window and its object name.
struct LabelLine {
    QLabel *TMainForm::*label;
    const char *name;
};

// Bits 0, 1, ... of the input byte, each shown as "<input name>: <level>".
const auto DigitalLines = std::to_array<LabelLine>({
    {&TMainForm::DILabel0, "DILabel0"},
    {&TMainForm::DILabel1, "DILabel1"},
    {&TMainForm::DILabel2, "DILabel2"},
    {&TMainForm::DILabel3, "DILabel3"},
    {&TMainForm::DILabel4, "DILabel4"},
    {&TMainForm::DILabel5, "DILabel5"},
});
static_assert(DigitalLines.size() == TERVEX_INPUT_COUNT);

// Readings 0 to 5, each shown as analogReadingText() writes it.
const std::array<LabelLine, TERVEX_ANALOG_COUNT> AnalogLines{{
    {&TMainForm::InternalTempLabel, "InternalTempLabel"},
    {&TMainForm::RHLabel, "RHLabel"},
    {&TMainForm::ADCLabel0, "ADCLabel0"},
    {&TMainForm::ADCLabel1, "ADCLabel1"},
    {&TMainForm::ADCLabel2, "ADCLabel2"},
    {&TMainForm::ADCLabel3, "ADCLabel3"},
}};
static_assert(AnalogLines.size() == kAnalogLines.size());

// Shows that a reading failed in place of its lines: the error in the first label, the others
// blank, rather than the presets the call left as they were.
template <class Lines>
void showFailedReading(TMainForm &form, const Lines &lines, uint32_t status, const char *call) {
    for (const auto &line : lines) {
        (form.*line.label)->clear();
    }
    QLabel *first = form.*lines.front().label;
    const QString text = callErrorText(status, call);
    first->setText(text);
    // The whole text where a long status does not fit the label, and what it means.
    setErrorDetail(first, errorDetail(text, status));
}

template <class Lines> void clearFailureTip(TMainForm &form, const Lines &lines) {
    setErrorDetail(form.*lines.front().label, QString());
}

// The card's log keeps why a reading stopped, after the report that also says so was closed.
void logSwitchedOff(TMainForm &form, int32_t card, const char *call, const QCheckBox *box) {
    // One line, however the fault's text runs.
    QString fault = FaultReport::currentFaultText().simplified();
    if (fault.size() > ShownFaultLength) {
        fault = fault.left(ShownFaultLength) + QChar(u'\u2026');
    }
    form.AddCardLog(card, QStringLiteral("Fault in ") + QLatin1String(call) + QStringLiteral(": ") +
                              fault + QStringLiteral(". \"") + box->text() +
                              QStringLiteral("\" is switched off; check it to read again."));
}

template <class Lines> void clearReadingLabels(TMainForm &form, const Lines &lines) {
    for (const auto &line : lines) {
        (form.*line.label)->clear();
    }
    clearFailureTip(form, lines);
}

} // namespace

void TMainForm::buildInputGroups() {
    DIGroup =
        makeGroup(ControlPanel, "DIGroup", QStringLiteral("Digital Inputs"), {344, 112, 152, 136});
    int top = 24;
    for (const LabelLine &line : DigitalLines) {
        this->*line.label = makeReadout(DIGroup, line.name, {8, top, 136, 17});
        top += 16;
    }
    // On the group's frame line, covering the group's caption.
    DICheck = makeCheck(DIGroup, "DICheck", QStringLiteral("Read Digital Inputs"), {8, 0, 113, 17});
    DICheck->setAutoFillBackground(true);
    connectHandler(DICheck, &QCheckBox::toggled, this, "Read Digital Inputs",
                   [this] { DICheckClick(); });

    AIGroup =
        makeGroup(ControlPanel, "AIGroup", QStringLiteral("Analog Inputs"), {344, 256, 152, 128});
    top = 24;
    for (const LabelLine &line : AnalogLines) {
        this->*line.label = makeReadout(AIGroup, line.name, {8, top, 136, 16});
        top += 16;
    }
    ADCCheck =
        makeCheck(AIGroup, "ADCCheck", QStringLiteral("Read Analog Inputs"), {8, 0, 120, 17});
    ADCCheck->setAutoFillBackground(true);
    connectHandler(ADCCheck, &QCheckBox::toggled, this, "Read Analog Inputs",
                   [this] { ADCCheckClick(); });
}

QString TMainForm::LevelText(unsigned bit) {
    return bit != 0 ? QStringLiteral("HIGH") : QStringLiteral("low");
}

void TMainForm::clearDigitalInputLabels() {
    clearReadingLabels(*this, DigitalLines);
}

void TMainForm::clearAnalogInputLabels() {
    clearReadingLabels(*this, AnalogLines);
}

void TMainForm::DICheckClick() {
    clearDigitalInputLabels();
}

void TMainForm::ADCCheckClick() {
    clearAnalogInputLabels();
    const int32_t card = selectedCard();
    if (ADCCheck->isChecked()) {
        callSucceeded(card, cardCall("AI_Enable", AI_Enable, card), "AIEnable");
    } else {
        callSucceeded(card, cardCall("AI_Disable", AI_Disable, card), "AIDisable");
    }
}

void TMainForm::PollTimeTimer() {
    ReadbackDO();
    const int32_t card = selectedCard();
    // A fault while reading switches that reading off before it goes on to the fault report.
    // Clearing the analog box sends AI_Disable, which may fault too: the box's handler reports
    // that fault after this one, which caused it.
    if (DICheck->isChecked()) {
        try {
            uint8_t levels = 0;
            const uint32_t status = cardCall("DI_ReadAll", DI_ReadAll, card, &levels);
            if (status != 0) {
                showFailedReading(*this, DigitalLines, status, "DIReadAll");
            } else {
                for (unsigned bit = 0; bit < DigitalLines.size(); ++bit) {
                    (this->*DigitalLines[bit].label)
                        ->setText(QString::fromLatin1(kInputNames[bit]) + QStringLiteral(": ") +
                                  LevelText(levels & (1u << bit)));
                }
                clearFailureTip(*this, DigitalLines);
            }
        } catch (...) {
            logSwitchedOff(*this, card, "DIReadAll", DICheck);
            DICheck->setChecked(false);
            throw;
        }
    }
    if (ADCCheck->isChecked()) {
        try {
            std::array<double, TERVEX_ANALOG_COUNT> readings{};
            const uint32_t status = cardCall("AI_ReadAll", AI_ReadAll, card, readings.data());
            if (status != 0) {
                showFailedReading(*this, AnalogLines, status, "AIReadAll");
            } else {
                for (size_t index = 0; index < AnalogLines.size(); ++index) {
                    (this->*AnalogLines[index].label)
                        ->setText(analogReadingText(index, readings[index]));
                }
                clearFailureTip(*this, AnalogLines);
            }
        } catch (...) {
            logSwitchedOff(*this, card, "AIReadAll", ADCCheck);
            ADCCheck->setChecked(false);
            throw;
        }
    }
}
