// What an unattended run found: for each card and check, its outcome, the measurements with their
// limits and units, and the time-stamped steps. The reports (JUnit, JSON, TAP, the summary line)
// are all written from this record, never from the run itself.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QStringList>

enum class Outcome { Pass, Fail, Skip };

// One measured value against its limits; a limit left empty is not checked.
struct Measurement {
    QString name; // "pet_spacing_max", "timeout_after_last_pet", "voltage_12v", ...
    double value = 0.0;
    QString units; // "s", "V", "°C", "%", "" for a count
    std::optional<double> low;
    std::optional<double> high;
    Outcome outcome = Outcome::Pass;
    QDateTime time; // when it was measured
};

// One line of a check's step log.
struct Step {
    QDateTime time;
    QString text;
};

// One check on one card, in one repetition.
struct CaseRecord {
    int32_t card = 0;
    QString check;      // "identity", "timing", "event", ...
    int repetition = 0; // 0 for a run without --repeat; 1, 2, ... with it
    Outcome outcome = Outcome::Pass;
    // Why it failed or was skipped: the measured value against its limits, the refused call, ...
    QString reason;
    std::vector<Measurement> measurements;
    std::vector<Step> steps;
    QDateTime started;
    double seconds = 0.0; // how long the check ran
};

// A card as the run found it.
struct CardIdentity {
    int32_t card = 0;
    QString name;
    uint32_t id = 0;
};

// The whole run.
struct RunRecord {
    QString tool;    // "wdg-check"
    QString version; // the tool's version
    QString kernel;  // the running kernel's release
    QString host;    // the station's host name
    std::vector<CardIdentity> cards;
    std::vector<CaseRecord> cases; // in the order the checks ended
    QDateTime started;
    double seconds = 0.0;
    // Ended early by a signal, the run's time-out or a fault: the cases listed are those that
    // ended; the reports say the run was interrupted.
    bool interrupted = false;
    QString interruption; // "SIGTERM", "time-out after 120 s", ...
    // What the checks' ends could not put back, whether they ended or were stopped: "card 1
    // timing: the watchdog may still be armed: WDG_Stop refused: ...". Empty after a safe end.
    QStringList unsafeEnds;
};
