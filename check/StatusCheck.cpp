/*
 * Reads the card's status byte once and turns four of its bits into measurements of 1 or 0. start
 * connects both of the read's signals and then asks for it; a byte goes to judge, while a refusal
 * becomes a skip or a failure. The profile decides which bits get limits.
 */
#include "check/StatusCheck.h"

#include "check/IdentityCheck.h"
#include <utility>

#include "tervex.h"

StatusCheck::StatusCheck(QObject *parent) : ProcedureCheck(parent), read_(this) {}

void StatusCheck::start(int32_t card, const Profile &profile, CaseRecord &record) {
    begin(card, record);
    // Copied, and held by value in the listener, so that judge does not rely on the caller's
    // profile still existing.
    const StatusLimits limits = profile.status;
    connect(&read_, &StatusRead::statusRead, this,
            [this, limits](int32_t /*card*/, uint32_t statusByte) { judge(statusByte, limits); });
    connect(&read_, &StatusRead::statusFailed, this,
            [this](int32_t /*card*/, uint32_t status, const QString & /*text*/) {
                const QString reason = QStringLiteral("WDG_ReadStatus refused: %1")
                                           .arg(refusalText(status, "WDG_ReadStatus"));
                // A card that is busy, gone or closed to this user is not tested at all.
                if (statusMeansUntestable(status)) {
                    markCouldNotTest();
                    skip(reason);
                } else {
                    fail(reason);
                }
            });
    // Comes after both connections, so an answer given during the call is not lost.
    runStep([&] { read_.readStatus(card); });
}

void StatusCheck::judge(uint32_t statusByte, const StatusLimits &limits) {
    addStep(QStringLiteral("WDG_ReadStatus: status byte 0x%1")
                .arg(statusByte, 2, 16, QLatin1Char('0')));
    // Each bit a sound card sets, 1 when set; the profile may leave one unchecked.
    for (const auto &[name, bit, checked] :
         {std::tuple{"temperature_good", TERVEX_STATUS_TEMPERATURE_GOOD, limits.temperatureGood},
          std::tuple{"fan_good", TERVEX_STATUS_FAN_GOOD, limits.fanGood},
          std::tuple{"no_overvoltage", TERVEX_STATUS_NO_OVERVOLTAGE, limits.noOvervoltage},
          std::tuple{"no_undervoltage", TERVEX_STATUS_NO_UNDERVOLTAGE, limits.noUndervoltage}}) {
        // A set bit measures 1.0 and meets the limits of 1.0 to 1.0 below; a clear one measures
        // 0.0 and falls under the low limit.
        const double set = (statusByte & TERVEX_STATUS_MASK(bit)) != 0 ? 1.0 : 0.0;
        if (checked) {
            measure(judged(QLatin1String(name), set, {}, 1.0, 1.0));
        } else {
            // Without limits the bit is still recorded but not checked.
            measure(judged(QLatin1String(name), set, {}, std::nullopt, std::nullopt));
        }
    }
    pass();
}
