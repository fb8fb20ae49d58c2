// "Digital Inputs" and "Analog Inputs": a switch for each reading and its six lines, showing what
// the input poll reads at each tick, or why it could not.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include <QList>
#include <QObject>
#include <QString>

#include "io/InputPoll.h"
#include "tervex.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QWidget;

class InputsSection : public QObject {
    Q_OBJECT

public:
    // Builds both groups in `panel`. The switches switch `poll`'s readings; the analog one
    // switches the converter of `selectedCard()`.
    InputsSection(QWidget *panel, InputPoll &poll, std::function<int32_t()> selectedCard);

    // The two switches.
    QList<QWidget *> tabStops() const;
    // Blanks both groups' lines, which belong to the card shown before.
    void clearReadings();

    // "HIGH" for a set bit, "low" for a clear one.
    static QString LevelText(unsigned bit);

private:
    void DICheckClick();
    void ADCCheckClick();
    void showLevels(uint8_t levels);
    void showReadings(const AnalogReadings &readings);
    void showFailure(InputReading reading, uint32_t status, const QString &text);
    void showSwitched(InputReading reading, bool on);

    QCheckBox *switchOf(InputReading reading) const;
    std::span<QLabel *const> linesOf(InputReading reading) const;

    InputPoll &inputs;
    std::function<int32_t()> card;
    QGroupBox *DIGroup = nullptr;
    QCheckBox *DICheck = nullptr;
    std::array<QLabel *, TERVEX_INPUT_COUNT> digitalLines{}; // input n's at n
    QGroupBox *AIGroup = nullptr;
    QCheckBox *ADCCheck = nullptr;
    std::array<QLabel *, TERVEX_ANALOG_COUNT> analogLines{}; // reading n's at n
    // Each input's line at either level, made once rather than at every tick.
    std::array<std::array<QString, 2>, TERVEX_INPUT_COUNT> levelLines;
};
