// The state reply the panel's benchmarks give it: two virtual cards, their readings drifting
// with `sample` (a tenth of a second of the program's time each), the watchdog running.
#pragma once

#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include "DriftingReadings.h"
#include "tervex.h"

// Both cards of a reply get the same `sample`, so they differ only in number and name. time_left
// climbs from 1.0 towards 2.0 and drops back every ten samples, staying within the 2000 ms period:
// sample 25 gives 1.0 + 0.5 = 1.5, sample 30 gives 1.0 again.
inline QJsonObject feedCard(int number, int sample) {
    QJsonArray analog;
    for (const double reading : driftingReadings(sample)) {
        analog.append(reading);
    }
    QJsonArray pwm;
    for (int i = 0; i < TERVEX_PWM_CHANNEL_COUNT; ++i) {
        // The channels share one duty, but only channel 1 is running.
        pwm.append(QJsonObject{{"duty", 128}, {"running", i == 1}});
    }
    return {{"card", number},
            {"kind", "virtual"},
            {"name", QStringLiteral("Bench card %1").arg(number)},
            {"led", "green"},
            {"watchdog", "running"},
            {"time_left", 1.0 + std::fmod(sample / 10.0, 1.0)},
            {"period_ms", 2000},
            {"reset_duration", 1.0},
            {"reset_held", false},
            {"pending_action", QJsonValue::Null},
            {"completed_actions", QJsonArray{}},
            {"completed_count", 0},
            {"inputs", 5},
            {"outputs", 9},
            {"pwm", pwm},
            {"tone", 0},
            {"adc_enabled", true},
            {"analog", analog},
            {"temperature", 38.0},
            {"fan", true},
            {"irq", false}};
}

// Compact JSON holds no line break of its own, so the newline marks the end of the reply. Dividing
// by 10.0 keeps the tenths: sample 25 has a t of 2.5.
inline QByteArray stateLine(int sample) {
    const QJsonObject reply{{"reply", "state"},
                            {"t", sample / 10.0},
                            {"pid", static_cast<qint64>(getpid())},
                            {"cards", QJsonArray{feedCard(0, sample), feedCard(1, sample)}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
}
