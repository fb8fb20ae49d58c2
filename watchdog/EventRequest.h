// The card library's handler for a card's next watchdog event (IRQ): armed with a restart action,
// aborted, waited for. The library keeps the request; nothing here remembers that one is pending.
#pragma once

#include <cstdint>

#include <QObject>

#include "display/CardNames.h"
#include "procedures/CardLogs.h"

class EventRequest : public QObject {
    Q_OBJECT

public:
    explicit EventRequest(CardLogs &cardLogs, QObject *parent = nullptr);

    // The action code of `choice`, plus 1 when the watchdog timer is to be disabled.
    static uint32_t actionCode(const RestartChoice &choice, bool disableTimer);

    // Arms the handler of `card`'s next event with `action`; logs that it started, or the error.
    void arm(int32_t card, uint32_t action);
    // Aborts `card`'s pending request; logs whether there was one. Any status but 0 is told as
    // nothing to abort, with the status.
    void abort(int32_t card);
    // Waits for `card`'s next event, as long as the library waits; logs nothing.
    void wait(int32_t card);
    // Aborts the pending request of every card the library lists, logging nothing: on closing.
    void abortAll();

signals:
    void armed(int32_t card, uint32_t action);
    void armRefused(int32_t card, uint32_t action, uint32_t status);
    void aborted(int32_t card);
    void nothingToAbort(int32_t card, uint32_t status);
    void waited(int32_t card, uint32_t status);

private:
    CardLogs &logs_;
};
