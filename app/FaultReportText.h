// The texts of the fault report: the heading, one paragraph per distinct fault, and a fault's
// text cut to a length that fits the report.
#pragma once

#include <vector>

#include <QString>

#include "app/FaultReport.h"
#include "procedures/FaultText.h"

// `text` (of `length` characters as raised) cut to ShownFaultLength, with its length stated.
QString shownFaultText(const QString &text, qsizetype length);

// "An operation failed and was abandoned. 3 faults since this report opened, newest first:"
QString faultReportHeading(int total);

// How the report lists its entries, each with the card library call that raised it and the
// card: as it shows them, or as Copy gives them, each text whole and each time with its date.
enum class ListedFor { Showing, Copying };

// One paragraph per entry, a line for those dropped; texts cut as shownFaultText() does unless
// copied.
QString faultReportList(const std::vector<FaultReport::Entry> &entries, int dropped, ListedFor use);

// The first line of a copied report: the program and its version, and when it was copied
// ("wdg-sample 1.4.0, copied 2027-01-02 13:40:07").
QString faultReportOrigin(const QString &program, const QString &version, const QDateTime &copied);
