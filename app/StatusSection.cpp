#include "app/StatusSection.h"

#include <utility>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "app/Controls.h"
#include "app/HandlerGuard.h"
#include "display/CardText.h"

namespace {

// The indicators' names, in the order of StatusRead::Indicators.
constexpr std::array<const char *, StatusRead::Indicators.size()> IndicatorNames{
    "WCRRCheck",    "TempGoodCheck",   "StatusDICheck1",   "StatusDICheck0",
    "FanGoodCheck", "PowerOverVCheck", "PowerUnderVCheck", "IRQGeneratedCheck"};

const QString StatusCaption = QStringLiteral("Read Status");

} // namespace

StatusSection::StatusSection(QWidget *panel, StatusRead &statusRead,
                             std::function<int32_t()> selected)
    : QObject(panel), read(statusRead), selectedCard(std::move(selected)) {
    setObjectName(QStringLiteral("StatusSection"));
    TempButton = makeButton(panel, "TempButton", QStringLiteral("Read Temp"), {192, 160, 136, 25});
    TempLabel =
        makeReadout(panel, "TempLabel", {192, 184, 136, 17}, Qt::AlignLeft | Qt::AlignBottom);
    QGroupBox *statusGroup =
        makeGroup(panel, "GroupBox1", QStringLiteral("Status"), {184, 216, 152, 168});
    int top = 32;
    for (size_t i = 0; i < indicators.size(); ++i) {
        indicators[i] =
            makeIndicator(statusGroup, IndicatorNames[i],
                          QString::fromUtf8(StatusRead::Indicators[i].caption), {8, top, 136, 17});
        top += 16;
    }
    // Lies over the top edge of the group and covers its caption.
    StatusButton = makeButton(panel, "StatusButton", StatusCaption, {192, 216, 136, 25});
    // Without a name of its own the button is announced by its caption, which shows the last
    // read's error.
    StatusButton->setAccessibleName(QString());

    connectHandler(TempButton, &QPushButton::clicked, this, "Read Temp",
                   [this] { TempButtonClick(); });
    connectHandler(StatusButton, &QPushButton::clicked, this, "Read Status",
                   [this] { StatusButtonClick(); });
    connect(&read, &StatusRead::statusRead, this,
            [this](int32_t, uint32_t statusByte) { showStatus(statusByte); });
    connect(
        &read, &StatusRead::statusFailed, this,
        [this](int32_t, uint32_t status, const QString &text) { showStatusFailure(status, text); });
    connect(&read, &StatusRead::temperatureRead, this,
            [this](int32_t, double, const QString &text) { showTemperature(text); });
    connect(&read, &StatusRead::temperatureFailed, this,
            [this](int32_t, uint32_t status, const QString &text) {
                showTemperatureFailure(status, text);
            });
}

QList<QWidget *> StatusSection::tabStops() const {
    return {TempButton, StatusButton};
}

void StatusSection::showCard() {
    grayStatusIndicators();
    TempLabel->clear();
    // The tooltip repeats the label's error text, which belongs to the card shown before.
    setErrorDetail(TempLabel, QString());
}

void StatusSection::TempButtonClick() {
    read.readTemperature(selectedCard());
}

void StatusSection::StatusButtonClick() {
    read.readStatus(selectedCard());
}

void StatusSection::showTemperature(const QString &text) {
    TempLabel->setText(text);
    // A long reading is shown whole in the tooltip.
    setErrorDetail(TempLabel, QString());
    TempLabel->setToolTip(text);
}

void StatusSection::showTemperatureFailure(uint32_t status, const QString &text) {
    TempLabel->setText(text);
    // The error also says what it means.
    setErrorDetail(TempLabel, errorDetail(text, status));
}

void StatusSection::showStatus(uint32_t statusByte) {
    StatusButton->setText(StatusCaption);
    StatusButton->setAccessibleName(QString());
    setErrorDetail(StatusButton, QString());
    const StatusRead::Checks checks = StatusRead::checksOf(statusByte);
    for (size_t i = 0; i < indicators.size(); ++i) {
        indicators[i]->setCheckState(checks[i] ? Qt::Checked : Qt::Unchecked);
    }
}

void StatusSection::showStatusFailure(uint32_t status, const QString &text) {
    // Cut at its end where it is wider than the button, announced and shown whole in the
    // tooltip with what the status means.
    StatusButton->setText(fittedCaption(StatusButton, text));
    StatusButton->setAccessibleName(text);
    setErrorDetail(StatusButton, errorDetail(text, status));
    grayStatusIndicators();
}

void StatusSection::grayStatusIndicators() {
    for (QCheckBox *indicator : indicators) {
        indicator->setCheckState(Qt::PartiallyChecked);
    }
}
