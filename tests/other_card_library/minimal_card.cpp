// A second implementation of tervex.h, as small as the program allows: one card whose watchdog
// runs until stopped, whose outputs read back what was written and whose readings stay put. Each
// call is appended to the file named by MINIMAL_CARD_LOG ("operation card status"), so that a
// test sees which card library a program runs on.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "tervex.h"

namespace {

constexpr uint32_t kOk = 0;
constexpr uint32_t kNoSuchCard = 1;
constexpr uint32_t kNoRequestPending = 2;
constexpr char kName[] = "Minimal card";
constexpr uint32_t kId = 0x4D494E31; // "MIN1"

struct Card {
    bool watchdogRunning = false;
    bool requestPending = false;
    uint32_t outputs = 0;
};
Card theCard;

void logCall(const char *op, int32_t card, long long result) {
    static FILE *const log = [] {
        const char *path = std::getenv("MINIMAL_CARD_LOG");
        return path ? std::fopen(path, "a") : nullptr;
    }();
    if (log) {
        std::fprintf(log, "%s %d %lld\n", op, static_cast<int>(card), result);
        std::fflush(log);
    }
}

// Runs `body` on the card when `card` names it; `body` returns the status and writes the
// out-arguments only on success.
template <class Body> uint32_t cardCall(const char *op, int32_t card, Body &&body) {
    const uint32_t status = card == 0 ? body(theCard) : kNoSuchCard;
    logCall(op, card, status);
    return status;
}

uint32_t succeed(Card & /*card*/) {
    return kOk;
}

} // namespace

extern "C" {

int32_t GetNumCards(void) {
    logCall("GetNumCards", -1, 1);
    return 1;
}

uint32_t QueryCardID(int32_t card, uint32_t *id) {
    return cardCall("QueryCardID", card, [&](Card &) {
        *id = kId;
        return kOk;
    });
}

uint32_t QueryCardName(int32_t card, int32_t *length, char *name) {
    return cardCall("QueryCardName", card, [&](Card &) {
        const auto size = static_cast<int32_t>(std::strlen(kName));
        *length = std::clamp(*length, 0, size);
        std::memcpy(name, kName, static_cast<size_t>(*length));
        return kOk;
    });
}

uint32_t WDG_SetResetDuration(int32_t card, double * /*duration*/) {
    return cardCall("WDG_SetResetDuration", card, succeed);
}

uint32_t WDG_Start(int32_t card) {
    return cardCall("WDG_Start", card, [](Card &c) {
        c.watchdogRunning = true;
        return kOk;
    });
}

uint32_t WDG_Pet(int32_t card) {
    return cardCall("WDG_Pet", card, succeed);
}

uint32_t WDG_Stop(int32_t card) {
    return cardCall("WDG_Stop", card, [](Card &c) {
        c.watchdogRunning = false;
        return kOk;
    });
}

uint32_t WDG_ReadStatus(int32_t card, uint32_t *status) {
    return cardCall("WDG_ReadStatus", card, [&](Card &c) {
        // Temperature, fan and supplies good; the running bit while the watchdog runs.
        constexpr uint32_t kHealthy = TERVEX_STATUS_MASK(TERVEX_STATUS_TEMPERATURE_GOOD) |
                                      TERVEX_STATUS_MASK(TERVEX_STATUS_FAN_GOOD) |
                                      TERVEX_STATUS_MASK(TERVEX_STATUS_NO_OVERVOLTAGE) |
                                      TERVEX_STATUS_MASK(TERVEX_STATUS_NO_UNDERVOLTAGE);
        *status = kHealthy | (c.watchdogRunning ? TERVEX_STATUS_MASK(TERVEX_STATUS_RUNNING) : 0U);
        return kOk;
    });
}

uint32_t WDG_ReadTemp(int32_t card, double *temperature) {
    return cardCall("WDG_ReadTemp", card, [&](Card &) {
        *temperature = 30.0;
        return kOk;
    });
}

uint32_t WDG_HandleEvent(int32_t card, uint32_t /*action*/) {
    return cardCall("WDG_HandleEvent", card, [](Card &c) {
        c.requestPending = true;
        return kOk;
    });
}

uint32_t WDG_WaitForEvent(int32_t card) {
    return cardCall("WDG_WaitForEvent", card, [](Card &) { return kNoRequestPending; });
}

uint32_t WDG_AbortEventRequest(int32_t card) {
    return cardCall("WDG_AbortEventRequest", card, [](Card &c) {
        const bool wasPending = std::exchange(c.requestPending, false);
        return wasPending ? kOk : kNoRequestPending;
    });
}

uint32_t DI_ReadAll(int32_t card, uint8_t *levels) {
    return cardCall("DI_ReadAll", card, [&](Card &) {
        *levels = 0;
        return kOk;
    });
}

uint32_t DO_WriteAll(int32_t card, uint32_t value) {
    return cardCall("DO_WriteAll", card, [&](Card &c) {
        c.outputs = value & 0x1FU;
        return kOk;
    });
}

uint32_t DO_ReadbackAll(int32_t card, uint32_t *cell) {
    return cardCall("DO_ReadbackAll", card, [&](Card &c) {
        *cell = c.outputs;
        return kOk;
    });
}

uint32_t DO_SetPWM(int32_t card, uint32_t /*channel*/, uint8_t /*duty*/, int32_t /*run*/) {
    return cardCall("DO_SetPWM", card, succeed);
}

uint32_t AI_Enable(int32_t card) {
    return cardCall("AI_Enable", card, succeed);
}

uint32_t AI_Disable(int32_t card) {
    return cardCall("AI_Disable", card, succeed);
}

uint32_t AI_ReadAll(int32_t card, double values[TERVEX_ANALOG_COUNT]) {
    return cardCall("AI_ReadAll", card, [&](Card &) {
        const double readings[TERVEX_ANALOG_COUNT] = {30.0, 45.0, 12000.0, 3300.0, 750.0, 500.0};
        std::copy(std::begin(readings), std::end(readings), values);
        return kOk;
    });
}

uint32_t Speaker_SetFreq(int32_t card, uint32_t /*tone*/) {
    return cardCall("Speaker_SetFreq", card, succeed);
}

uint32_t TERVEX_GenericVendorWrite(int32_t card, uint32_t /*request*/, uint32_t /*value*/,
                                   uint32_t /*index*/, uint32_t /*length*/, void * /*data*/) {
    return cardCall("TERVEX_GenericVendorWrite", card, succeed);
}

} // extern "C"
