/*
 * Judges one temperature read of a card. start() opens the case, hooks both answers of read_ and
 * then asks for the read; whichever answer comes gives the verdict. A reading goes through
 * judgedReading(), a refusal is sorted into skipped, could not be tested or failed.
 */
#include "check/TemperatureCheck.h"

#include "check/IdentityCheck.h"
#include "check/ReadingCheck.h"

TemperatureCheck::TemperatureCheck(QObject *parent) : ProcedureCheck(parent), read_(this) {}

void TemperatureCheck::start(int32_t card, const Profile &profile, CaseRecord &record) {
    begin(card, record);
    // Copied by value into the handler, so that it doesn't depend on `profile` still existing when
    // the answer comes.
    const Range range = profile.temperature.card;
    connect(&read_, &StatusRead::temperatureRead, this,
            [this, range](int32_t /*card*/, double temperature, const QString &text) {
                addStep(QStringLiteral("WDG_ReadTemp: %1").arg(text));
                const JudgedReading reading = judgedReading(
                    QStringLiteral("card_temperature"), temperature, QStringLiteral("°C"), range);
                // No measurement has two meanings: an empty problem passes with the note logged, a
                // problem fails the case.
                if (!reading.measurement) {
                    if (reading.problem.isEmpty()) {
                        addStep(reading.note);
                        pass();
                    } else {
                        fail(reading.problem);
                    }
                    return;
                }
                measure(*reading.measurement);
                pass();
            });
    connect(
        &read_, &StatusRead::temperatureFailed, this,
        [this](int32_t /*card*/, uint32_t status, const QString & /*text*/) {
            if (skipIfNotOnCard(status, QStringLiteral("temperature sensor"), "WDG_ReadTemp")) {
                return;
            }
            const QString reason =
                QStringLiteral("WDG_ReadTemp refused: %1").arg(refusalText(status, "WDG_ReadTemp"));
            // A card that is busy, gone or closed to this user is not tested at all.
            if (statusMeansUntestable(status)) {
                markCouldNotTest();
                skip(reason);
            } else {
                fail(reason);
            }
        });
    // Last, so that an answer given during the call finds its handlers connected.
    runStep([&] { read_.readTemperature(card); });
}
