// The event check: the handler of the card's next watchdog event armed with "Do Not Restart", the
// watchdog let time out by the window's timing test, then the event asked for: reported by
// WDG_WaitForEvent once the watchdog timed out (and not before), and the request taken by it (an
// abort then finds none pending). A kind of card without events is skipped, saying so.
#pragma once

#include <cstdint>

#include "check/ProcedureCheck.h"
#include "check/TimingCheck.h"
#include "watchdog/EventRequest.h"
#include "watchdog/TimingTest.h"

class EventCheck : public TimingTestCheck {
    Q_OBJECT

public:
    // `allowReset`: the run may let the watchdog of a card that resets the machine run out.
    explicit EventCheck(bool allowReset, QObject *parent = nullptr);

    void start(int32_t card, const Profile &profile, CaseRecord &record) override;

    // The action the handler is armed with: "Do Not Restart", the timer left enabled.
    static uint32_t askedAction();

protected:
    void testEnded(TimingTest::End why) override { judgeEnd(why, problem_); }
    void safeEnd() override;

private:
    // The test, once the handler is armed.
    void armed(const Profile &profile);
    void timedOut();

    EventRequest events_;
    bool pending_ = false; // the request is armed and no event has taken it
    QString problem_;      // what the event did wrong, found as the test ran
};
