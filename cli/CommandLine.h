// The command line of both programs: --help and --version, each program's own options, and a
// clear refusal of anything else. Read before any window exists, so that it needs no display.
#pragma once

#include <optional>

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <QTextStream>

// What --help says beyond the options.
struct ProgramHelp {
    QString name;        // the program's file name, "wdg-sample"
    QString description; // one line under the usage
    QString details;     // paragraphs after the options: environment, files; the place of the
                         // documentation follows them
};

// The exit status of a command line refused as wrong, as command-line tools use it.
inline constexpr int kUsageError = 2;

// The arguments as the program was started with them, its own name first.
QStringList argumentList(int argc, char **argv);

// Reads `arguments` with `parser`, to which the caller has added the program's own options;
// --help and --version are added here. Returns the exit status when the program ends at once:
// 0 after writing the help or the version to `out`, kUsageError after writing the refusal of an
// unknown option or an argument to `err`. The program takes no arguments besides options.
std::optional<int> readCommandLine(QCommandLineParser &parser, const QStringList &arguments,
                                   const ProgramHelp &help, QTextStream &out, QTextStream &err);

// Writes "name: problem" and the pointer to --help to `err`; returns kUsageError.
int refuseCommandLine(const QString &name, const QString &problem, QTextStream &err);

// The documentation's folder: share/doc/wdg-sample under the prefix the program runs from; for a
// program of the build tree, the source tree (README.md, docs/, examples/ as installed); else
// where the build installs it.
QString documentationFolder();
