// What a check of wdg-check implements: started on one card with the run's profile, it runs on
// the event loop (its timers, the procedures' signals), writes what it found into its case and
// says when it has ended. The runner may stop it at any time: a signal, a time-out, the run's end.
#pragma once

#include <cstdint>

#include <QObject>
#include <QString>

#include "check/Profile.h"
#include "check/RunRecord.h"

class Check : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts on `card`. The check fills `record`'s outcome, reason, measurements and steps (the
    // runner has set its card, name, repetition and start) and emits finished() once, at its end,
    // also when it ends within start(). `record` lives until the check is destroyed.
    virtual void start(int32_t card, const Profile &profile, CaseRecord &record) = 0;

    // The safe end, called when the runner ends the check before it finished: puts back what
    // the check changed on the card (watchdog disarmed, outputs as found, PWM stopped, speaker
    // silent) at once, before returning, and emits nothing afterwards. Also called on a check
    // that has not started or has finished: then it does nothing.
    virtual void stop() = 0;

    // Set by the check when it could not test the card at all (the card is busy, missing, or
    // may not be opened): the run's verdict is then "could not test", not a failure.
    bool couldNotTest() const { return untestable_; }

    // What the check's end could not put back ("the watchdog may still be armed: ..."), set as
    // it ended or was stopped; empty while everything it changed is put back.
    const QString &unsafeEnd() const { return unsafeEnd_; }

signals:
    void finished();
    // The check has let a watchdog that resets the machine run out, its reset run's record at
    // `recordPath`: the machine is to go down within moments, before the check ends.
    void resetAwaited(const QString &recordPath);

protected:
    void markCouldNotTest() { untestable_ = true; }
    void markUnsafeEnd(const QString &problem) {
        unsafeEnd_ = unsafeEnd_.isEmpty() ? problem : unsafeEnd_ + QStringLiteral("; ") + problem;
    }

private:
    bool untestable_ = false;
    QString unsafeEnd_;
};
