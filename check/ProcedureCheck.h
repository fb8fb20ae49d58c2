// A check that drives the window's procedures: it gives them a card log of its own, whose every
// line becomes a time-stamped step of the case, and a step runner that takes a fault raised in one
// of their steps as the check's failure ("raised: <text>") and ends the check safely. A check
// built on it says what it measured, ends once and puts back what it changed in safeEnd().
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

#include <QString>

#include "check/Check.h"
#include "procedures/CardLogs.h"
#include "procedures/StepRunner.h"

// `value` against `low` .. `high`, either side left empty unchecked, measured now.
Measurement judged(const QString &name, double value, const QString &units,
                   std::optional<double> low, std::optional<double> high);

// A card library call's refusal as the window words it, with what its status means:
// "Error 1095 from WDGHandleEvent. (EOPNOTSUPP: Operation not supported)".
QString refusalText(uint32_t status, const char *call);

// Whether `status` says the card has no such part (EOPNOTSUPP), rather than that it failed.
bool statusMeansNotOnCard(uint32_t status);

class ProcedureCheck : public Check {
    Q_OBJECT

public:
    explicit ProcedureCheck(QObject *parent = nullptr);

    // Puts back what the check changed (safeEnd()), unless it has ended already; emits nothing.
    void stop() final;

protected:
    // Starts the case on `card`: the step log follows the card's log from here on.
    void begin(int32_t card, CaseRecord &record);

    // Puts back what the check changed on the card, whatever is still changed: called once, as
    // the check ends or is stopped. A fault it raises fails the case, or goes on from stop().
    virtual void safeEnd() = 0;

    // Runs `body`, one put-back of safeEnd() that leaves `left` ("the speaker may still sound")
    // should it fail. A fault it raises is the end's unsafe end "<left>: raised: <text>" and is
    // kept in `first`, unless a fault is kept already, to go on once every put-back was tried.
    void putBack(const QString &left, const std::function<void()> &body, std::exception_ptr &first);
    // The same for the only put-back of an end: its fault goes on at once.
    void putBack(const QString &left, const std::function<void()> &body);

    // Runs `body`, a call into a procedure, as a step: a fault it raises fails the check.
    void runStep(const std::function<void()> &body);
    // The runner the check's procedures are made with.
    StepRunner stepRunner();

    void addStep(const QString &text);
    // Adds `measurement`; a measurement outside its limits fails the case when it ends.
    void measure(const Measurement &measurement);

    // Ends the case once (later ends are ignored), after safeEnd(): passed unless a measurement
    // failed.
    void pass();
    void fail(const QString &reason);
    void skip(const QString &reason);
    // Skips the check when `status`, the answer of `call`, says the card has no such part at all
    // (a Linux card's card file names none): "this card has no <part>: <call> answers ...".
    // False, and nothing done, for any other status.
    bool skipIfNotOnCard(uint32_t status, const QString &part, const char *call);
    bool hasEnded() const { return ended_; }

    CardLogs &cardLogs() { return logs_; }
    int32_t card() const { return testedCard_; }

private:
    void end(Outcome outcome, const QString &reason);
    // A fault one of the procedures' steps (`step`, or "" for a call of the check's) let out.
    void faulted(const char *step, const QString &text);

    CardLogs logs_;
    CaseRecord *current_ = nullptr;
    int32_t testedCard_ = kNoCard;
    bool ended_ = false;
};
