/*
 * Turns one value into a measurement with its verdict or, when the value is NaN or infinite, into
 * a problem or a note; exactly one of the three is filled.
 */
#include "check/ReadingCheck.h"

#include <cmath>

#include "check/ProcedureCheck.h"

JudgedReading judgedReading(const QString &name, double value, const QString &units,
                            const Range &range) {
    JudgedReading judgedValue;
    if (!std::isfinite(value)) {
        if (!range.low && !range.high) {
            judgedValue.note = name + QStringLiteral(" not available; no limit is set");
        } else {
            judgedValue.problem = name + QStringLiteral(" not available");
        }
        return judgedValue;
    }
    judgedValue.measurement = judged(name, value, units, range.low, range.high);
    return judgedValue;
}
