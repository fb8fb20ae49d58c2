/*
 * Judges one set of analog readings of a card and leaves its converter in the power state it had
 * before. start() runs a step that probes the converter, switches it on and sets the poll going;
 * the poll's signals then lead to judge() or to a refusal. The probe's answer, kept in foundOn_,
 * tells safeEnd() which way to put the converter back.
 */
#include "check/AnalogCheck.h"

#include <array>
#include <utility>

#include "check/ReadingCheck.h"
#include "procedures/CardCall.h"
#include "tervex.h"

namespace {

// The percentage is of the nominal value and applies to both sides: 12000 mV at 5 percent gives
// 11400 to 12600.
Range tolerance(double nominal, double percent) {
    const double spread = nominal * percent / 100.0;
    return {nominal - spread, nominal + spread};
}

} // namespace

AnalogCheck::AnalogCheck(QObject *parent)
    : ProcedureCheck(parent), mirror_(cardLogs(), this),
      poll_(cardLogs(), mirror_, stepRunner(), this) {}

void AnalogCheck::start(int32_t card, const Profile &profile, CaseRecord &record) {
    begin(card, record);
    limits_ = profile.analog;
    connect(&poll_, &InputPoll::analogRead, this,
            [this](int32_t /*card*/, const AnalogReadings &readings) { judge(readings); });
    connect(
        &poll_, &InputPoll::readFailed, this,
        [this](int32_t /*card*/, InputReading reading, uint32_t status, const QString & /*text*/) {
            // The kind of reading is tested first, so a failure of another input neither skips nor
            // fails this check. A status that skipIfNotOnCard() takes as a skip never reaches
            // fail().
            if (reading == InputReading::Analog &&
                !skipIfNotOnCard(status, QStringLiteral("analog readings"), "AI_ReadAll")) {
                fail(QStringLiteral("AI_ReadAll refused: %1")
                         .arg(refusalText(status, "AI_ReadAll")));
            }
        });
    runStep([&] {
        // Whether the converter is up already: then it stays up at the end.
        AnalogReadings probe{};
        // Has to come before switchAnalog(): once that has powered the converter up, a successful
        // read no longer tells whether it was on before.
        foundOn_ = cardCall("AI_ReadAll", AI_ReadAll, card, probe.data()) == TERVEX_OK;
        addStep(foundOn_ ? QStringLiteral("the converter was found powered up")
                         : QStringLiteral("the converter was found powered down"));
        // Set before the switch, so that a safe end that follows a fault in switchAnalog() still
        // looks at the converter.
        poweredUp_ = true;
        poll_.switchAnalog(card, true);
        poll_.follow(card);
    });
}

void AnalogCheck::judge(const AnalogReadings &readings) {
    // A further set of readings may arrive after the verdict; it must not add measurements or a
    // second verdict.
    if (hasEnded()) {
        return;
    }
    struct Reading {
        const char *name;
        const char *units;
        Range range;
    };
    // Row and reading are paired by index alone, so the rows must stay in the order of
    // AnalogReadings.
    const std::array<Reading, TERVEX_ANALOG_COUNT> table{{
        {"internal_temperature", "°C", limits_.internalTemperature},
        {"humidity", "%RH", limits_.humidity},
        {"voltage_12v", "mV", tolerance(kNominal12v, limits_.voltage12vTolerancePercent)},
        {"voltage_3v3", "mV", tolerance(kNominal3v3, limits_.voltage3v3TolerancePercent)},
        {"external_temperature", "mV", limits_.externalTemperature},
        {"light", "mV", limits_.light},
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
            // Problems are collected instead of failing at the first, so one reason names them
            // all.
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
    poll_.stop();
    if (!poweredUp_) {
        return;
    }
    if (!foundOn_ && poll_.isOn(InputReading::Analog)) {
        poll_.switchAnalog(card(), false);
    } else if (foundOn_ && !poll_.isOn(InputReading::Analog)) {
        // A fault of the reading powered it down.
        const QString left = QStringLiteral("the converter was not put back powered up");
        putBack(left, [this, &left] {
            const uint32_t status = cardCall("AI_Enable", AI_Enable, card());
            if (!cardLogs().succeeded(card(), status, "AI_Enable")) {
                markUnsafeEnd(QStringLiteral("%1: AI_Enable refused: %2")
                                  .arg(left, refusalText(status, "AI_Enable")));
            }
        });
    }
}
