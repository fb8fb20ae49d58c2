/*
 * tervex.h - the card library: every operation the program uses on a watchdog card.
 *
 * All operations but GetNumCards take the card number first (0 .. GetNumCards() - 1).
 * Each returns a status: 0 is success, any other value is an error code (see "Statuses"
 * below) and leaves the out-arguments untouched. A card number outside the table is an
 * ordinary input: the call returns a non-zero status (TERVEX_NO_SUCH_CARD) and writes nothing.
 *
 * Out-arguments are owned by the caller; the library writes them only on success.
 * A fault inside a call is reported as a C++ exception derived from std::exception.
 * The library is not re-entrant across threads; the program calls it from the GUI thread.
 */
#ifndef TERVEX_H
#define TERVEX_H

#include <stdint.h> /* NOLINT(modernize-deprecated-headers): also a C header */

#if defined(_WIN32)
#if defined(TERVEX_BUILDING_LIBRARY)
#define TERVEX_API __declspec(dllexport)
#else
#define TERVEX_API __declspec(dllimport)
#endif
#define TERVEX_CALL __stdcall
#else
#define TERVEX_API __attribute__((visibility("default")))
#define TERVEX_CALL
#endif

/* Statuses. The card library's own codes, 1 to 7, mean the same on every kind of card. */
#define TERVEX_OK 0u
#define TERVEX_NO_SUCH_CARD 1u       /* card number outside the table */
#define TERVEX_NOT_RUNNING 2u        /* pet or stop with the watchdog disarmed */
#define TERVEX_NO_REQUEST_PENDING 3u /* abort or wait with no event request armed */
#define TERVEX_REQUEST_PENDING 4u    /* a second event request while one is pending */
#define TERVEX_BAD_ARGUMENT 5u       /* null pointer, channel or action out of range, bad length */
#define TERVEX_ADC_DISABLED 6u       /* analog read with the converter powered down */
#define TERVEX_NO_EVENT 7u           /* wait returned without a watchdog event */
/* A Linux card's kernel error n (an errno value of <errno.h>, at most 4095) is returned as
 * TERVEX_KERNEL_ERROR(n): 1019 is ENODEV (19), 1013 EACCES (13). A card file's fault rule
 * returns its status exactly as written, in either space or neither. */
#define TERVEX_KERNEL_ERROR_BASE 1000u
#define TERVEX_KERNEL_ERROR(n) (TERVEX_KERNEL_ERROR_BASE + (uint32_t)(n))

/* Size of the name buffer that QueryCardName fills. */
#define TERVEX_NAME_BUFFER_SIZE 256
/* Number of readings AI_ReadAll writes. */
#define TERVEX_ANALOG_COUNT 6
/* Number of input levels DI_ReadAll reports (bits 0 .. TERVEX_INPUT_COUNT - 1). */
#define TERVEX_INPUT_COUNT 6
/* Number of output bits DO_WriteAll and DO_ReadbackAll use (bits 0 .. TERVEX_OUTPUT_COUNT - 1). */
#define TERVEX_OUTPUT_COUNT 5
/* Number of channels DO_SetPWM drives (0 .. TERVEX_PWM_CHANNEL_COUNT - 1). */
#define TERVEX_PWM_CHANNEL_COUNT 5

/* Bit positions in the status byte WDG_ReadStatus writes; TERVEX_STATUS_MASK gives the bit. */
#define TERVEX_STATUS_RUNNING 0 /* watchdog running, not yet timed out */
#define TERVEX_STATUS_TEMPERATURE_GOOD 1
#define TERVEX_STATUS_ISOLATED_IN_1 2 /* level of isolated in 1 */
#define TERVEX_STATUS_ISOLATED_IN_0 3 /* level of isolated in 0 */
#define TERVEX_STATUS_FAN_GOOD 4
#define TERVEX_STATUS_NO_OVERVOLTAGE 5
#define TERVEX_STATUS_NO_UNDERVOLTAGE 6
#define TERVEX_STATUS_IRQ_GENERATED 7
#define TERVEX_STATUS_MASK(position) (1u << (position))

/* The vendor write that sets the watchdog period: TERVEX_GenericVendorWrite(card,
 * TERVEX_PERIOD_REQUEST, milliseconds, TERVEX_PERIOD_INDEX, 0, NULL). */
#define TERVEX_PERIOD_REQUEST 0x40u
#define TERVEX_PERIOD_INDEX 0x55u

#ifdef __cplusplus
extern "C" {
#endif

/* Number of installed cards. */
TERVEX_API int32_t TERVEX_CALL GetNumCards(void);

/* Writes the card's 32-bit device identifier. */
TERVEX_API uint32_t TERVEX_CALL QueryCardID(int32_t card, uint32_t *id);

/* On entry *length is the size of name (at most TERVEX_NAME_BUFFER_SIZE); on success the
 * name's first *length characters are in name (not terminated). */
TERVEX_API uint32_t TERVEX_CALL QueryCardName(int32_t card, int32_t *length, char *name);

/* Time in seconds for which the card holds the reset line when the watchdog barks. */
TERVEX_API uint32_t TERVEX_CALL WDG_SetResetDuration(int32_t card, double *duration);

/* Arms the watchdog with its current period, restarts the count, disarms it. */
TERVEX_API uint32_t TERVEX_CALL WDG_Start(int32_t card);
TERVEX_API uint32_t TERVEX_CALL WDG_Pet(int32_t card);
TERVEX_API uint32_t TERVEX_CALL WDG_Stop(int32_t card);

/* The low byte of *status is the status byte, its bits at the TERVEX_STATUS_* positions. */
TERVEX_API uint32_t TERVEX_CALL WDG_ReadStatus(int32_t card, uint32_t *status);

/* Card temperature in degrees Celsius. */
TERVEX_API uint32_t TERVEX_CALL WDG_ReadTemp(int32_t card, double *temperature);

/* Arms a handler for the next watchdog IRQ and returns at once while it stays pending.
 * action: 0 do not restart, 2 soft restart, 4 mostly soft restart; +1 also disables the
 * watchdog timer. */
TERVEX_API uint32_t TERVEX_CALL WDG_HandleEvent(int32_t card, uint32_t action);

/* Waits briefly for a watchdog event; 0 when one has occurred. */
TERVEX_API uint32_t TERVEX_CALL WDG_WaitForEvent(int32_t card);

/* 0 when a pending event request was aborted; non-zero when none was pending. */
TERVEX_API uint32_t TERVEX_CALL WDG_AbortEventRequest(int32_t card);

/* Input levels (TERVEX_INPUT_COUNT bits): bits 0-3 isolated in 0-3, bits 4-5 TTL in 0-1. */
TERVEX_API uint32_t TERVEX_CALL DI_ReadAll(int32_t card, uint8_t *levels);

/* Output bits (TERVEX_OUTPUT_COUNT): 0 TTL out 0, 1 FET out 0, 2 FET out 1, 3 relay out 0, 4 TTL
 * out 1. */
TERVEX_API uint32_t TERVEX_CALL DO_WriteAll(int32_t card, uint32_t value);

/* The low byte of *cell holds the output levels, bits as for DO_WriteAll. */
TERVEX_API uint32_t TERVEX_CALL DO_ReadbackAll(int32_t card, uint32_t *cell);

/* channel (below TERVEX_PWM_CHANNEL_COUNT): 0 relay, 1 FET 0, 2 FET 1, 3 TTL 0, 4 TTL 1;
 * run: -1 starts, 0 stops. */
TERVEX_API uint32_t TERVEX_CALL DO_SetPWM(int32_t card, uint32_t channel, uint8_t duty,
                                          int32_t run);

/* Powers the analog converter up or down; readings need it up. */
TERVEX_API uint32_t TERVEX_CALL AI_Enable(int32_t card);
TERVEX_API uint32_t TERVEX_CALL AI_Disable(int32_t card);

/* values[0] internal temperature (deg C), [1] humidity (%RH), [2] 12 V supply (mV),
 * [3] 3.3 V supply (mV), [4] external temperature channel (mV), [5] light sensor (mV). */
TERVEX_API uint32_t TERVEX_CALL AI_ReadAll(int32_t card, double values[TERVEX_ANALOG_COUNT]);

/* Speaker tone; 0 switches the speaker off. */
TERVEX_API uint32_t TERVEX_CALL Speaker_SetFreq(int32_t card, uint32_t tone);

/* Vendor request to the card's firmware (TERVEX_PERIOD_REQUEST sets the watchdog period). */
TERVEX_API uint32_t TERVEX_CALL TERVEX_GenericVendorWrite(int32_t card, uint32_t request,
                                                          uint32_t value, uint32_t index,
                                                          uint32_t length, void *data);

#ifdef __cplusplus
}
#endif

#endif /* TERVEX_H */
