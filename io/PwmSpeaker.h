// PWM on the card's five PWM channels and the speaker's tone: each action one card library call
// on the card it is given, its refusal logged to that card ("Error <status> from DOSetPWM.").
// Nothing is remembered: the running channels and the tone live on the card.
#pragma once

#include <cstdint>

#include <QObject>

#include "procedures/CardLogs.h"

class PwmSpeaker : public QObject {
    Q_OBJECT

public:
    // The duty cycles a channel is started at, from MinDuty to MaxDuty, and the duty a stop sends.
    static constexpr uint8_t MinDuty = 1;
    static constexpr uint8_t MaxDuty = 254;
    static constexpr uint8_t StopDuty = 128;
    // DO_SetPWM's run flag: all bits set start the modulation, 0 stops it.
    static constexpr int32_t RunStart = -1;
    static constexpr int32_t RunStop = 0;

    // The speaker's tones; ToneOff switches it off. The fastest is 0xFEFF, not 0xFFFF.
    static constexpr uint32_t ToneOff = 0;
    static constexpr uint32_t ToneFastest = 0xFEFF;
    static constexpr uint32_t Tone2k = 2000;
    static constexpr uint32_t Tone100 = 100;

    explicit PwmSpeaker(CardLogs &cardLogs, QObject *parent = nullptr);

    // DO_SetPWM(card, channel, duty, RunStart).
    void startChannel(int32_t card, uint32_t channel, uint8_t duty);
    // DO_SetPWM(card, channel, StopDuty, RunStop), whatever duty the channel ran at.
    void stopChannel(int32_t card, uint32_t channel);
    // Speaker_SetFreq(card, tone).
    void setTone(int32_t card, uint32_t tone);

    // Each call's faults go on to the caller, and then nothing is logged or reported.

signals:
    // What the card library returned for each call, 0 for success; a refusal is logged first.
    // The duty is the byte sent, widened so that it reads as a number.
    void channelStarted(int32_t card, uint32_t channel, uint32_t duty, uint32_t status);
    void channelStopped(int32_t card, uint32_t channel, uint32_t status);
    void toneSet(int32_t card, uint32_t tone, uint32_t status);

private:
    uint32_t setPwm(int32_t card, uint32_t channel, uint8_t duty, int32_t run);

    CardLogs &logs;
};
