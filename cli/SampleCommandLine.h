// wdg-sample's command line: --help and --version only.
#pragma once

#include <optional>

#include <QStringList>
#include <QTextStream>

// Returns the exit status when the program ends at once (help, version, a refused argument).
std::optional<int> readSampleCommandLine(const QStringList &arguments, QTextStream &out,
                                         QTextStream &err);
// The same on the process's own arguments and standard streams.
std::optional<int> readSampleCommandLine(int argc, char **argv);
