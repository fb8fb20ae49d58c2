// The timing check: the window's timing test as it stands (the 4 s period, the start, five pets a
// second apart, the wait), judged from what the test reports: every pet accepted, the pets spaced
// within their limits, no time-out while petting, the time-out seen within its window after the
// last pet. A card whose time-out resets the machine is refused unless the run allows it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "check/ProcedureCheck.h"
#include "check/ResetRecord.h"
#include "watchdog/TimingTest.h"

// Whether a card's time-out resets the machine, and how that was learnt.
struct ResetAnswer {
    bool resets = true;
    QString how; // for the step log: what the card library said, or why it counts as resetting
};

// The card library's answer for `card` (cardTimeoutResets): a library without the answer, or a
// card that cannot give it, counts as resetting, the safe assumption.
ResetAnswer timeoutResets(int32_t card);

// Where a reset run on `card` keeps its record: wdg-check/reset-run-card<N>.jsonl in the user's
// state folder ($XDG_STATE_HOME, else ~/.local/state), on the machine's own disk.
QString resetRecordPath(int32_t card);

// The skip of a check that would let the watchdog of a card that resets the machine run out.
extern const QString kResetRefusedText;

// Whether card `card` is a Linux card of the card file the library reads (TERVEX_SIM_CONFIG):
// such a card tells a time-out a second after the kernel's watchdog fired.
bool isLinuxCard(int32_t card);

// After the time-out the timing test saw: stops `card`'s watchdog, which a time-out wrongly told
// (a status read that failed without saying so) would leave counting unpetted. The step it logs
// and, where the watchdog may count on, the problem.
struct Disarmed {
    QString step;
    QString problem;
};
Disarmed disarmAfterTimeOut(int32_t card);

// What a timing test told, as it told it, and the verdict drawn from it.
class TimingRecord {
public:
    // Follows `test`'s signals for the test it starts on `card`; `ended` follows the test's end.
    void follow(TimingTest &test, int32_t card, std::function<void(TimingTest::End)> ended);

    // The test ended or never started: what it was refused, if anything.
    QString refusal() const { return refusals_.empty() ? QString() : refusals_.front(); }
    uint32_t pets() const { return static_cast<uint32_t>(petTimes_.size()); }
    bool started() const { return hasStarted_; }
    bool timedOutEarly() const { return early_; }
    // Milliseconds from the start: the last accepted pet (the start without one), the time-out.
    qint64 lastPetMs() const { return petTimes_.empty() ? 0 : petTimes_.back(); }
    std::optional<qint64> timeOutMs() const { return timeOut_; }

    // pets_accepted, pet_spacing_max, pet_spacing_min (the start to the first pet and between
    // pets) and timeout_after_last_pet, each against its limit; what the test reached only.
    std::vector<Measurement> measurements(const TimingLimits &limits, bool linuxCard) const;
    // The time-out's window after the last pet, in seconds.
    static std::pair<double, double> timeoutWindow(const TimingLimits &limits, bool linuxCard);
    // Why the test's end is a failure where no measurement says it; empty for a time-out.
    QString endReason(TimingTest::End why) const;
    // After a stop that did not succeed: "the watchdog may still be armed: " and why.
    QString stopProblem() const;

private:
    bool hasStarted_ = false;
    bool early_ = false;
    std::vector<qint64> petTimes_;
    std::optional<qint64> timeOut_;
    QStringList refusals_; // in the order the test was refused
    QString stopRefusal_;  // the stop's, when it was refused
};

// A check that runs the window's timing test on its card and judges its end: the base of the
// timing and event checks.
class TimingTestCheck : public ProcedureCheck {
    Q_OBJECT

public:
    // The milliseconds the test's times are taken from (the virtual card's clock in tests).
    void setClock(std::function<qint64()> milliseconds) { test.setClock(std::move(milliseconds)); }

protected:
    // `checkName`: the check's name, which its reset run's record keeps. `allowReset`: the run
    // may let the watchdog of a card that resets the machine run out.
    TimingTestCheck(const char *checkName, bool allowReset, QObject *parent);

    // Takes the profile's limits for the case on card(). False, with the case skipped, where the
    // card's time-out resets the machine and the run does not allow it.
    bool mayLetTimeOut(const Profile &profile);
    // Starts the test on card(); a refused arming call fails the case. Where the card's time-out
    // is to reset the machine, the reset run's record is kept from the last pet on.
    void startTest();
    // The test has ended: its measurements, the watchdog disarmed after a time-out, then the
    // case's end, failed by the test's end, else by `problem` (what the check found itself).
    void judgeEnd(TimingTest::End why, const QString &problem);
    // The test has ended, as the check judges it; judgeEnd() with no problem of its own unless
    // the check has one.
    virtual void testEnded(TimingTest::End why) { judgeEnd(why, {}); }
    void safeEnd() override;

    TimingTest test;
    TimingRecord told;
    TimingLimits limits;
    bool linuxCard = false;

private:
    // The reset run's record, from the last pet on: the machine goes down at the time-out.
    void recordReset();

    const char *checkName_;
    bool resetAllowed_;
    bool resets_ = false;
    std::unique_ptr<ResetRecordWriter> resetRecord_;
};

class TimingCheck : public TimingTestCheck {
    Q_OBJECT

public:
    explicit TimingCheck(bool allowReset, QObject *parent = nullptr);

    void start(int32_t card, const Profile &profile, CaseRecord &record) override;
};
