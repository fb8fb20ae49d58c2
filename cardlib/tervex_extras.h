/*
 * tervex_extras.h - what this card library answers beyond tervex.h: whether a card's watchdog
 * resets the machine when it times out, what the card said at boot, and the lock that keeps two
 * processes from driving one card's devices at once.
 *
 * Another card library lacks these functions. A program looks them up at run time (dlsym)
 * and goes on without them where they are missing; it declares nothing it would have to link.
 * Both follow tervex.h's rules: a status, 0 for success, out-arguments written only on success,
 * TERVEX_NO_SUCH_CARD for a card number outside the table.
 */
#ifndef TERVEX_EXTRAS_H
#define TERVEX_EXTRAS_H

#include "tervex.h"

/* The boot status flag of a watchdog that reset the machine (the kernel's WDIOF_CARDRESET). */
#define TERVEX_BOOT_CARD_RESET 0x0020u

#ifdef __cplusplus
extern "C" {
#endif

/* *resets: 1 when the card's watchdog resets the machine as it times out, 0 when it does not
 * (a virtual card; a Linux watchdog whose driver only logs its time-out, or that the card file
 * says does not reset). Opens no device. */
TERVEX_API uint32_t TERVEX_CALL TervexCard_TimeoutResets(int32_t card, int32_t *resets);

/* *flags: the watchdog's status at the machine's boot, the kernel's WDIOF_* bits
 * (TERVEX_BOOT_CARD_RESET when this watchdog reset the machine); 0 on a virtual card. Read
 * without opening the watchdog, which would start it: a kernel that gives no boot status
 * without the open answers TERVEX_KERNEL_ERROR(EOPNOTSUPP). */
TERVEX_API uint32_t TERVEX_CALL TervexCard_BootStatus(int32_t card, uint32_t *flags);

/* Takes card `card`'s lock for this process without waiting: every device the card file names
 * for it (the watchdog, each GPIO line and PWM channel, the speaker), in a lock folder every
 * user of the machine shares (TERVEX_LOCK_DIR, else /run/lock/wdg-sample). Two cards that name a
 * device in common exclude each other, in one process or in two. The lock holds until
 * TervexCard_Unlock or the process's end, however it ends. A virtual card, which no other
 * process drives, needs none: 0 at once. Taking a lock this process holds is 0.
 * TERVEX_KERNEL_ERROR(EBUSY): another holds it; `holder` (room for *length bytes, NUL-ended when
 * there is room) then names it, "wdg-check (pid 1234)", and *length is the name's length (0
 * otherwise). Until a later call takes the lock, the card answers every operation but its
 * identity, these extras and the lock with TERVEX_KERNEL_ERROR(EBUSY) and drives nothing.
 * `holder` and `length` may both be null. */
TERVEX_API uint32_t TERVEX_CALL TervexCard_Lock(int32_t card, char *holder, int32_t *length);

/* Releases card `card`'s lock: its watchdog disarmed and its speaker silenced first, as at the
 * program's end. 0 also where none was held. */
TERVEX_API uint32_t TERVEX_CALL TervexCard_Unlock(int32_t card);

#ifdef __cplusplus
}
#endif

#endif /* TERVEX_EXTRAS_H */
