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
constexpr std::array<const char *, StatusRead::kIndicators.size()> kIndicatorNames{
    "WCRRCheck",    "TempGoodCheck",   "StatusDICheck1",   "StatusDICheck0",
    "FanGoodCheck", "PowerOverVCheck", "PowerUnderVCheck", "IRQGeneratedCheck"};

const QString kStatusCaption = QStringLiteral("Read Status");

} // namespace

StatusSection::StatusSection(QWidget *panel, StatusRead &statusRead,
                             std::function<int32_t()> selected)
    : QObject(panel), read_(statusRead), selectedCard_(std::move(selected)) {
    setObjectName(QStringLiteral("StatusSection"));
    tempButton_ = makeButton(panel, "TempButton", QStringLiteral("Read Temp"), {192, 160, 136, 25});
    tempLabel_ =
        makeReadout(panel, "TempLabel", {192, 184, 136, 17}, Qt::AlignLeft | Qt::AlignBottom);
    QGroupBox *statusGroup =
        makeGroup(panel, "GroupBox1", QStringLiteral("Status"), {184, 216, 152, 168});
    int top = 32;
    for (size_t i = 0; i < indicators_.size(); ++i) {
        indicators_[i] =
            makeIndicator(statusGroup, kIndicatorNames[i],
                          QString::fromUtf8(StatusRead::kIndicators[i].caption), {8, top, 136, 17});
        top += 16;
    }
    // Lies over the top edge of the group and covers its caption.
    statusButton_ = makeButton(panel, "StatusButton", kStatusCaption, {192, 216, 136, 25});
    // Without a name of its own the button is announced by its caption, which shows the last
    // read's error.
    statusButton_->setAccessibleName(QString());

    connectHandler(tempButton_, &QPushButton::clicked, this, "Read Temp",
                   [this] { TempButtonClick(); });
    connectHandler(statusButton_, &QPushButton::clicked, this, "Read Status",
                   [this] { StatusButtonClick(); });
    connect(&read_, &StatusRead::statusRead, this,
            [this](int32_t, uint32_t statusByte) { showStatus(statusByte); });
    connect(
        &read_, &StatusRead::statusFailed, this,
        [this](int32_t, uint32_t status, const QString &text) { showStatusFailure(status, text); });
    connect(&read_, &StatusRead::temperatureRead, this,
            [this](int32_t, double, const QString &text) { showTemperature(text); });
    connect(&read_, &StatusRead::temperatureFailed, this,
            [this](int32_t, uint32_t status, const QString &text) {
                showTemperatureFailure(status, text);
            });
}

QList<QWidget *> StatusSection::tabStops() const {
    return {tempButton_, statusButton_};
}

void StatusSection::showCard() {
    grayStatusIndicators();
    tempLabel_->clear();
    // The tooltip repeats the label's error text, which belongs to the card shown before.
    setErrorDetail(tempLabel_, QString());
}

void StatusSection::TempButtonClick() {
    read_.readTemperature(selectedCard_());
}

void StatusSection::StatusButtonClick() {
    read_.readStatus(selectedCard_());
}

void StatusSection::showTemperature(const QString &text) {
    tempLabel_->setText(text);
    // A long reading is shown whole in the tooltip.
    setErrorDetail(tempLabel_, QString());
    tempLabel_->setToolTip(text);
}

void StatusSection::showTemperatureFailure(uint32_t status, const QString &text) {
    tempLabel_->setText(text);
    // The error also says what it means.
    setErrorDetail(tempLabel_, errorDetail(text, status));
}

void StatusSection::showStatus(uint32_t statusByte) {
    statusButton_->setText(kStatusCaption);
    statusButton_->setAccessibleName(QString());
    setErrorDetail(statusButton_, QString());
    const StatusRead::Checks checks = StatusRead::checksOf(statusByte);
    for (size_t i = 0; i < indicators_.size(); ++i) {
        indicators_[i]->setCheckState(checks[i] ? Qt::Checked : Qt::Unchecked);
    }
}

void StatusSection::showStatusFailure(uint32_t status, const QString &text) {
    // Cut at its end where it is wider than the button, announced and shown whole in the
    // tooltip with what the status means.
    statusButton_->setText(fittedCaption(statusButton_, text));
    statusButton_->setAccessibleName(text);
    setErrorDetail(statusButton_, errorDetail(text, status));
    grayStatusIndicators();
}

void StatusSection::grayStatusIndicators() {
    for (QCheckBox *indicator : indicators_) {
        indicator->setCheckState(Qt::PartiallyChecked);
    }
}
