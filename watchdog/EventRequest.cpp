#include "watchdog/EventRequest.h"

#include "procedures/CardCall.h"
#include "tervex.h"

EventRequest::EventRequest(CardLogs &cardLogs, QObject *parent) : QObject(parent), logs_(cardLogs) {
    setObjectName(QStringLiteral("EventRequest"));
}

uint32_t EventRequest::actionCode(const RestartChoice &choice, bool disableTimer) {
    return choice.base + (disableTimer ? 1u : 0u);
}

void EventRequest::arm(int32_t card, uint32_t action) {
    const uint32_t status = cardCall("WDG_HandleEvent", WDG_HandleEvent, card, action);
    if (!logs_.succeeded(card, status, "WDG_HandleEvent")) {
        emit armRefused(card, action, status);
        return;
    }
    logs_.AddCardLog(
        card,
        QStringLiteral("Watchdog event handler started, press \"Abort IRQ Detect\" to cancel."));
    emit armed(card, action);
}

void EventRequest::abort(int32_t card) {
    if (const uint32_t status = cardCall("WDG_AbortEventRequest", WDG_AbortEventRequest, card);
        status != 0) {
        logs_.AddCardLog(card, QStringLiteral("No IRQ request to abort."));
        emit nothingToAbort(card, status);
        return;
    }
    logs_.AddCardLog(card, QStringLiteral("Aborting IRQ detection."));
    emit aborted(card);
}

void EventRequest::wait(int32_t card) {
    emit waited(card, cardCall("WDG_WaitForEvent", WDG_WaitForEvent, card));
}

void EventRequest::abortAll() {
    const int32_t count = cardCount();
    for (int32_t card = 0; card < count; ++card) {
        cardCall("WDG_AbortEventRequest", WDG_AbortEventRequest, card);
    }
}
