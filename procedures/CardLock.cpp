/*
 * Takes and releases a card's lock through library functions looked up by name, and words a
 * refusal. lockCard() fills a CardLockAnswer, whose status alone decides refused() and busy();
 * cardLockRefusal() turns that answer into text.
 */
#include "procedures/CardLock.h"

#include <array>
#include <cerrno>

#include "display/CardText.h"
#include "procedures/CardCall.h"
#include "procedures/LibraryExtra.h"
#include "tervex_extras.h"

namespace {

// Room for any holder's name; the library cuts it to what fits.
constexpr int32_t kHolderRoom = 256;

} // namespace

bool CardLockAnswer::refused() const {
    return status >= TERVEX_KERNEL_ERROR_BASE;
}

bool CardLockAnswer::busy() const {
    // EBUSY is a kernel error like the others: as EACCES (13) shows as 1013, EBUSY (16 on Linux)
    // is 1016, so a busy card is refused too.
    return status == TERVEX_KERNEL_ERROR(EBUSY);
}

CardLockAnswer lockCard(int32_t card) {
    static const auto lock = libraryExtra<decltype(&TervexCard_Lock)>("TervexCard_Lock");
    CardLockAnswer answer;
    if (!lock) {
        // The default TERVEX_OK stands, so a library without the lock refuses nothing.
        return answer;
    }
    std::array<char, kHolderRoom> holder{};
    // Goes in as the buffer's room and is read below as the name's length.
    int32_t length = kHolderRoom;
    answer.status = cardCall("TervexCard_Lock", lock, card, holder.data(), &length);
    if (answer.busy()) {
        answer.holder = cardNameText(holder.data(), length);
    }
    return answer;
}

void unlockCard(int32_t card) {
    static const auto unlock = libraryExtra<decltype(&TervexCard_Unlock)>("TervexCard_Unlock");
    if (unlock) {
        cardCall("TervexCard_Unlock", unlock, card);
    }
}

QString cardLockRefusal(int32_t card, const CardLockAnswer &answer) {
    if (answer.busy()) {
        return QStringLiteral("card %1 is in use by %2")
            .arg(card)
            .arg(answer.holder.isEmpty() ? QStringLiteral("another process") : answer.holder);
    }
    return QStringLiteral("card %1 cannot be locked: Error %2: %3")
        .arg(card)
        .arg(answer.status)
        .arg(statusMeaning(answer.status));
}
