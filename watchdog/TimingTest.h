// The watchdog timing test: arm a card's watchdog, pet it five times a second apart, then watch
// it until it times out, logging each step to the card's log. One test runs at a time, on the
// card it was started on, whichever card is selected later. A watchdog the test armed is never
// left counting unpetted: whatever ends the test before the time-out (cancel, a new test, a call
// that fails or raises a fault, its owner's end) stops it, and a stop that does not succeed is
// never logged as one.
#pragma once

#include <cstdint>
#include <functional>

#include <QObject>
#include <QString>

#include "procedures/CardLogs.h"
#include "procedures/StepRunner.h"

class QTimer;

class TimingTest : public QObject {
    Q_OBJECT

public:
    // Pets per test, then the wait for the time-out.
    static constexpr uint32_t kPetsPerTest = 5;
    // The watchdog period the test asks for, in milliseconds.
    static constexpr uint32_t kArmedPeriodMs = 4000;
    // The timer's interval: a pet a second, then a status read ten times a second.
    static constexpr int kPetIntervalMs = 1000;
    static constexpr int kWaitIntervalMs = 100;

    enum class Phase {
        Idle,    // no test runs
        Petting, // WDGPetTimer on each tick
        Waiting, // WDGWaitTimer on each tick
    };
    Q_ENUM(Phase)

    // Why a test ended.
    enum class End {
        TimedOut,      // the watchdog timed out in the wait phase, as the test expects
        TimedOutEarly, // it timed out before the pets were done
        Cancelled,     // cancel()
        Restarted,     // start() while it ran
        Stopped,       // end(): its owner ended it, as the window does on closing
        StopFailed,    // the stop that ended it was refused or raised: the watchdog may count on
        ReadFailed,    // a status read was refused
        PetFailed,     // a pet was refused
        Fault,         // one of its steps raised a fault
    };
    Q_ENUM(End)

    // Its steps run through `stepRunner` under the name "timing test".
    TimingTest(CardLogs &cardLogs, StepRunner stepRunner, QObject *parent = nullptr);

    // Ends a running test (logging "Watchdog timing cancelled." to its card, unless that is
    // `card`), then arms `card`: the period request, the reset duration and the start, each
    // logged and ending the click where it is refused. A stop that raises ends the call before
    // anything is armed; the fault goes on to the caller, as do faults of the arming calls.
    void start(int32_t card);
    // Ends a running test and logs "Watchdog timing cancelled." to the card under test (which
    // may not be `selectedCard`); with none running, logs "Watchdog timing was not running."
    // to `selectedCard`.
    void cancel(int32_t selectedCard);
    // Ends a running test with its card stopped, logging nothing more than a stop that does
    // not succeed: the window's close. A stop fault goes on to the caller.
    void end();

    Phase phase() const { return currentPhase_; }
    bool isRunning() const { return currentPhase_ != Phase::Idle; }
    // The card of the running or last test; NoCard before the first start.
    int32_t testedCard() const { return testCard_; }
    // The pets the card of the running or last test took in it.
    uint32_t petCount() const { return pets_; }

    // The milliseconds the signals' times are taken from: a monotonic clock unless set.
    void setClock(std::function<qint64()> milliseconds);

signals:
    // Times are milliseconds since the start was issued.
    void started(int32_t card);
    // A call of the test that `card` refused with `status` (its C name: "WDG_Start"): an arming
    // call (nothing is armed), a status read or the stop.
    void refused(int32_t card, const QString &call, uint32_t status);
    void petted(int32_t card, uint32_t pet, qint64 atMs);
    void petRefused(int32_t card, uint32_t pet, uint32_t status, qint64 atMs);
    void waiting(int32_t card, qint64 atMs);
    void timedOut(int32_t card, qint64 atMs);
    void timedOutEarly(int32_t card, qint64 atMs);
    // Once per started test, last. A stop that failed is told as StopFailed whatever caused it.
    void ended(int32_t card, TimingTest::End why);

private:
    // The steps of the two phases, one per tick of WDGTime.
    void WDGPetTimer();
    void WDGWaitTimer();
    void tick();

    // The status read of a step: false when it was refused, which ends the test.
    bool readRunning(bool &running);
    // Stops the timer, then the card under test. False after a refusal, a fault goes on; either is
    // logged as leaving the watchdog maybe armed and told as ended(StopFailed). After a success
    // the caller tells why the test ended.
    bool stopCard();
    // Stops the timer: no test runs from here on. Without a stop, only after a time-out.
    void finish();
    // Ends a test still running after a fault in one of its steps; a fault of the stop is
    // reported after the step's own.
    void endAfterFault() noexcept;

    // `operation` on `card`, named `call`; a refusal is logged and told.
    template <class... Parameters, class... Arguments>
    bool accepted(const char *call, uint32_t(TERVEX_CALL *operation)(int32_t, Parameters...),
                  int32_t card, Arguments &&...arguments);

    qint64 sinceStart() const;

    CardLogs &logs_;
    StepRunner runner_;
    QTimer *const wdgTime_;
    Phase currentPhase_ = Phase::Idle;
    int32_t testCard_ = kNoCard;
    uint32_t pets_ = 0;
    std::function<qint64()> clock_;
    qint64 startedAt_ = 0;
};
