// The card library's lock on a card's devices (tervex_extras.h), for the window and wdg-check
// alike, so that two programs never drive one card at once. Looked up at run time: another card
// library has no lock, and its cards are driven as they are.
#pragma once

#include <cstdint>

#include <QString>

#include "tervex.h"

struct CardLockAnswer {
    uint32_t status = TERVEX_OK;
    QString holder; // the process that holds the card, "wdg-check (pid 1234)", when busy

    // The card is not to be driven: another process holds it (busy), or the lock could not be
    // taken (a kernel error: the lock folder's permissions, ...). The library's own codes,
    // such as a card number outside the table, lock nothing and refuse nothing.
    bool refused() const;
    bool busy() const;
};

// Takes card `card`'s lock for this process, without waiting.
CardLockAnswer lockCard(int32_t card);
// Lets it go again; nothing where the library has no lock.
void unlockCard(int32_t card);

// Why the card cannot be had: "card 1 is in use by wdg-check (pid 1234)", or "card 1 cannot be
// locked: Error 1013: EACCES: Permission denied".
QString cardLockRefusal(int32_t card, const CardLockAnswer &answer);
