// The pwm check: each of the five PWM channels started at the profile's duty and stopped again,
// every DO_SetPWM status 0. A channel the card does not have is noted and not counted; a card
// with none is skipped. The end stops every channel started and not yet stopped; a stop
// refused or raising there is the end's unsafe end, naming the channel.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include <QStringList>

#include "check/ProcedureCheck.h"
#include "io/PwmSpeaker.h"

class PwmCheck : public ProcedureCheck {
    Q_OBJECT

public:
    explicit PwmCheck(QObject *parent = nullptr);
    void start(int32_t card, const Profile &profile, CaseRecord &record) override;

protected:
    void safeEnd() override;

private:
    PwmSpeaker pwm_;
    std::set<uint32_t> running_; // channels a start was sent to and no stop since
    // Channels the card does not have (a Linux card's card file names no chip channel for
    // them), with the status that said so: neither started nor counted.
    std::map<uint32_t, uint32_t> absent_;
    QStringList refusals_;
};
