// The event check: the handler of the card's next watchdog event armed with "Do Not Restart", the
// watchdog let time out by the window's timing test, then the event asked for: reported by
// WDG_WaitForEvent once the watchdog timed out (and not before), and the request taken by it (an
// abort then finds none pending). A kind of card without events is skipped, saying so.
#pragma once

#include <cstdint>
#include <functional>

#include "check/ProcedureCheck.h"
#include "check/TimingCheck.h"
#include "watchdog/EventRequest.h"
#include "watchdog/TimingTest.h"

class EventCheck : public ProcedureCheck {
    Q_OBJECT

public:
    // `allowReset`: the run may let the watchdog of a card that resets the machine run out.
    explicit EventCheck(bool allowReset, QObject *parent = nullptr);

    void start(int32_t card, const Profile &profile, CaseRecord &record) override;
    // The milliseconds the test's times are taken from (the virtual card's clock in tests).
    void setClock(std::function<qint64()> milliseconds) { test.setClock(std::move(milliseconds)); }

    // The action the handler is armed with: "Do Not Restart", the timer left enabled.
    static uint32_t askedAction();

protected:
    void safeEnd() override;

private:
    void armed();
    void timedOut();
    void ended(TimingTest::End why);

    bool resetAllowed;
    EventRequest events;
    TimingTest test;
    TimingRecord told;
    TimingLimits limits;
    bool linuxCard = false;
    bool pending = false; // the request is armed and no event has taken it
    QString problem;      // what the event did wrong, found as the test ran
};
