/*
 * Reads wdg-sample's arguments into SampleOptions and passes a chosen card file on through the
 * environment. readSampleCommandLine() lets readCommandLine() parse first, then takes the path
 * from cardFilePath(); either step can end the program with an exit status instead. An empty path
 * stands for "no --cards" throughout, which is why an empty name is refused. useCardFile() is a
 * separate step for the caller, due before the card library's first use.
 */
#include "cli/SampleCommandLine.h"

#include <cstdio>

#include <QFile>

#include "channel_protocol.h"
#include "cli/CommandLine.h"

namespace {

ProgramHelp sampleHelp() {
    const QString channel =
        QStringLiteral("$XDG_RUNTIME_DIR/%1/%2<pid>%3")
            .arg(QLatin1String(tervex::kChannelFolder), QLatin1String(tervex::kChannelPrefix),
                 QLatin1String(tervex::kChannelSuffix));
    // %1 is the channel path built above and %2 the documentation folder, although %2 comes first
    // in the text. One arg() call fills both, so a percent sign in either value is not taken for a
    // place marker.
    return {
        QStringLiteral("wdg-sample"),
        QStringLiteral("Exercises watchdog cards with digital and analog I/O by hand, in one\n"
                       "window with a message log per card."),
        QStringLiteral(
            "Card files: --cards FILE, or the path in TERVEX_SIM_CONFIG; examples in\n"
            "  %2/examples/\n"
            "\n"
            "Environment (read by the bundled card library):\n"
            "  TERVEX_SIM_CONFIG   The card file when --cards is not given: the cards to\n"
            "                      show, virtual cards and Linux cards. Without either,\n"
            "                      two virtual cards; no device is opened unless the card\n"
            "                      file names it.\n"
            "  TERVEX_SIM_TRACE    A file that receives one JSON line per card library call.\n"
            "  TERVEX_SIM_CHANNEL  The path of the live channel's socket, or \"off\".\n"
            "  XDG_RUNTIME_DIR     Without TERVEX_SIM_CHANNEL the live channel is at\n"
            "                      %1;\n"
            "                      no channel without XDG_RUNTIME_DIR.\n")
            .arg(channel, documentationFolder()),
    };
}

} // namespace

QCommandLineOption cardFileOption(const QString &what) {
    return {
        QStringLiteral("cards"),
        QStringLiteral("%1 the cards of this card file (in place of TERVEX_SIM_CONFIG).").arg(what),
        QStringLiteral("file")};
}

std::variant<QString, int> cardFilePath(const QCommandLineParser &parser,
                                        const QCommandLineOption &option, const QString &name,
                                        QTextStream &err) {
    if (!parser.isSet(option)) {
        return QString();
    }
    // The isSet() test above guarantees at least one value, which constLast() needs. "--cards a
    // --cards b" gives b.
    QString path = parser.values(option).constLast();
    // Passed on, an empty name would look like a missing option, and useCardFile() would silently
    // leave the environment's card file in force.
    if (path.isEmpty()) {
        return refuseCommandLine(name, QStringLiteral("--cards needs a card file."), err);
    }
    return path;
}

std::variant<SampleOptions, int> readSampleCommandLine(const QStringList &arguments,
                                                       QTextStream &out, QTextStream &err) {
    QCommandLineParser parser;
    const QCommandLineOption cards = cardFileOption(QStringLiteral("Show"));
    // The option must be known to the parser before readCommandLine() runs, and the same object
    // serves to look up its value afterwards.
    parser.addOption(cards);
    const ProgramHelp help = sampleHelp();
    if (const auto status = readCommandLine(parser, arguments, help, out, err)) {
        return *status;
    }
    const auto path = cardFilePath(parser, cards, help.name, err);
    if (const int *status = std::get_if<int>(&path)) {
        return *status;
    }
    return SampleOptions{std::get<QString>(path)};
}

std::variant<SampleOptions, int> readSampleCommandLine(int argc, char **argv) {
    // Both streams are local, so their buffered text is flushed on return, before the caller can
    // act on the exit status.
    QTextStream out(stdout);
    QTextStream err(stderr);
    return readSampleCommandLine(argumentList(argc, argv), out, err);
}

void useCardFile(const SampleOptions &options) {
    // Without --cards the variable stays untouched, so a card file the user named in the
    // environment still counts.
    if (!options.cardsPath.isEmpty()) {
        qputenv("TERVEX_SIM_CONFIG", QFile::encodeName(options.cardsPath));
    }
}
