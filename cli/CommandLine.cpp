#include "cli/CommandLine.h"

#include <QDir>
#include <QFileInfo>

QStringList argumentList(int argc, char **argv) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index) {
        // argv[0] is kept because QCommandLineParser::parse skips the first entry as the program
        // name.
        arguments << QString::fromLocal8Bit(argv[index]);
    }
    return arguments;
}

QString documentationFolder() {
    // The program file, also when started through a symbolic link.
    const QFileInfo program(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    const QDir installed(program.absolutePath() + QStringLiteral("/" WDG_DOC_FROM_BIN));
    if (installed.exists(QStringLiteral("README.md"))) {
        return QDir::cleanPath(installed.absolutePath());
    }
    // A program of the build tree names the documentation in the source tree beside it.
    const QString buildTree = QStringLiteral(WDG_BUILD_DIR "/");
    if (program.absoluteFilePath().startsWith(buildTree) &&
        QDir(QStringLiteral(WDG_SOURCE_DIR)).exists(QStringLiteral("README.md"))) {
        return QStringLiteral(WDG_SOURCE_DIR);
    }
    return QStringLiteral(WDG_DOC_DIR);
}

namespace {

// Where the README is installed.
QString documentationText() {
    return QStringLiteral("Documentation: %1/README.md\n").arg(documentationFolder());
}

QString helpText(const QCommandLineParser &parser, const ProgramHelp &help) {
    // Qt's own help text begins with a usage line that needs the application object; the
    // options' part after it is what Qt writes.
    QString text = parser.helpText();
    const auto options = text.indexOf(QLatin1String("\nOptions:"));
    // The + 1 drops the newline and keeps the heading; without a match the whole text is removed.
    text.remove(0, options < 0 ? text.size() : options + 1);
    // One arg call with several strings fills the markers together, so a "%1" inside an inserted
    // text is not taken for a marker.
    return QStringLiteral("Usage: %1 [options]\n%2\n\n%3\n%4\n%5")
        .arg(help.name, help.description, text, help.details, documentationText());
}

} // namespace

std::optional<int> readCommandLine(QCommandLineParser &parser, const QStringList &arguments,
                                   const ProgramHelp &help, QTextStream &out, QTextStream &err) {
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and exit."));
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Show the version and exit."));
    parser.addOption(helpOption);
    parser.addOption(versionOption);
    // "-platform" is one unknown option, not eight unknown letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // parse returns false on an error where process would end the program, which leaves the exit
    // to the caller.
    if (!parser.parse(arguments)) {
        return refuseCommandLine(help.name, parser.errorText(), err);
    }
    // Help wins when both options are given, and either one wins over stray positional arguments.
    if (parser.isSet(helpOption)) {
        out << helpText(parser, help) << Qt::flush;
        return 0;
    }
    if (parser.isSet(versionOption)) {
        out << help.name << ' ' << QStringLiteral(WDG_VERSION) << '\n' << Qt::flush;
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return refuseCommandLine(
            help.name,
            QStringLiteral("takes no arguments, got '%1'.").arg(parser.positionalArguments()[0]),
            err);
    }
    return std::nullopt;
}

int refuseCommandLine(const QString &name, const QString &problem, QTextStream &err) {
    err << name << ": " << problem << '\n'
        << "Try '" << name << " --help' for more information.\n"
        << Qt::flush;
    // Handed back so that a caller can return it directly as the exit code.
    return kUsageError;
}
