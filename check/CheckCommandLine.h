// wdg-check's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <QString>
#include <QStringList>
#include <QTextStream>

struct CheckOptions {
    QString cardsPath;          // --cards: the card file; empty for the default cards
    std::vector<int32_t> cards; // --card, each once in the order given; empty for all cards
    QStringList checks;         // what --only and --skip leave, in the order a card runs them
    QString profilePath;        // --profile; empty for the default limits
    int repeat = 0;             // --repeat N; 0 without it
    std::optional<double> timeoutSeconds; // --timeout: the whole run's
    double waitLockSeconds = 0.0;         // --wait-lock: for a card another process holds
    QString junitPath;                    // --junit
    QString jsonPath;                     // --json
    bool tap = false;                     // --tap
    bool allowReset = false;              // --allow-reset
    QString resumePath;                   // --resume
};

// The exit statuses of a run.
enum CheckExit : int {
    AllPassed = 0,
    CheckFailed = 1,
    Misuse = 2,
    CouldNotTest = 3,
    AllSkipped = 4,
    SignalBase = 128, // + the signal's number
};

// The options, or the exit status when the program ends at once (help, version, a refusal).
std::variant<CheckOptions, int> readCheckCommandLine(const QStringList &arguments, QTextStream &out,
                                                     QTextStream &err);
