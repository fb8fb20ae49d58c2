// What the reading checks (temperature, analog) share: a reading judged against its range, where
// a reading that is not a number is "not available", never a pass. A range with neither limit
// stands for a sensor the card lacks: its missing reading is noted, not failed.
#pragma once

#include <optional>

#include <QString>

#include "check/Profile.h"
#include "check/RunRecord.h"

struct JudgedReading {
    std::optional<Measurement> measurement; // empty when the reading is not available
    QString problem;                        // "<name> not available", for that case
    QString note; // "<name> not available; no limit is set", for a sensor the card lacks
};

// `value` against `range`, measured now.
JudgedReading judgedReading(const QString &name, double value, const QString &units,
                            const Range &range);
