#include "check/PwmCheck.h"

#include <map>

#include "tervex.h"

PwmCheck::PwmCheck(QObject *parent) : ProcedureCheck(parent), pwm_(cardLogs(), this) {}

void PwmCheck::start(int32_t card, const Profile &profile, CaseRecord &record) {
    begin(card, record);
    const auto duty = static_cast<uint8_t>(profile.pwm.duty);
    int started = 0;
    int stopped = 0;
    // Channels the card does not have (a Linux card's card file names no chip channel for
    // them), with the status that said so: neither started nor counted.
    std::map<uint32_t, uint32_t> absent;
    connect(&pwm_, &PwmSpeaker::channelStarted, this,
            [this, &started, &absent](int32_t, uint32_t channel, uint32_t, uint32_t status) {
                if (status == TERVEX_OK) {
                    ++started;
                } else if (statusMeansNotOnCard(status)) {
                    absent[channel] = status;
                } else {
                    refusals_ << QStringLiteral("DO_SetPWM refused to start channel %1: %2")
                                     .arg(channel)
                                     .arg(refusalText(status, "DO_SetPWM"));
                }
            });
    connect(&pwm_, &PwmSpeaker::channelStopped, this,
            [this, &stopped, &absent](int32_t, uint32_t channel, uint32_t status) {
                if (status == TERVEX_OK) {
                    ++stopped;
                    running_.erase(channel);
                } else if (absent.contains(channel) && statusMeansNotOnCard(status)) {
                    running_.erase(channel);
                } else {
                    refusals_ << QStringLiteral("DO_SetPWM refused to stop channel %1: %2")
                                     .arg(channel)
                                     .arg(refusalText(status, "DO_SetPWM"));
                }
            });
    runStep([&] {
        for (uint32_t channel = 0; channel < TERVEX_PWM_CHANNEL_COUNT; ++channel) {
            addStep(
                QStringLiteral("channel %1 started at duty %2 and stopped").arg(channel).arg(duty));
            // Stopped at the end whatever the start answered: a start that failed or raised may
            // still have reached the card.
            running_.insert(channel);
            pwm_.startChannel(card, channel, duty);
            pwm_.stopChannel(card, channel);
        }
    });
    disconnect(&pwm_, nullptr, this, nullptr);
    if (hasEnded()) {
        return;
    }
    for (const auto &[channel, status] : absent) {
        addStep(QStringLiteral("channel %1 is not on this card: DO_SetPWM answers %2")
                    .arg(channel)
                    .arg(refusalText(status, "DO_SetPWM")));
    }
    if (absent.size() == TERVEX_PWM_CHANNEL_COUNT &&
        skipIfNotOnCard(absent.begin()->second, QStringLiteral("PWM channels"), "DO_SetPWM")) {
        return;
    }
    const auto channels = static_cast<double>(TERVEX_PWM_CHANNEL_COUNT - absent.size());
    measure(judged(QStringLiteral("channels_started"), started, {}, channels, channels));
    measure(judged(QStringLiteral("channels_stopped"), stopped, {}, channels, channels));
    if (refusals_.isEmpty()) {
        pass();
    } else {
        fail(refusals_.join(QStringLiteral("; ")));
    }
}

void PwmCheck::safeEnd() {
    // Each stop is tried, also after one that raises; the first fault goes on.
    const std::set<uint32_t> left = running_;
    for (const uint32_t channel : left) {
        pwm_.stopChannel(card(), channel);
        running_.erase(channel);
    }
}
