// The PWM and speaker procedure. The window's "PWM Output" and "Speaker" groups are in
// app/PwmSpeakerSection.
#include "io/PwmSpeaker.h"

#include "procedures/CardCall.h"

PwmSpeaker::PwmSpeaker(CardLogs &cardLogs, QObject *parent) : QObject(parent), logs(cardLogs) {
    setObjectName(QStringLiteral("PwmSpeaker"));
}

// Starting and stopping differ only in the duty and run flag they pass here, so a refusal of
// either is logged under the same call name.
uint32_t PwmSpeaker::setPwm(int32_t card, uint32_t channel, uint8_t duty, int32_t run) {
    const uint32_t status = cardCall("DO_SetPWM", DO_SetPWM, card, channel, duty, run);
    logs.succeeded(card, status, "DO_SetPWM");
    return status;
}

// The duty is passed on as given: the caller keeps it within MinDuty to MaxDuty.
void PwmSpeaker::startChannel(int32_t card, uint32_t channel, uint8_t duty) {
    const uint32_t status = setPwm(card, channel, duty, RunStart);
    emit channelStarted(card, channel, duty, status);
}

// The signal carries no duty, since StopDuty goes out whatever ran before.
void PwmSpeaker::stopChannel(int32_t card, uint32_t channel) {
    const uint32_t status = setPwm(card, channel, StopDuty, RunStop);
    emit channelStopped(card, channel, status);
}

// The tone is not checked or changed here; a refused one is still reported, with its status.
void PwmSpeaker::setTone(int32_t card, uint32_t tone) {
    const uint32_t status = cardCall("Speaker_SetFreq", Speaker_SetFreq, card, tone);
    logs.succeeded(card, status, "Speaker_SetFreq");
    emit toneSet(card, tone, status);
}
