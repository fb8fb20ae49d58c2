// The reports of a run, each written from its RunRecord alone: the counts line that ends the
// standard output, TAP 14 for the standard output, JUnit XML and JSON for files.
#pragma once

#include "check/RunRecord.h"

#include <QString>

// "N passed, N failed, N skipped" over the cases that ended.
QString countsLine(const RunRecord &record);
