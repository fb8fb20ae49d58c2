// Texts that every report shares.
#include "check/Reports.h"

#include <algorithm>

QString countsLine(const RunRecord &record) {
    auto count = [&record](Outcome outcome) {
        return std::count_if(record.cases.begin(), record.cases.end(),
                             [outcome](const CaseRecord &c) { return c.outcome == outcome; });
    };
    return QStringLiteral("%1 passed, %2 failed, %3 skipped")
        .arg(count(Outcome::Pass))
        .arg(count(Outcome::Fail))
        .arg(count(Outcome::Skip));
}
