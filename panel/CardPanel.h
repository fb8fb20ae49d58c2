// One virtual card's front panel: what the card shows (LED, watchdog, outputs, PWM, speaker,
// readings) on the left, what a person does to it (inputs, fan, sliders) on the right.
#pragma once

#include <array>

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>

class QCheckBox;
class QProgressBar;
class QSlider;
class TIndicator;
class TReadout;
class ReadingsPlot;

class CardPanel : public QWidget {
    Q_OBJECT

public:
    CardPanel(int card, QWidget *parent);

    // A state reply's entry for this card, at the program's time `seconds`.
    void showState(const QJsonObject &state, double seconds);
    // An LED event: a cyan flash stays lit long enough to be seen.
    void showLedEvent(const QString &colour);

    int card() const { return number; }

    static constexpr int kFlashHoldMs = 300;

    // What the panel shows and drives, by role, for tests and assistive tools.
    TReadout *led;
    TReadout *watchdog;
    QProgressBar *timeLeft;
    TReadout *timing;
    TReadout *reset;
    TReadout *request;
    TIndicator *irq;
    std::array<TIndicator *, 5> outputs{};
    std::array<QProgressBar *, 5> pwm{};
    TReadout *speaker;
    TReadout *converter;
    std::array<TReadout *, 6> readings{};
    ReadingsPlot *plot;
    std::array<QCheckBox *, 6> inputs{};
    QCheckBox *fan;
    // Temperature, 12 V, 3.3 V, humidity, light.
    std::array<QSlider *, 5> sliders{};
    std::array<TReadout *, 5> sliderValues{};

signals:
    // What this card is to sense from now on, in the channel's keys.
    void changed(int card, const QJsonObject &set);
    // The LED lamp shows `text` ("LED: cyan") from now on.
    void ledShown(const QString &text);

private:
    QWidget *buildShown();
    QWidget *buildDriven();
    void showLed(const QString &colour);
    void drive(const QJsonObject &set);
    void sendInputs();
    void chainTabOrder();

    int number;
    QString shownLed;
    QTimer flashHold;
    QString heldBack; // the colour that came while a flash was held
    QElapsedTimer lastDriven;
};
