// wdg-sample's command line: --cards, --help and --version.
#pragma once

#include <variant>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <QTextStream>

struct SampleOptions {
    QString cardsPath; // --cards: the card file, in place of TERVEX_SIM_CONFIG; empty without it
};

// --cards FILE, as every program that opens the cards takes it; `what` ends "Show" or "Check".
QCommandLineOption cardFileOption(const QString &what);
// The card file --cards gave (the last one given counts, as with any option given twice; empty
// without it), or the refusal's exit status for an empty name.
std::variant<QString, int> cardFilePath(const QCommandLineParser &parser,
                                        const QCommandLineOption &option, const QString &name,
                                        QTextStream &err);

// The options, or the exit status when the program ends at once (help, version, a refusal).
std::variant<SampleOptions, int> readSampleCommandLine(const QStringList &arguments,
                                                       QTextStream &out, QTextStream &err);
// The same on the process's own arguments and standard streams.
std::variant<SampleOptions, int> readSampleCommandLine(int argc, char **argv);

// Hands the card file of --cards to the card library, which reads it from TERVEX_SIM_CONFIG on
// its first use: the command line wins over the environment. Nothing without --cards.
void useCardFile(const SampleOptions &options);
