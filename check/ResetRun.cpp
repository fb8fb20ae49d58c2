/*
 * Asks the card library whether a time-out resets the machine and, after the boot, collects what
 * the card reports now for the verdict. resumeFromCard takes the card number from the record,
 * queries that card and hands the facts to resumeVerdict with the file's path, not the parsed
 * record. Each extra is looked up once and the result, found or not, is kept.
 */
#include "check/ResetRun.h"

#include <array>
#include <cerrno>

#include "check/ResetRecord.h"
#include "display/CardText.h"
#include "procedures/LibraryExtra.h"
#include "tervex.h"
#include "tervex_extras.h"

namespace {

using TimeoutResets = decltype(&TervexCard_TimeoutResets);
using BootStatus = decltype(&TervexCard_BootStatus);

// The card as it is now; a query that fails leaves its part empty (0, "").
CardIdentity identityOf(int32_t card) {
    CardIdentity identity{card, {}, 0};
    uint32_t id = 0;
    if (QueryCardID(card, &id) == TERVEX_OK) {
        identity.id = id;
    }
    std::array<char, TERVEX_NAME_BUFFER_SIZE> name{};
    int32_t length = TERVEX_NAME_BUFFER_SIZE;
    if (QueryCardName(card, &length, name.data()) == TERVEX_OK) {
        identity.name = cardNameText(name.data(), length);
    }
    return identity;
}

} // namespace

bool cardTimeoutResets(int32_t card, uint32_t &status) {
    static const auto timeoutResets = libraryExtra<TimeoutResets>("TervexCard_TimeoutResets");
    status = TERVEX_OK;
    if (!timeoutResets) {
        return true;
    }
    int32_t resets = 1;
    status = timeoutResets(card, &resets);
    // False needs a successful call that answers 0; a refused call gives true, with its status
    // left for the caller.
    return status != TERVEX_OK || resets != 0;
}

CaseRecord resumeFromCard(const QString &file) {
    static const auto bootStatus = libraryExtra<BootStatus>("TervexCard_BootStatus");
    const ResetRecordRead read = readResetRecord(file);
    // An unreadable record names no card, so card 0 is queried instead.
    const int32_t card = read.error.isEmpty() ? read.start.card.card : 0;
    ResumeFacts now;
    now.card = identityOf(card);
    now.bootId = currentBootId();
    // A library without boot statuses cannot show the card's reset.
    now.bootStatusStatus = TERVEX_KERNEL_ERROR(EOPNOTSUPP);
    if (bootStatus) {
        now.bootStatusStatus = bootStatus(card, &now.bootFlags);
    }
    return resumeVerdict(file, now);
}
