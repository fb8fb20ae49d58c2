// The reports of a run, each written from its RunRecord alone: the counts line that ends the
// standard output, TAP 14 for the standard output, JUnit XML and JSON for files.
#pragma once

#include "check/RunRecord.h"

#include <optional>

#include <QByteArray>
#include <QString>

// How many of the cases that ended have this outcome.
qsizetype casesWith(const RunRecord &record, Outcome outcome);
// "N passed, N failed, N skipped" over the cases that ended.
QString countsLine(const RunRecord &record);

// "pass", "fail", "skip".
const char *outcomeName(Outcome outcome);
// The name a case goes by in every report: its check, with the repetition apart when the run
// repeats ("timing#2"), so that consumers that keep one case per name keep them all.
QString caseName(const CaseRecord &record);
// The case's class in JUnit terms: "wdg-check.card<N>.<check>".
QString caseClassname(const CaseRecord &record);
// A measured value against its limits, with its units:
// "timeout_after_last_pet 5.412 s not within 3.800 s .. 5.000 s".
QString measurementText(const Measurement &measurement);
// Why a case failed or was skipped: each failed measurement against its limits, then the
// case's reason where it adds to them.
QString caseMessage(const CaseRecord &record);
// "run interrupted: <why>", for a run that was, and what its checks' ends could not put back.
QString interruptionMessage(const RunRecord &record);
// "the safe end did not succeed: <each unsafe end>"; empty after a safe end.
QString unsafeEndMessage(const RunRecord &record);
// ISO 8601 with milliseconds and the offset from UTC ("2027-01-02T15:47:30.125+01:00"); empty
// for a time that was never set.
QString isoTime(const QDateTime &time);

// JUnit XML as CI systems read it: one suite, one test case per case.
QByteArray junitReport(const RunRecord &record);
// The whole record as JSON.
QByteArray jsonReport(const RunRecord &record);

// TAP 14, un-nested. In parts, so that a run can print each case as it ends: the header, each
// case numbered from 1, then the end (the plan, or "Bail out!" for an interrupted run).
QByteArray tapHeader();
QByteArray tapCase(const CaseRecord &record, int number);
QByteArray tapEnd(const RunRecord &record);
// All of it at once.
QByteArray tapReport(const RunRecord &record);

// Writes a report under path whole or not at all: the text goes to a temporary file in the same
// folder, which then takes the name. Returns why it could not be written, if it could not.
std::optional<QString> writeReportFile(const QString &path, const QByteArray &content);
