// A case's measurement by name, for the check suites.
#pragma once

#include <gtest/gtest.h>

#include <QString>

#include "check/RunRecord.h"

// The measurement `name` of `record`; a failed expectation when it has none.
inline const Measurement *measurementOf(const CaseRecord &record, const QString &name) {
    for (const Measurement &each : record.measurements) {
        if (each.name == name) {
            return &each;
        }
    }
    ADD_FAILURE() << "no measurement " << name.toStdString();
    return nullptr;
}
