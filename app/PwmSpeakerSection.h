// The window's "PWM Output" group (the duty cycle slider, a start and a stop button per
// channel) and its "Speaker" group (four tones), each button one call of the PWM and speaker
// procedure on the selected card.
#pragma once

#include <cstdint>
#include <functional>

#include <QList>
#include <QObject>

class PwmSpeaker;
class QSlider;
class QWidget;

class PwmSpeakerSection : public QObject {
    Q_OBJECT

public:
    // Builds the controls in `panel` (the window's ControlPanel); each click acts on the card
    // `selectedCard` gives at the click.
    PwmSpeakerSection(QWidget *panel, PwmSpeaker &pwmSpeaker,
                      std::function<int32_t()> selectedCard);

    // The slider, each channel's start and stop buttons row by row, then the tones.
    QList<QWidget *> tabStops() const;

private:
    // Shared by the buttons of all channels and all tones.
    void PWMButtonClick(uint32_t channel);
    void PWMStopButtonClick(uint32_t channel);
    void SpeakerButtonClick(uint32_t tone);

    PwmSpeaker &pwm;
    std::function<int32_t()> selectedCard;
    QSlider *DutyCycleTrack = nullptr;
    QList<QWidget *> stops; // the tab stops, in order
};
