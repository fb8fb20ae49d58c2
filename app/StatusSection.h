// The window's "Read Temp" button with its readout, and the "Status" group: the read status
// byte on eight indicators, the last read's error in the caption of the button that read it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include <QList>
#include <QObject>

#include "watchdog/StatusRead.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

class StatusSection : public QObject {
    Q_OBJECT

public:
    // Builds the controls in `panel` (the window's ControlPanel); each read is of the card
    // `selectedCard` gives at the click, shown as `read` reports it.
    StatusSection(QWidget *panel, StatusRead &read, std::function<int32_t()> selectedCard);

    // "Read Temp", then "Read Status": the indicators take no focus.
    QList<QWidget *> tabStops() const;
    // A card change: the indicators go gray and the temperature blank; the status button's
    // caption keeps the last read's error.
    void showCard();

private:
    void TempButtonClick();
    void StatusButtonClick();

    void showStatus(uint32_t statusByte);
    void showStatusFailure(uint32_t status, const QString &text);
    void showTemperature(const QString &text);
    void showTemperatureFailure(uint32_t status, const QString &text);
    void grayStatusIndicators();

    StatusRead &read;
    std::function<int32_t()> selectedCard;
    QPushButton *TempButton = nullptr;
    QLabel *TempLabel = nullptr;
    QPushButton *StatusButton = nullptr;
    // WCRRCheck ... IRQGeneratedCheck, in the order of StatusRead::Indicators.
    std::array<QCheckBox *, StatusRead::Indicators.size()> indicators{};
};
