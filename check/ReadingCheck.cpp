#include "check/ReadingCheck.h"

#include <cmath>

#include "check/ProcedureCheck.h"

JudgedReading judgedReading(const QString &name, double value, const QString &units,
                            const Range &range) {
    JudgedReading judgedValue;
    if (!std::isfinite(value)) {
        judgedValue.problem = name + QStringLiteral(" not available");
        return judgedValue;
    }
    judgedValue.measurement = judged(name, value, units, range.low, range.high);
    return judgedValue;
}
