// wdg-virtual-card's command line: which program to follow, --print-led, --help and --version.
#pragma once

#include <optional>
#include <variant>

#include <QString>
#include <QStringList>
#include <QTextStream>

struct PanelOptions {
    std::optional<qint64> pid; // --pid: the program with this process id
    QString socketPath;        // --socket: the channel at this path
    bool printLed = false;     // --print-led: each LED colour on standard output
};

// The options, or the exit status when the program ends at once (help, version, a refusal).
std::variant<PanelOptions, int> readPanelCommandLine(const QStringList &arguments, QTextStream &out,
                                                     QTextStream &err);
// The same on the process's own arguments and standard streams.
std::variant<PanelOptions, int> readPanelCommandLine(int argc, char **argv);
