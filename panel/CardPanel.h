// One virtual card's front panel, in one narrow column: what the card shows (LED, watchdog,
// outputs, PWM, speaker, readings) above what a person does to it (inputs, fan, sliders). Parts
// and readings carry the main window's names and texts.
#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>

#include "panel/ChannelReader.h"
#include "tervex.h"

class AmountBar;
class QCheckBox;
class QComboBox;
class QSlider;
class TIndicator;
class TReadout;
class ReadingsPlot;

class CardPanel : public QWidget {
    Q_OBJECT

public:
    CardPanel(int card, QWidget *parent);

    // A state reply's entry for this card, at the program's time `seconds`. A panel out of
    // sight (another card's tab is open) takes its LED and its plot's sample at once and the rest
    // when it comes into sight.
    void showState(const VirtualCardState &state, double seconds);
    // An LED event: a cyan one (a pet) holds the lamp cyan for kFlashHoldMs from its arrival,
    // so that a person sees the card's 100 ms flash; colours that come meanwhile wait for its end.
    void showLedEvent(const QString &colour);
    // Ends the flash's hold once kFlashHoldMs have passed since its cyan event; the hold's timer
    // calls it, and a test on a manual clock delivers it.
    void endFlashHoldIfDue();
    // The hold's clock in milliseconds (a monotonic clock unless a test sets its own).
    void setHoldClock(std::function<qint64()> msNow) { holdClock_ = std::move(msNow); }

    int card() const { return number_; }

    static constexpr int kFlashHoldMs = 300;

    // What the panel shows and drives, by role, for tests and assistive tools.
    TReadout *name;
    TReadout *led;
    TReadout *watchdog;
    AmountBar *timeLeft;
    TReadout *timeLeftText; // beside the bar, which no text crosses
    TReadout *timing;
    TReadout *reset;
    TReadout *request;
    TReadout *completed;
    TIndicator *irq;
    // In the main window's order, kOutputNames'.
    std::array<TIndicator *, TERVEX_OUTPUT_COUNT> outputs{};
    // PWM channels 0 to 4: a bar of the duty and, beside it, the duty and run state.
    std::array<AmountBar *, TERVEX_PWM_CHANNEL_COUNT> pwm{};
    std::array<TReadout *, TERVEX_PWM_CHANNEL_COUNT> pwmText{};
    TReadout *speaker;
    TReadout *converter;
    std::array<TReadout *, TERVEX_ANALOG_COUNT> readings{};
    QComboBox *plotted; // the reading the plot shows
    ReadingsPlot *plot;
    std::array<QCheckBox *, TERVEX_INPUT_COUNT> inputs{};
    QCheckBox *fan;
    // Temperature, 12 V, 3.3 V, humidity, light.
    std::array<QSlider *, 5> sliders{};
    std::array<TReadout *, 5> sliderValues{};

signals:
    // What this card is to sense from now on, in the channel's keys.
    void changed(int card, const QJsonObject &set);
    // The LED lamp shows `text` ("LED: cyan") from now on.
    void ledShown(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildShown();
    QWidget *buildDriven();
    void showLed(const QString &colour);
    // A state reply's LED: shown, or kept for the end of a running hold; it never starts one.
    void showStateLed(const QString &colour);
    // What a state shows apart from the LED and the plot.
    void showCardState(const VirtualCardState &state);
    void showDrivenState(const VirtualCardState &state);
    void drive(const QJsonObject &set);
    void sendInputs();
    void chainTabOrder();

    int number_;
    QString shownLed_;
    QTimer flashHold_;
    std::function<qint64()> holdClock_;
    qint64 holdEndsMs_ = 0; // on holdClock: the cyan event's arrival plus kFlashHoldMs
    QString heldBack_;      // the colour that came while a flash was held
    QElapsedTimer lastDriven_;
    std::optional<VirtualCardState> unseen_; // the latest state that came out of sight
};
