// The programs' command lines, read in process: --help and --version answer and end the
// program, anything the program does not take is refused with status 2, and the front panel's
// own options reach it.
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <gmock/gmock.h>

#include "cli/DisplayCheck.h"
#include "cli/PanelCommandLine.h"
#include "cli/SampleCommandLine.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// What a program wrote and the status it ends with (nullopt: it goes on to open its window).
struct Answer {
    std::optional<int> status;
    QString out;
    QString err;
};

// The program's answer, and its options when it goes on.
std::pair<Answer, SampleOptions> askSampleOptions(const QStringList &options) {
    // A stream over a QString appends to the string directly, so out and err are complete without
    // a flush when answer is copied into the returned pair while both streams still exist.
    Answer answer;
    QTextStream out(&answer.out);
    QTextStream err(&answer.err);
    // The program's name goes first, as in argv; an empty option list must therefore read as no
    // arguments at all, not as one stray argument.
    const auto read =
        readSampleCommandLine(QStringList{QStringLiteral("wdg-sample")} + options, out, err);
    // The reader returns a variant: an int when the program is to end, the options when it goes
    // on. get_if gives null for the second case, which leaves status at nullopt.
    if (const int *status = std::get_if<int>(&read)) {
        answer.status = *status;
        // The options are default ones here and say nothing about the command line, so a test
        // checks status before it relies on them.
        return {answer, {}};
    }
    return {answer, std::get<SampleOptions>(read)};
}

Answer askSample(const QStringList &options) {
    return askSampleOptions(options).first;
}

// The panel's answer, and its options when it goes on.
std::pair<Answer, PanelOptions> askPanel(const QStringList &options) {
    Answer answer;
    QTextStream out(&answer.out);
    QTextStream err(&answer.err);
    // Same steps as for the sample, but under the panel's own name, which its messages repeat as
    // their prefix.
    const auto read =
        readPanelCommandLine(QStringList{QStringLiteral("wdg-virtual-card")} + options, out, err);
    if (const int *status = std::get_if<int>(&read)) {
        answer.status = *status;
        return {answer, {}};
    }
    return {answer, std::get<PanelOptions>(read)};
}

TEST(SampleCommandLine, WithoutArgumentsTheWindowOpens) {
    const Answer answer = askSample({});
    EXPECT_EQ(answer.status, std::nullopt);
    EXPECT_TRUE(answer.out.isEmpty());
    EXPECT_TRUE(answer.err.isEmpty());
}

TEST(SampleCommandLine, HelpNamesOptionsEnvironmentCardFilesAndDocumentation) {
    for (const char *option : {"--help", "-h"}) {
        const Answer answer = askSample({QString::fromLatin1(option)});
        // Comparing the optional with 0 also fails for nullopt, so a program that would go on to
        // open its window is not mistaken for one that ended well.
        EXPECT_EQ(answer.status, 0) << option;
        EXPECT_TRUE(answer.err.isEmpty()) << option;
        const std::string text = answer.out.toStdString();
        EXPECT_THAT(text, StartsWith("Usage: wdg-sample [options]\n"));
        // These are looked for literally: the help shows $XDG_RUNTIME_DIR and <pid> as written,
        // not expanded for the running process.
        for (const char *named :
             {"--cards <file>", "--help", "--version", "TERVEX_SIM_CONFIG", "TERVEX_SIM_TRACE",
              "TERVEX_SIM_CHANNEL", "$XDG_RUNTIME_DIR/wdg-sample/virtual-card-<pid>.sock"}) {
            EXPECT_THAT(text, HasSubstr(named)) << option;
        }
        // A program of the build tree names the source tree's documentation.
        EXPECT_THAT(text, HasSubstr(std::string("  ") + WDG_SOURCE_DIR + "/examples/\n"));
        // The newline in the expected text pins the end of the path, so a longer path that merely
        // begins this way does not match.
        EXPECT_THAT(text,
                    HasSubstr(std::string("Documentation: ") + WDG_SOURCE_DIR + "/README.md\n"));
    }
}

// What the help of a program names as its documentation is there: for the build tree's, the
// source tree's README and examples.
TEST(SampleCommandLine, HelpNamesDocumentationThatExists) {
    // The braced list holds its own strings, so both help texts outlive the temporary answers they
    // are taken from.
    for (const QString &help : {askSample({QStringLiteral("--help")}).out,
                                askPanel({QStringLiteral("--help")}).first.out}) {
        const auto start = help.indexOf(QLatin1String("Documentation: "));
        // indexOf gives -1 when the label is absent; stopping here keeps the slice below from
        // starting at position 14 of an unrelated text.
        ASSERT_GE(start, 0) << help.toStdString();
        // The label "Documentation: " is 15 characters long, so a label found at 200 has its path
        // from 215 up to the next newline.
        const QString readme = help.mid(start + 15).section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(QFileInfo(readme).isFile()) << readme.toStdString();
        // The examples directory is looked for beside the README, in the directory that holds it.
        EXPECT_TRUE(QFileInfo(QFileInfo(readme).dir(), QStringLiteral("examples")).isDir());
    }
}

TEST(SampleCommandLine, VersionIsTheProjectVersion) {
    for (const char *option : {"--version", "-v"}) {
        const Answer answer = askSample({QString::fromLatin1(option)});
        EXPECT_EQ(answer.status, 0);
        // The version macro is joined to its neighbours as adjacent string literals, so it must
        // itself be a literal. Full equality rules out any further output.
        EXPECT_EQ(answer.out.toStdString(), "wdg-sample " WDG_PROJECT_VERSION "\n");
        EXPECT_TRUE(answer.err.isEmpty());
    }
}

// Everything but --help and --version is refused on stderr with status 2, and nothing is
// written on stdout: the panel's options too, and Qt's own.
TEST(SampleCommandLine, RefusesWhatItDoesNotTake) {
    struct Case {
        QStringList arguments;
        const char *problem;
    };
    // One problem is expected per command line, even where a value follows the unknown option, as
    // in --pid 42. A word after a single dash is read as one long name: -platform is reported as
    // 'platform', not as 'p'. For --cards, no value at all and an empty value are told apart: the
    // first is "Missing value", the second "needs a card file", whether given as a separate empty
    // argument or as --cards=.
    const Case cases[] = {
        {{QStringLiteral("--bogus")}, "wdg-sample: Unknown option 'bogus'.\n"},
        {{QStringLiteral("-x")}, "wdg-sample: Unknown option 'x'.\n"},
        {{QStringLiteral("--pid"), QStringLiteral("42")}, "wdg-sample: Unknown option 'pid'.\n"},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen")},
         "wdg-sample: Unknown option 'platform'.\n"},
        {{QStringLiteral("cards.json")}, "wdg-sample: takes no arguments, got 'cards.json'.\n"},
        {{QStringLiteral("--help=yes")}, "wdg-sample: Unexpected value after '--help'.\n"},
        {{QStringLiteral("--cards")}, "wdg-sample: Missing value after '--cards'.\n"},
        {{QStringLiteral("--cards"), QString()}, "wdg-sample: --cards needs a card file.\n"},
        {{QStringLiteral("--cards=")}, "wdg-sample: --cards needs a card file.\n"},
    };
    for (const Case &refused : cases) {
        const Answer answer = askSample(refused.arguments);
        EXPECT_EQ(answer.status, 2) << refused.problem;
        // The whole of stderr is compared, so a second complaint or a missing hint line fails as
        // well.
        EXPECT_EQ(answer.err.toStdString(),
                  std::string(refused.problem) + "Try 'wdg-sample --help' for more information.\n");
        EXPECT_TRUE(answer.out.isEmpty()) << refused.problem;
    }
}

// --cards names the card file in either form; given twice, the last one counts.
TEST(SampleCommandLine, CardsNamesTheCardFile) {
    struct Case {
        QStringList arguments;
        QString cardsPath;
    };
    // Without --cards the path is empty; QString compares null and empty as equal, so either
    // satisfies the first row. The path with a space must arrive whole, since the arguments are
    // already split.
    const Case cases[] = {
        {{}, QString()},
        {{QStringLiteral("--cards"), QStringLiteral("cards.json")}, QStringLiteral("cards.json")},
        {{QStringLiteral("--cards=/tmp/a b.json")}, QStringLiteral("/tmp/a b.json")},
        {{QStringLiteral("--cards"), QStringLiteral("first.json"), QStringLiteral("--cards"),
          QStringLiteral("second.json")},
         QStringLiteral("second.json")},
    };
    for (const Case &given : cases) {
        // The options mean something because status is expected to be nullopt; if it is not, the
        // printed stderr says why.
        const auto [answer, options] = askSampleOptions(given.arguments);
        EXPECT_EQ(answer.status, std::nullopt) << answer.err.toStdString();
        EXPECT_EQ(options.cardsPath, given.cardsPath);
        EXPECT_TRUE(answer.out.isEmpty());
        EXPECT_TRUE(answer.err.isEmpty());
    }
}

// The card library reads TERVEX_SIM_CONFIG: --cards takes its place, and without --cards the
// environment's card file stays.
TEST(SampleCommandLine, CardsWinsOverTheEnvironment) {
    // The environment belongs to the whole test process, so the value found is kept and put back
    // at the end. The checks between are EXPECT, which lets a failure still reach that step.
    const QByteArray before = qgetenv("TERVEX_SIM_CONFIG");
    qputenv("TERVEX_SIM_CONFIG", "from-environment.json");
    // Default options carry an empty cardsPath, which must leave the variable untouched rather
    // than overwrite it with an empty value.
    useCardFile(SampleOptions{});
    EXPECT_EQ(qgetenv("TERVEX_SIM_CONFIG"), "from-environment.json");
    useCardFile(SampleOptions{QStringLiteral("from-command-line.json")});
    EXPECT_EQ(qgetenv("TERVEX_SIM_CONFIG"), "from-command-line.json");
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing; isNull keeps the two apart, so an unset variable is unset again.
    if (before.isNull()) {
        qunsetenv("TERVEX_SIM_CONFIG");
    } else {
        qputenv("TERVEX_SIM_CONFIG", before);
    }
}

TEST(PanelCommandLine, HelpAndVersion) {
    const Answer help = askPanel({QStringLiteral("--help")}).first;
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out.toStdString(), StartsWith("Usage: wdg-virtual-card [options]\n"));
    for (const char *named :
         {"--pid <id>", "--socket <path>", "--print-led", "--version", "XDG_RUNTIME_DIR"}) {
        EXPECT_THAT(help.out.toStdString(), HasSubstr(named));
    }
    EXPECT_THAT(help.out.toStdString(),
                HasSubstr(std::string("Documentation: ") + WDG_SOURCE_DIR + "/README.md\n"));
    // The panel recognises --cards merely to refuse it with a pointer to wdg-sample, so its help
    // must not offer it.
    EXPECT_THAT(help.out.toStdString(), testing::Not(HasSubstr("--cards")));
    const Answer version = askPanel({QStringLiteral("--version")}).first;
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.toStdString(), "wdg-virtual-card " WDG_PROJECT_VERSION "\n");
}

TEST(PanelCommandLine, OptionsReachThePanel) {
    const auto [followPid, pidOptions] =
        askPanel({QStringLiteral("--pid"), QStringLiteral("4242"), QStringLiteral("--print-led")});
    EXPECT_EQ(followPid.status, std::nullopt) << followPid.err.toStdString();
    // pid is optional: the comparison fails both for another number and for no number.
    EXPECT_EQ(pidOptions.pid, 4242);
    EXPECT_TRUE(pidOptions.socketPath.isEmpty());
    EXPECT_TRUE(pidOptions.printLed);

    const auto [followSocket, socketOptions] =
        askPanel({QStringLiteral("--socket"), QStringLiteral("/run/user/1000/channel.sock")});
    EXPECT_EQ(followSocket.status, std::nullopt);
    // With a socket given, pid stays unset rather than becoming 0, just as the path stays empty
    // above when a pid is given.
    EXPECT_EQ(socketOptions.pid, std::nullopt);
    EXPECT_EQ(socketOptions.socketPath, QStringLiteral("/run/user/1000/channel.sock"));
    EXPECT_FALSE(socketOptions.printLed);
}

TEST(PanelCommandLine, RefusesBadOptions) {
    struct Case {
        QStringList arguments;
        const char *problem;
    };
    // Zero, negative and non-numeric ids get the same answer, so a pid must be a positive number.
    // The -3 is taken as the value of --pid, not as an option of its own. The refusal of --cards
    // repeats the file name given, so its hint can be typed as it stands.
    const Case cases[] = {
        {{QStringLiteral("--pid"), QStringLiteral("0")}, "--pid needs a process id."},
        {{QStringLiteral("--pid"), QStringLiteral("-3")}, "--pid needs a process id."},
        {{QStringLiteral("--pid"), QStringLiteral("first")}, "--pid needs a process id."},
        {{QStringLiteral("--pid")}, "Missing value after '--pid'."},
        {{QStringLiteral("--bogus")}, "Unknown option 'bogus'."},
        {{QStringLiteral("4242")}, "takes no arguments, got '4242'."},
        {{QStringLiteral("--cards"), QStringLiteral("cards.json")},
         "--cards is an option of wdg-sample: the front panel shows the cards of the program it "
         "follows (wdg-sample --cards cards.json)."},
    };
    for (const Case &refused : cases) {
        const Answer answer = askPanel(refused.arguments).first;
        EXPECT_EQ(answer.status, 2) << refused.problem;
        // The rows hold just the middle of the message; the program's prefix and the closing hint
        // are added here.
        EXPECT_EQ(answer.err.toStdString(),
                  "wdg-virtual-card: " + std::string(refused.problem) +
                      "\nTry 'wdg-virtual-card --help' for more information.\n");
        EXPECT_TRUE(answer.out.isEmpty());
    }
}

// What reached the message handler the program had before the guard.
QStringList passedOn;

// Qt takes a plain function pointer as message handler, which can carry no state, so the messages
// go to the list at namespace scope, each with its category in front.
void recordMessage(QtMsgType /*type*/, const QMessageLogContext &context, const QString &text) {
    passedOn << QStringLiteral("%1: %2").arg(QLatin1String(context.category), text);
}

Q_LOGGING_CATEGORY(platformCategory, "qt.qpa.wdgtest")
Q_LOGGING_CATEGORY(otherCategory, "wdg.test")

// While the application starts, the platform's messages are held, and passed on in order once it
// has started; every other message goes through at once. Afterwards the handler is the program's.
TEST(PlatformStartGuard, HoldsThePlatformsMessagesUntilTheStartAndLosesNone) {
    passedOn.clear();
    // The recorder must be installed before the guard is made, so that it is the handler the guard
    // finds and passes messages on to.
    const QtMessageHandler before = qInstallMessageHandler(recordMessage);
    {
        // The guard's scope stands for the start of the application: messages are held while it
        // lives and released when the block ends.
        const PlatformStartGuard guard(QStringLiteral("wdg-sample"));
        qCWarning(platformCategory) << "first";
        qCWarning(otherCategory) << "at once";
        // An info message is held like the warning before it, while the other category's warning
        // goes through: the category decides, not the severity.
        qCInfo(platformCategory) << "second";
        EXPECT_EQ(passedOn, QStringList{QStringLiteral("wdg.test: at once")});
    }
    // The held messages come after the one that went through at once, although "first" was logged
    // before it; among themselves they keep their order. The extra parentheses keep the macro from
    // splitting the list at its commas.
    EXPECT_EQ(passedOn, (QStringList{QStringLiteral("wdg.test: at once"),
                                     QStringLiteral("qt.qpa.wdgtest: first"),
                                     QStringLiteral("qt.qpa.wdgtest: second")}));
    qCWarning(platformCategory) << "after";
    // Three messages from before plus this one make four: it arrives directly and nothing held is
    // delivered twice.
    EXPECT_EQ(passedOn.size(), 4);
    EXPECT_EQ(passedOn.constLast(), QStringLiteral("qt.qpa.wdgtest: after"));
    qInstallMessageHandler(before);
}

// Without QT_QPA_PLATFORM, a display of either kind lets the start go on; with neither, one line.
TEST(PlatformStartGuard, NoDisplayIsRefusedBeforeTheStart) {
    struct Case {
        const char *platform;
        const char *display;
        const char *wayland;
        bool refused;
    };
    // Variables are set to empty here, not removed, so the first row shows that an empty DISPLAY
    // and WAYLAND_DISPLAY count as no display. In the last row a named platform is enough without
    // either.
    const Case cases[] = {
        {"", "", "", true},
        {"", ":0", "", false},
        {"", "", "wayland-0", false},
        {"offscreen", "", "", false},
    };
    // Saved in the same order as the names listed at the end, because the restoring loop pairs the
    // two arrays by index.
    const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"),
                                qgetenv("WAYLAND_DISPLAY")};
    for (const Case &test : cases) {
        qputenv("QT_QPA_PLATFORM", test.platform);
        qputenv("DISPLAY", test.display);
        qputenv("WAYLAND_DISPLAY", test.wayland);
        QString text;
        QTextStream err(&text);
        const auto status = refuseWithoutDisplay(QStringLiteral("wdg-sample"), err);
        // A missing display ends the program with 1, unlike the 2 of a refused command line.
        EXPECT_EQ(status, test.refused ? std::optional<int>(1) : std::nullopt)
            << test.platform << "/" << test.display << "/" << test.wayland;
        // When the start may go on, nothing at all is written.
        EXPECT_EQ(text, test.refused ? QStringLiteral("wdg-sample: no display: neither DISPLAY nor "
                                                      "WAYLAND_DISPLAY is set\n")
                                     : QString());
    }
    const char *names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    for (int index = 0; index < 3; ++index) {
        // As with the card file's variable, null means it was not set, and it is removed again
        // rather than left empty for later tests.
        if (saved[index].isNull()) {
            qunsetenv(names[index]);
        } else {
            qputenv(names[index], saved[index]);
        }
    }
}

} // namespace
