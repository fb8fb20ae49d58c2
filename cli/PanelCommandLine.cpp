/*
 * Turns the front panel's arguments into PanelOptions, or into an exit status when the program has
 * to end at once. The overload taking streams does the work: it declares the options, lets
 * readCommandLine() parse them and answer, and only then reads the values. The argc/argv overload
 * calls it with the standard streams. Callers must look at which alternative the variant holds
 * before using it.
 */
#include "cli/PanelCommandLine.h"

#include <cstdio>

#include "channel_protocol.h"
#include "cli/CommandLine.h"

namespace {

ProgramHelp panelHelp() {
    return {
        QStringLiteral("wdg-virtual-card"),
        QStringLiteral("Shows and drives the virtual cards of a running wdg-sample."),
        QStringLiteral("Without --pid or --socket it follows the newest running wdg-sample.\n"
                       "\n"
                       "Environment:\n"
                       "  XDG_RUNTIME_DIR  The programs' live channels are found in\n"
                       "                   $XDG_RUNTIME_DIR/%1/; without it only --socket\n"
                       "                   finds one.\n")
            .arg(QLatin1String(tervex::kChannelFolder)),
    };
}

} // namespace

std::variant<PanelOptions, int> readPanelCommandLine(const QStringList &arguments, QTextStream &out,
                                                     QTextStream &err) {
    QCommandLineParser parser;
    const QCommandLineOption pid(QStringLiteral("pid"),
                                 QStringLiteral("Follow the program with this process id."),
                                 QStringLiteral("id"));
    const QCommandLineOption socket(
        QStringLiteral("socket"),
        QStringLiteral("Follow the program whose channel is at this path (TERVEX_SIM_CHANNEL)."),
        QStringLiteral("path"));
    const QCommandLineOption printLed(
        QStringLiteral("print-led"),
        QStringLiteral("Print each colour a card's LED lamp shows as it changes, one line each "
                       "(\"card 0: LED: cyan\"), for scripts that follow the panel."));
    // The panel shows the cards of the program it follows; the card file is the program's.
    QCommandLineOption cards(QStringLiteral("cards"), QString(), QStringLiteral("file"));
    // Declared with a value although the panel refuses it, so that the parser knows the option and
    // the refusal below can quote the file.
    cards.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({pid, socket, printLed, cards});
    const ProgramHelp help = panelHelp();
    if (const auto status = readCommandLine(parser, arguments, help, out, err)) {
        return *status;
    }

    // Comes before the number check: with both --cards and a bad --pid, the user reads about
    // --cards.
    if (parser.isSet(cards)) {
        return refuseCommandLine(
            help.name,
            QStringLiteral("--cards is an option of wdg-sample: the front panel shows the cards "
                           "of the program it follows (wdg-sample --cards %1).")
                .arg(parser.value(cards)),
            err);
    }

    PanelOptions options;
    // Empty without --socket. A --pid given along with it is not refused; both reach the caller.
    options.socketPath = parser.value(socket);
    options.printLed = parser.isSet(printLed);
    if (parser.isSet(pid)) {
        bool ok = false;
        options.pid = parser.value(pid).toLongLong(&ok);
        // Text that is no number, such as "12x", clears ok; 0 and -5 parse but cannot name a
        // process, so they are refused too.
        if (!ok || *options.pid <= 0) {
            return refuseCommandLine(help.name, QStringLiteral("--pid needs a process id."), err);
        }
    }
    return options;
}

std::variant<PanelOptions, int> readPanelCommandLine(int argc, char **argv) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    return readPanelCommandLine(argumentList(argc, argv), out, err);
}
