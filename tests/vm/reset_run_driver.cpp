// The reset run in the test guest, as wdg-check's timing check will drive it through the card
// library: on the card file's card 0, a watchdog whose time-out resets the machine.
//
//   reset_run_driver arm RECORD     period 4 s, start, five pets a second apart, the record
//                                   and its heartbeats, then the wait for the reset. If the
//                                   machine is still up 10 s after the expected time-out, the
//                                   watchdog is stopped and the status is 1.
//   reset_run_driver resume RECORD  after the boot: the verdict as one JSON object on standard
//                                   output; status 0 when it passed, 1 when it failed.
//
// Both say on standard error what failed; 2 is a misuse.
#include <chrono>
#include <cstdio>
#include <thread>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "check/ResetRecord.h"
#include "check/ResetRun.h"
#include "tervex.h"
#include "tervex_extras.h"

namespace {

constexpr int32_t kCard = 0;
constexpr uint32_t kPeriodMs = 4000;
constexpr double kPeriodSeconds = 4.0;
// The timing check's default window: not before the period less 5 %, not after it plus 1 s.
constexpr double kLowSeconds = kPeriodSeconds * 0.95;
constexpr double kHighSeconds = kPeriodSeconds + 1.0;
constexpr int kPets = 5;
constexpr auto kGiveUpAfter = std::chrono::seconds(14);

int say(const QString &text, int status) {
    std::fprintf(stderr, "reset_run_driver: %s\n", qPrintable(text));
    return status;
}

int arm(const QString &record) {
    uint32_t status = 0;
    if (!cardTimeoutResets(kCard, status)) {
        return say(
            QStringLiteral("card 0's time-out does not reset the machine (status %1)").arg(status),
            1);
    }
    CardIdentity card{kCard, {}, 0};
    char name[TERVEX_NAME_BUFFER_SIZE] = {};
    int32_t length = TERVEX_NAME_BUFFER_SIZE;
    if (QueryCardID(kCard, &card.id) != TERVEX_OK ||
        QueryCardName(kCard, &length, name) != TERVEX_OK) {
        return say(QStringLiteral("card 0 has no identity"), 1);
    }
    card.name = QString::fromUtf8(name, length);
    double resetSeconds = 1.0;
    TERVEX_GenericVendorWrite(kCard, TERVEX_PERIOD_REQUEST, kPeriodMs, TERVEX_PERIOD_INDEX, 0,
                              nullptr);
    WDG_SetResetDuration(kCard, &resetSeconds);
    if (const uint32_t started = WDG_Start(kCard); started != TERVEX_OK) {
        return say(QStringLiteral("WDG_Start: %1").arg(started), 1);
    }
    auto next = std::chrono::steady_clock::now();
    RecordTime lastPet;
    for (int pet = 1; pet <= kPets; ++pet) {
        next += std::chrono::seconds(1);
        std::this_thread::sleep_until(next);
        if (const uint32_t petted = WDG_Pet(kCard); petted != TERVEX_OK) {
            WDG_Stop(kCard);
            return say(QStringLiteral("WDG_Pet %1: %2").arg(pet).arg(petted), 1);
        }
        lastPet = RecordTime::now();
        std::fprintf(stderr, "reset_run_driver: pet %d\n", pet);
    }
    ResetStart start{card, kPeriodSeconds, kLowSeconds, kHighSeconds, currentBootId(), lastPet};
    ResetRecordWriter writer;
    if (const QString error = writer.start(record, start); !error.isEmpty()) {
        WDG_Stop(kCard);
        return say(error, 1);
    }
    writer.startHeartbeats();
    std::fprintf(stderr, "reset_run_driver: waiting for the reset\n");
    std::this_thread::sleep_for(kGiveUpAfter);
    // Still running: the watchdog did not reset the machine. It is left as found.
    writer.stopHeartbeats();
    const uint32_t stopped = WDG_Stop(kCard);
    return say(QStringLiteral("no reset %1 s after the last pet (WDG_Stop: %2; heartbeats: %3)")
                   .arg(std::chrono::duration<double>(kGiveUpAfter).count())
                   .arg(stopped)
                   .arg(writer.heartbeatError().isEmpty() ? QStringLiteral("written")
                                                          : writer.heartbeatError()),
               1);
}

int resume(const QString &record) {
    const CaseRecord verdict = resumeFromCard(record);
    uint32_t flags = 0;
    const uint32_t status = TervexCard_BootStatus(kCard, &flags);
    QJsonArray steps;
    for (const Step &step : verdict.steps) {
        steps.append(step.text);
    }
    QJsonObject out{{"outcome", verdict.outcome == Outcome::Pass ? "pass" : "fail"},
                    {"reason", verdict.reason},
                    {"boot_status", static_cast<double>(status)},
                    {"boot_flags", static_cast<double>(flags)},
                    {"steps", steps}};
    if (!verdict.measurements.empty()) {
        out.insert(QStringLiteral("reset_after_last_pet"), verdict.measurements.front().value);
    }
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return verdict.outcome == Outcome::Pass ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    const QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        return say(QStringLiteral("usage: reset_run_driver arm|resume RECORD"), 2);
    }
    if (arguments[1] == QLatin1String("arm")) {
        return arm(arguments[2]);
    }
    if (arguments[1] == QLatin1String("resume")) {
        return resume(arguments[2]);
    }
    return say(QStringLiteral("unknown mode ") + arguments[1], 2);
}
