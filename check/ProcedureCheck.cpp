/*
 * Gives a check built on window procedures its case handling: log lines, measurements and faults
 * go into the record that begin() was given, and the case closes once. pass(), fail(), skip() and
 * faults from steps all lead to end(), which runs safeEnd(), settles the outcome and emits
 * finished(). stop() runs safeEnd() too but settles nothing. Both set ended_ before safeEnd(), so
 * whatever the put-backs call in turn cannot end the case again.
 */
#include "check/ProcedureCheck.h"

#include <cerrno>
#include <exception>

#include <QDateTime>

#include "display/CardText.h"
#include "tervex.h"

// Limits are inclusive: 5 against 5 .. 5 passes. NaN fails against any limit given, since its
// comparisons are false, but passes when both sides are empty.
Measurement judged(const QString &name, double value, const QString &units,
                   std::optional<double> low, std::optional<double> high) {
    Measurement measurement;
    measurement.name = name;
    measurement.value = value;
    measurement.units = units;
    measurement.low = low;
    measurement.high = high;
    const bool within = (!low || value >= *low) && (!high || value <= *high);
    measurement.outcome = within ? Outcome::Pass : Outcome::Fail;
    measurement.time = QDateTime::currentDateTime();
    return measurement;
}

QString refusalText(uint32_t status, const char *call) {
    return QStringLiteral("%1 (%2)").arg(callErrorText(status, call), statusMeaning(status));
}

bool statusMeansNotOnCard(uint32_t status) {
    return status == TERVEX_KERNEL_ERROR(EOPNOTSUPP);
}

ProcedureCheck::ProcedureCheck(QObject *parent) : Check(parent) {
    connect(&logs_, &CardLogs::appended, this, [this](int32_t logged, const QString &message) {
        if (logged == testedCard_) {
            addStep(message);
        }
    });
}

// The record is borrowed, not copied, so it must outlive the case's use of it. ended_ is not
// cleared: one object runs one case.
void ProcedureCheck::begin(int32_t card, CaseRecord &record) {
    current_ = &record;
    testedCard_ = card;
    // A log for the card under test; the procedures address no other.
    logs_.reset(card + 1);
}

void ProcedureCheck::stop() {
    if (!current_ || ended_) {
        return;
    }
    ended_ = true;
    safeEnd();
}

// Notes the unsafe end and returns normally, so the caller can try its remaining put-backs. Of
// several faults the first is kept for rethrowing, but each is noted. Exceptions not derived from
// std::exception pass through.
void ProcedureCheck::putBack(const QString &left, const std::function<void()> &body,
                             std::exception_ptr &first) {
    try {
        body();
    } catch (const std::exception &fault) {
        markUnsafeEnd(QStringLiteral("%1: raised: %2").arg(left, QString::fromUtf8(fault.what())));
        if (!first) {
            first = std::current_exception();
        }
    }
}

void ProcedureCheck::putBack(const QString &left, const std::function<void()> &body) {
    std::exception_ptr fault;
    putBack(left, body, fault);
    if (fault) {
        std::rethrow_exception(fault);
    }
}

void ProcedureCheck::runStep(const std::function<void()> &body) {
    try {
        body();
    } catch (const std::exception &fault) {
        faulted("", QString::fromUtf8(fault.what()));
    }
}

// The runner captures this check, so it must not be called after the check is gone. It swallows
// the fault once told: the procedure carries on after the failed step, with the case ended.
StepRunner ProcedureCheck::stepRunner() {
    return [this](const char *name, const std::function<void()> &body) {
        try {
            body();
        } catch (const std::exception &fault) {
            faulted(name, QString::fromUtf8(fault.what()));
        }
    };
}

void ProcedureCheck::faulted(const char *step, const QString &text) {
    const QString raised = QStringLiteral("raised: ") + text;
    // A named step gives "<step> raised: <text>"; a call of the check's own, with an empty name,
    // gives "raised: <text>".
    addStep(*step ? QStringLiteral("%1 %2").arg(QLatin1String(step), raised) : raised);
    if (ended_) {
        // A later fault of the same end (the stop after the step's own): kept with the first.
        if (current_) {
            current_->reason += QStringLiteral("; ") + raised;
        }
        return;
    }
    end(Outcome::Fail, raised);
}

void ProcedureCheck::addStep(const QString &text) {
    if (current_) {
        current_->steps.push_back({QDateTime::currentDateTime(), text});
    }
}

void ProcedureCheck::measure(const Measurement &measurement) {
    if (current_) {
        current_->measurements.push_back(measurement);
    }
}

void ProcedureCheck::pass() {
    end(Outcome::Pass, {});
}

void ProcedureCheck::fail(const QString &reason) {
    end(Outcome::Fail, reason);
}

void ProcedureCheck::skip(const QString &reason) {
    end(Outcome::Skip, reason);
}

bool ProcedureCheck::skipIfNotOnCard(uint32_t status, const QString &part, const char *call) {
    if (!statusMeansNotOnCard(status)) {
        return false;
    }
    skip(QStringLiteral("this card has no %1: %2 answers %3")
             .arg(part, QLatin1String(call), refusalText(status, call)));
    return true;
}

void ProcedureCheck::end(Outcome outcome, const QString &reason) {
    if (ended_ || !current_) {
        return;
    }
    // Set before safeEnd(), so a refusal or fault during the put-back finds the case ended and
    // does not come back in here.
    ended_ = true;
    QString why = reason;
    // Whatever ended the check, nothing it changed stays so.
    try {
        safeEnd();
    } catch (const std::exception &fault) {
        const QString raised =
            QStringLiteral("the safe end raised: ") + QString::fromUtf8(fault.what());
        addStep(raised);
        // A fault in the put-back fails even a passed or skipped case, and its text is joined to
        // any reason already given.
        outcome = Outcome::Fail;
        why = why.isEmpty() ? raised : why + QStringLiteral("; ") + raised;
    }
    bool measuredFailure = false;
    for (const Measurement &measurement : current_->measurements) {
        measuredFailure = measuredFailure || measurement.outcome == Outcome::Fail;
    }
    // A failed measurement turns a pass into a failure, with the reason left empty; a skip stays a
    // skip.
    current_->outcome = outcome == Outcome::Pass && measuredFailure ? Outcome::Fail : outcome;
    current_->reason = why;
    // Sent last, when outcome and reason are in the record for whoever receives it.
    emit finished();
}
