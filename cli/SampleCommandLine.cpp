/*
 * Answers the command line of a program that has no options of its own: an empty result means
 * carry on, a number is the exit status. The argc/argv overload supplies the standard streams, and
 * the other one passes a bare parser and the help text to readCommandLine.
 */
#include "cli/SampleCommandLine.h"

#include <cstdio>

#include "cardlib/core/channel_name.h"
#include "cli/CommandLine.h"

namespace {

ProgramHelp sampleHelp() {
    // Only the numbered markers are filled in; "<pid>" stays in the text for the user to replace.
    const QString channel =
        QStringLiteral("$XDG_RUNTIME_DIR/%1/%2<pid>%3")
            .arg(QLatin1String(tervex::kChannelFolder), QLatin1String(tervex::kChannelPrefix),
                 QLatin1String(tervex::kChannelSuffix));
    // Both values go in with one arg() call, so a "%2" inside the channel path would not be taken
    // for a marker, as it would with chained calls.
    return {
        QStringLiteral("wdg-sample"),
        QStringLiteral("Exercises watchdog cards with digital and analog I/O by hand, in one\n"
                       "window with a message log per card."),
        QStringLiteral(
            "Environment (read by the bundled card library):\n"
            "  TERVEX_SIM_CONFIG   The card file: the cards to show, virtual cards and Linux\n"
            "                      cards. Without it, two virtual cards; no device is opened\n"
            "                      unless the card file names it.\n"
            "  TERVEX_SIM_TRACE    A file that receives one JSON line per card library call.\n"
            "  TERVEX_SIM_CHANNEL  The path of the live channel's socket, or \"off\".\n"
            "  XDG_RUNTIME_DIR     Without TERVEX_SIM_CHANNEL the live channel is at\n"
            "                      %1;\n"
            "                      no channel without XDG_RUNTIME_DIR.\n"
            "\n"
            "Card files: any path in TERVEX_SIM_CONFIG; examples in %2/examples/\n")
            .arg(channel, documentationFolder()),
    };
}

} // namespace

std::optional<int> readSampleCommandLine(const QStringList &arguments, QTextStream &out,
                                         QTextStream &err) {
    QCommandLineParser parser;
    // sampleHelp() runs on every start, not just for --help.
    return readCommandLine(parser, arguments, sampleHelp(), out, err);
}

std::optional<int> readSampleCommandLine(int argc, char **argv) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    return readSampleCommandLine(argumentList(argc, argv), out, err);
}
