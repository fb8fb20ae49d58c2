// The state reply the panel's benchmarks give it: two virtual cards, their readings drifting
// with `sample` (a tenth of a second of the program's time each), the watchdog running.
#pragma once

#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include "DriftingReadings.h"
#include "channel_protocol.h"
#include "panel/SensedKeys.h"
#include "tervex.h"

// Two cards built from the same sample differ only in their number and the name made from it; just
// the analog readings and the time left follow the sample, and everything else stays constant.
inline QJsonObject feedCard(int number, int sample) {
    using namespace tervex;
    QJsonArray analog;
    for (const double reading : driftingReadings(sample)) {
        analog.append(reading);
    }
    QJsonArray pwm;
    for (int i = 0; i < TERVEX_PWM_CHANNEL_COUNT; ++i) {
        pwm.append(QJsonObject{{kKeyDuty, 128}, {kKeyRunning, i == 1}});
    }
    // The time left climbs from 1.0 by a tenth per sample and drops back after ten, so it stays
    // below the 2000 ms period: sample 25 gives 2.5, remainder 0.5, hence 1.5.
    return {{kKeyCard, number},
            {kKeyKind, kKindVirtual},
            {kKeyName, QStringLiteral("Bench card %1").arg(number)},
            {kKeyLed, kLedGreen},
            {kKeyWatchdog, kWatchdogRunning},
            {kKeyTimeLeft, 1.0 + std::fmod(sample / 10.0, 1.0)},
            {kKeyPeriodMs, 2000},
            {kKeyResetDuration, 1.0},
            {kKeyResetHeld, false},
            {kKeyPendingAction, QJsonValue::Null},
            {kKeyCompletedActions, QJsonArray{}},
            {kKeyCompletedCount, 0},
            {sensedKey(tervex_sim::SensedInputs), 5},
            {kKeyOutputs, 9},
            {kKeyPwm, pwm},
            {kKeyTone, 0},
            {kKeyAdcEnabled, true},
            {kKeyAnalog, analog},
            {sensedKey(tervex_sim::SensedTemperature), 38.0},
            {sensedKey(tervex_sim::SensedFan), true},
            {kKeyIrq, false}};
}

inline QByteArray stateLine(int sample) {
    using namespace tervex;
    const QJsonObject reply{{kKeyReply, kReplyState},
                            {kKeyTime, sample / 10.0},
                            {kKeyPid, static_cast<qint64>(getpid())},
                            {kKeyCards, QJsonArray{feedCard(0, sample), feedCard(1, sample)}}};
    // The compact form holds no line breaks, so the one added here ends the reply and a reader can
    // take it as one line; the indented form would spread it over many.
    return QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
}
