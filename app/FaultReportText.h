// The texts of the fault report: the heading, one paragraph per distinct fault, and a fault's
// text cut to a length that fits the report.
#pragma once

#include <vector>

#include <QString>

#include "app/FaultReport.h"

// Characters of a fault's text the report shows; the whole is kept for copying.
constexpr qsizetype ShownFaultLength = 240;

// `text` (of `length` characters as raised) cut to ShownFaultLength, with its length stated.
QString shownFaultText(const QString &text, qsizetype length);

// "An operation failed and was abandoned. 3 faults since this report opened, newest first:"
QString faultReportHeading(int total);

// One paragraph per entry, a line for those dropped; texts cut as shownFaultText() does or,
// for copying, `whole`.
QString faultReportList(const std::vector<FaultReport::Entry> &entries, int dropped, bool whole);
