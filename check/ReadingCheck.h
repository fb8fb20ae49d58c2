// What the reading checks (status, temperature, analog) share: a reading judged against its
// range, where a reading that is not a number is "not available", never a pass.
#pragma once

#include <optional>

#include <QString>

#include "check/Profile.h"
#include "check/RunRecord.h"

struct JudgedReading {
    std::optional<Measurement> measurement; // empty when the reading is not available
    QString problem;                        // "<name> not available", for that case
};

// `value` against `range`, measured now.
JudgedReading judgedReading(const QString &name, double value, const QString &units,
                            const Range &range);
