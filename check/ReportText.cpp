// Texts that every report shares.
#include "check/Reports.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

qsizetype casesWith(const RunRecord &record, Outcome outcome) {
    return std::count_if(record.cases.begin(), record.cases.end(),
                         [outcome](const CaseRecord &c) { return c.outcome == outcome; });
}

// These are all the outcomes outcomeName() knows, so the three numbers add up to the number of
// cases; a new outcome needs a place in both.
QString countsLine(const RunRecord &record) {
    return QStringLiteral("%1 passed, %2 failed, %3 skipped")
        .arg(casesWith(record, Outcome::Pass))
        .arg(casesWith(record, Outcome::Fail))
        .arg(casesWith(record, Outcome::Skip));
}

const char *outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Pass:
        return "pass";
    case Outcome::Fail:
        return "fail";
    case Outcome::Skip:
        return "skip";
    }
    // Reached only by a value outside the enumeration. Without a default label, a compiler can
    // warn when an outcome is added and not handled.
    return "";
}

QString caseName(const CaseRecord &record) {
    // Repetition 0 stands for a run that does not repeat.
    if (record.repetition == 0) {
        return record.check;
    }
    return QStringLiteral("%1#%2").arg(record.check, QString::number(record.repetition));
}

// The repetition is left out: repeats of a check share a class and differ only in caseName().
QString caseClassname(const CaseRecord &record) {
    return QStringLiteral("wdg-check.card%1.%2").arg(record.card).arg(record.check);
}

namespace {

// Infinity equals its own truncation, so it has to be ruled out first.
bool isWhole(double value) {
    return std::isfinite(value) && value == std::trunc(value);
}

} // namespace

// Value and limits share one format, so a single fraction among them gives all of them decimals: 5
// against a low of 4.5, without units, reads "5.000 at least 4.500".
QString measurementText(const Measurement &measurement) {
    // Counts read as whole numbers, everything else with three decimals.
    const bool count = measurement.units.isEmpty() && isWhole(measurement.value) &&
                       (!measurement.low || isWhole(*measurement.low)) &&
                       (!measurement.high || isWhole(*measurement.high));
    auto quantity = [&](double value) {
        QString text = count ? QString::number(value, 'f', 0) : QString::number(value, 'f', 3);
        if (!measurement.units.isEmpty()) {
            text += QLatin1Char(' ') + measurement.units;
        }
        return text;
    };
    QString text = measurement.name + QLatin1Char(' ') + quantity(measurement.value);
    if (!measurement.low && !measurement.high) {
        return text;
    }
    // The wording follows the stored outcome and does not compare again, since rounding can hide
    // the difference: 5.0004 s against a high of 5 s reads "5.000 s not at most 5.000 s".
    text += measurement.outcome == Outcome::Fail ? QStringLiteral(" not ") : QStringLiteral(" ");
    if (measurement.low && measurement.high) {
        text += QStringLiteral("within %1 .. %2")
                    .arg(quantity(*measurement.low), quantity(*measurement.high));
    } else if (measurement.low) {
        text += QStringLiteral("at least ") + quantity(*measurement.low);
    } else {
        text += QStringLiteral("at most ") + quantity(*measurement.high);
    }
    return text;
}

QString caseMessage(const CaseRecord &record) {
    QStringList parts;
    for (const Measurement &measurement : record.measurements) {
        if (measurement.outcome == Outcome::Fail) {
            parts << measurementText(measurement);
        }
    }
    // A reason may be the very text of a failed measurement, as resumeVerdict() sets it; it is
    // then not said twice.
    if (!record.reason.isEmpty() && !parts.contains(record.reason)) {
        parts << record.reason;
    }
    // A failed or skipped case still gets a word here, so that only a pass can have an empty
    // message.
    if (parts.isEmpty()) {
        switch (record.outcome) {
        case Outcome::Pass:
            return {};
        case Outcome::Fail:
            return QStringLiteral("failed");
        case Outcome::Skip:
            return QStringLiteral("skipped");
        }
    }
    return parts.join(QStringLiteral("; "));
}

QString interruptionMessage(const RunRecord &record) {
    QString message = QStringLiteral("run interrupted: ") +
                      (record.interruption.isEmpty() ? QStringLiteral("no reason recorded")
                                                     : record.interruption);
    // A case the run was interrupted in is not among the cases: this is the only word on what
    // its end left.
    if (const QString unsafe = unsafeEndMessage(record); !unsafe.isEmpty()) {
        message += QStringLiteral("; ") + unsafe;
    }
    return message;
}

// The empty text is the sign for "nothing to tell" that interruptionMessage() tests for.
QString unsafeEndMessage(const RunRecord &record) {
    if (record.unsafeEnds.isEmpty()) {
        return {};
    }
    return QStringLiteral("the safe end did not succeed: ") +
           record.unsafeEnds.join(QStringLiteral("; "));
}

QString isoTime(const QDateTime &time) {
    if (!time.isValid()) {
        return {};
    }
    // A local time prints without its offset: fix the offset it has at that moment.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}
