#include "check/AnalogCheck.h"

#include <array>
#include <utility>

#include "check/ReadingCheck.h"
#include "procedures/CardCall.h"
#include "tervex.h"

namespace {

Range tolerance(double nominal, double percent) {
    const double spread = nominal * percent / 100.0;
    return {nominal - spread, nominal + spread};
}

} // namespace

AnalogCheck::AnalogCheck(QObject *parent)
    : ProcedureCheck(parent), mirror(cardLogs(), this),
      poll(cardLogs(), mirror, stepRunner(), this) {}

void AnalogCheck::start(int32_t card, const Profile &profile, CaseRecord &record) {
    begin(card, record);
    limits = profile.analog;
    connect(&poll, &InputPoll::analogRead, this,
            [this](int32_t /*card*/, const AnalogReadings &readings) { judge(readings); });
    connect(
        &poll, &InputPoll::readFailed, this,
        [this](int32_t /*card*/, InputReading reading, uint32_t status, const QString & /*text*/) {
            if (reading == InputReading::Analog) {
                fail(QStringLiteral("AI_ReadAll refused: %1")
                         .arg(refusalText(status, "AI_ReadAll")));
            }
        });
    runStep([&] {
        // Whether the converter is up already: then it stays up at the end.
        AnalogReadings probe{};
        foundOn = cardCall("AI_ReadAll", AI_ReadAll, card, probe.data()) == TERVEX_OK;
        addStep(foundOn ? QStringLiteral("the converter was found powered up")
                        : QStringLiteral("the converter was found powered down"));
        poweredUp = true;
        poll.switchAnalog(card, true);
        poll.follow(card);
    });
}

void AnalogCheck::judge(const AnalogReadings &readings) {
    if (hasEnded()) {
        return;
    }
    struct Reading {
        const char *name;
        const char *units;
        Range range;
    };
    const std::array<Reading, TERVEX_ANALOG_COUNT> table{{
        {"internal_temperature", "°C", limits.internalTemperature},
        {"humidity", "%RH", limits.humidity},
        {"voltage_12v", "mV", tolerance(Nominal12v, limits.voltage12vTolerancePercent)},
        {"voltage_3v3", "mV", tolerance(Nominal3v3, limits.voltage3v3TolerancePercent)},
        {"external_temperature", "mV", limits.externalTemperature},
        {"light", "mV", limits.light},
    }};
    QStringList missing;
    for (std::size_t index = 0; index < table.size(); ++index) {
        const Reading &each = table[index];
        const JudgedReading reading = judgedReading(QLatin1String(each.name), readings[index],
                                                    QString::fromUtf8(each.units), each.range);
        if (reading.measurement) {
            measure(*reading.measurement);
        } else if (!reading.note.isEmpty()) {
            addStep(reading.note);
        } else {
            missing << reading.problem;
        }
    }
    if (missing.isEmpty()) {
        pass();
    } else {
        fail(missing.join(QStringLiteral("; ")));
    }
}

void AnalogCheck::safeEnd() {
    poll.stop();
    if (!poweredUp) {
        return;
    }
    if (!foundOn && poll.isOn(InputReading::Analog)) {
        poll.switchAnalog(card(), false);
    } else if (foundOn && !poll.isOn(InputReading::Analog)) {
        // A fault of the reading powered it down.
        cardLogs().loggedCall("AI_Enable", AI_Enable, card());
    }
}
