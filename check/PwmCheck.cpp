/*
 * Starts and stops the PWM channels one after another and judges how many of each the card
 * accepted. Results come back through signals of pwm_: handlers connected only for the run count
 * successes, note absent channels and collect refusals, and start() then turns these into
 * measurements and a verdict. running_ links the run to its end: a channel enters before its start
 * is sent and leaves once its stop is settled, so safeEnd() has only the rest to stop.
 */
#include "check/PwmCheck.h"

#include <exception>

#include "tervex.h"

namespace {

QString stillRunning(uint32_t channel) {
    return QStringLiteral("PWM channel %1 may still run").arg(channel);
}

} // namespace

PwmCheck::PwmCheck(QObject *parent) : ProcedureCheck(parent), pwm_(cardLogs(), this) {
    // The stops of the end, after which the case may be gone.
    connect(&pwm_, &PwmSpeaker::channelStopped, this,
            [this](int32_t, uint32_t channel, uint32_t status) {
                // hasEnded() keeps this handler silent during the run, when the handlers made in
                // start() collect refusals.
                if (hasEnded() && status != TERVEX_OK &&
                    !(absent_.contains(channel) && statusMeansNotOnCard(status))) {
                    markUnsafeEnd(
                        QStringLiteral("%1: DO_SetPWM refused the stop: %2")
                            .arg(stillRunning(channel), refusalText(status, "DO_SetPWM")));
                }
            });
}

void PwmCheck::start(int32_t card, const Profile &profile, CaseRecord &record) {
    begin(card, record);
    // The cast keeps the low eight bits only, so the profile's duty must already be in range.
    const auto duty = static_cast<uint8_t>(profile.pwm.duty);
    int started = 0;
    int stopped = 0;
    std::map<uint32_t, uint32_t> &absent = absent_;
    const auto starts =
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
    const auto stops =
        connect(&pwm_, &PwmSpeaker::channelStopped, this,
                [this, &stopped, &absent](int32_t, uint32_t channel, uint32_t status) {
                    if (status == TERVEX_OK) {
                        ++stopped;
                        running_.erase(channel);
                    } else if (absent.contains(channel) && statusMeansNotOnCard(status)) {
                        // An absent channel has nothing to stop: it is settled here but not
                        // counted as stopped.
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
    // The handlers hold references to locals of this call, while pwm_ lives on and signals again
    // from safeEnd(). Both must be gone before start() returns, on the early return too.
    disconnect(starts);
    disconnect(stops);
    if (hasEnded()) {
        return;
    }
    for (const auto &[channel, status] : absent) {
        addStep(QStringLiteral("channel %1 is not on this card: DO_SetPWM answers %2")
                    .arg(channel)
                    .arg(refusalText(status, "DO_SetPWM")));
    }
    // The size test comes first: it also ensures that absent has a first entry to read.
    if (absent.size() == TERVEX_PWM_CHANNEL_COUNT &&
        skipIfNotOnCard(absent.begin()->second, QStringLiteral("PWM channels"), "DO_SetPWM")) {
        return;
    }
    // Low and high are the same number, so the count must match exactly: five channels with two
    // absent give 3 .. 3, and 2 started fails.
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
    std::exception_ptr first;
    // A copy, because the loop erases from running_, which would invalidate the iterator of a loop
    // over the set itself.
    const std::set<uint32_t> left = running_;
    for (const uint32_t channel : left) {
        putBack(
            stillRunning(channel), [this, channel] { pwm_.stopChannel(card(), channel); }, first);
        // Erased even when the stop raised, so that each channel is tried once here.
        running_.erase(channel);
    }
    if (first) {
        std::rethrow_exception(first);
    }
}
