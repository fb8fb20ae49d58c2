// wdg-sample's command line: --cards, --help and --version.
#pragma once

#include <variant>

#include <QString>
#include <QStringList>
#include <QTextStream>

struct SampleOptions {
    QString cardsPath; // --cards: the card file, in place of TERVEX_SIM_CONFIG; empty without it
};

// The options, or the exit status when the program ends at once (help, version, a refusal).
std::variant<SampleOptions, int> readSampleCommandLine(const QStringList &arguments,
                                                       QTextStream &out, QTextStream &err);
// The same on the process's own arguments and standard streams.
std::variant<SampleOptions, int> readSampleCommandLine(int argc, char **argv);

// Hands the card file of --cards to the card library, which reads it from TERVEX_SIM_CONFIG on
// its first use: the command line wins over the environment. Nothing without --cards.
void useCardFile(const SampleOptions &options);
