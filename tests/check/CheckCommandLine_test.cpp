// wdg-check's command line, read in process: the options reach the run as given, and misuse is
// refused with status 2, the reason and the pointer to --help.
#include <optional>
#include <ostream>
#include <utility>
#include <variant>

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <gmock/gmock.h>

#include "check/CheckCommandLine.h"
#include "check/CheckNames.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Holds one of two results: with a status set the program would exit with it and the options stay
// at their defaults; with nullopt the options are those that were read.
struct Answer {
    std::optional<int> status; // nullopt: the run goes on
    QString out;
    QString err;
    CheckOptions options;
};

Answer ask(const QStringList &arguments) {
    Answer answer;
    QTextStream out(&answer.out);
    QTextStream err(&answer.err);
    // The program name goes in front because the reader expects a full argument list, as a process
    // receives it.
    const auto read =
        readCheckCommandLine(QStringList{QStringLiteral("wdg-check")} + arguments, out, err);
    // An int in the result means the run ends here, which covers --help and --version with 0 as
    // well as misuse with 2. Otherwise the variant must hold the options, or std::get throws and
    // the test fails.
    if (const int *status = std::get_if<int>(&read)) {
        answer.status = *status;
    } else {
        answer.options = std::get<CheckOptions>(read);
    }
    return answer;
}

struct Misuse {
    QStringList arguments;
    const char *reason;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Misuse. Failures then show the arguments as typed instead of a dump of bytes.
void PrintTo(const Misuse &misuse, std::ostream *out) {
    *out << misuse.arguments.join(QLatin1Char(' ')).toStdString();
}

class CheckMisuseTest : public testing::TestWithParam<Misuse> {};

TEST_P(CheckMisuseTest, IsRefusedWithItsReasonAndStatus2) {
    const Answer answer = ask(GetParam().arguments);
    EXPECT_EQ(answer.status, 2);
    EXPECT_THAT(answer.err.toStdString(), HasSubstr(GetParam().reason));
    EXPECT_THAT(answer.err.toStdString(),
                HasSubstr("Try 'wdg-check --help' for more information."));
    // A refusal writes to the error stream alone, so a caller reading the standard output never
    // gets a message mixed into it.
    EXPECT_TRUE(answer.out.isEmpty()) << answer.out.toStdString();
}

// The reasons are matched as substrings, so the first row of an option spells out the message and
// later ones may give just the quoted value. Several values sit right at a limit: 0 and 1000001
// around the range 1 to 1000000, or 99999999999, beyond a 32-bit integer. "Event" shows that check
// names are case-sensitive, and "inf" and "nan" that a value which parses as a floating-point
// number must also be finite.
const Misuse kMisuses[] = {
    {{"--card", "x"}, "wdg-check: --card needs a card number (0, 1, ...), got 'x'."},
    {{"--card", "-1"}, "--card needs a card number (0, 1, ...), got '-1'."},
    {{"--card", "1.5"}, "got '1.5'"},
    {{"--card", "+2"}, "got '+2'"},
    {{"--card", "99999999999"}, "got '99999999999'"},
    {{"--card", ""}, "got ''"},
    {{"--only", "bogus"},
     "--only: no check is named 'bogus'; the checks are identity, timing, event, status, "
     "temperature, analog, outputs, pwm, speaker."},
    {{"--skip", "timing,Event"}, "--skip: no check is named 'Event'"},
    {{"--skip", "timing,,event"}, "--skip has an empty check name in 'timing,,event'."},
    {{"--only", ""}, "--only has an empty check name"},
    {{"--repeat", "0"}, "--repeat needs a number of runs from 1 to 1000000, got '0'."},
    {{"--repeat", "three"}, "got 'three'"},
    {{"--repeat", "1000001"}, "got '1000001'"},
    {{"--timeout", "0"}, "--timeout needs a number of seconds above 0, got '0'."},
    {{"--wait-lock", "-1"}, "--wait-lock needs a number of seconds from 0, got '-1'."},
    {{"--wait-lock", "soon"}, "got 'soon'"},
    {{"--wait-lock", "inf"}, "got 'inf'"},
    {{"--timeout", "-5"}, "got '-5'"},
    {{"--timeout", "inf"}, "got 'inf'"},
    {{"--timeout", "nan"}, "got 'nan'"},
    {{"--timeout", "ten"}, "got 'ten'"},
    {{"--junit", ""}, "--junit needs a file."},
    {{"--json", ""}, "--json needs a file."},
    {{"--profile", ""}, "--profile needs a file."},
    {{"--resume", ""}, "--resume needs a file."},
    {{"--cards", ""}, "--cards needs a card file."},
    {{"--junit", "r.xml", "--json", "r.xml"}, "--junit and --json name the same file 'r.xml'."},
    {{"--frobnicate"}, "Unknown option 'frobnicate'."},
    {{"--card"}, "Missing value after '--card'."},
    {{"identity"}, "takes no arguments, got 'identity'."},
};
INSTANTIATE_TEST_SUITE_P(Cases, CheckMisuseTest, testing::ValuesIn(kMisuses));

TEST(CheckCommandLineTest, WithoutOptionsEveryCheckRunsOnEveryCard) {
    const Answer answer = ask({});
    ASSERT_EQ(answer.status, std::nullopt) << answer.err.toStdString();
    EXPECT_TRUE(answer.options.cards.empty());
    EXPECT_EQ(answer.options.checks, allCheckNames());
    // Zero stands for no --repeat at all. It cannot be confused with a given value, since --repeat
    // 0 is refused as misuse.
    EXPECT_EQ(answer.options.repeat, 0);
    EXPECT_EQ(answer.options.timeoutSeconds, std::nullopt);
    EXPECT_EQ(answer.options.waitLockSeconds, 0.0) << "no wait for a card another holds";
    EXPECT_FALSE(answer.options.tap);
    EXPECT_FALSE(answer.options.allowReset);
    EXPECT_TRUE(answer.options.resumePath.isEmpty());
}

TEST(CheckCommandLineTest, CardsAreTakenOnceEachInTheOrderGiven) {
    // Mixes the forms "--card 2" and "--card=0" and repeats card 2. The repeat is dropped and the
    // first place kept, so 2, 0, 2, 10 becomes 2, 0, 10, neither sorted nor doubled.
    const Answer answer = ask({"--card", "2", "--card=0", "--card", "2", "--card", "10"});
    ASSERT_EQ(answer.status, std::nullopt) << answer.err.toStdString();
    EXPECT_THAT(answer.options.cards, ElementsAre(2, 0, 10));
}

struct Choice {
    QStringList arguments;
    QStringList checks;
};

class CheckChoiceTest : public testing::TestWithParam<Choice> {};

// Whatever order the lists name them in, a card runs the checks in its own order.
TEST_P(CheckChoiceTest, LeavesTheChecksInTheCardsOrder) {
    const Answer answer = ask(GetParam().arguments);
    ASSERT_EQ(answer.status, std::nullopt) << answer.err.toStdString();
    EXPECT_EQ(answer.options.checks, GetParam().checks);
}

// Repeated --only lists add up, blanks around a name are trimmed, and a name given twice counts
// once. --skip is taken away from what --only chose: timing, identity and outputs without identity
// leaves timing and outputs. The last row leaves nothing to run, which is an empty choice and not
// a misuse.
const Choice kChoices[] = {
    {{"--only", "timing,identity"}, {"identity", "timing"}},
    {{"--only", "speaker", "--only", "event"}, {"event", "speaker"}},
    {{"--only", " pwm , pwm"}, {"pwm"}},
    {{"--skip", "timing,event,pwm,speaker,outputs"},
     {"identity", "status", "temperature", "analog"}},
    {{"--only", "timing,identity,outputs", "--skip", "identity"}, {"timing", "outputs"}},
    {{"--only", "identity", "--skip", "identity"}, {}},
};
INSTANTIATE_TEST_SUITE_P(Cases, CheckChoiceTest, testing::ValuesIn(kChoices));

TEST(CheckCommandLineTest, TheRunsOptionsReachIt) {
    // The values differ from the defaults checked above, and the file names differ from one
    // another, so an option that was dropped or stored in the wrong field would show.
    const Answer answer = ask({"--cards", "cards.json", "--profile", "p.json", "--repeat", "3",
                               "--timeout", "2.5", "--wait-lock", "7.5", "--junit", "r.xml",
                               "--json", "r.json", "--tap", "--allow-reset", "--resume", "s"});
    ASSERT_EQ(answer.status, std::nullopt) << answer.err.toStdString();
    EXPECT_EQ(answer.options.cardsPath, QStringLiteral("cards.json"));
    EXPECT_EQ(answer.options.profilePath, QStringLiteral("p.json"));
    EXPECT_EQ(answer.options.repeat, 3);
    EXPECT_EQ(answer.options.timeoutSeconds, 2.5);
    EXPECT_EQ(answer.options.waitLockSeconds, 7.5);
    EXPECT_EQ(answer.options.junitPath, QStringLiteral("r.xml"));
    EXPECT_EQ(answer.options.jsonPath, QStringLiteral("r.json"));
    EXPECT_TRUE(answer.options.tap);
    EXPECT_TRUE(answer.options.allowReset);
    EXPECT_EQ(answer.options.resumePath, QStringLiteral("s"));
}

TEST(CheckCommandLineTest, HelpNamesEveryOptionCheckAndExitStatus) {
    const Answer answer = ask({"--help"});
    // Help is an answer and not a misuse: status 0, with the text on the output stream and nothing
    // on the error stream.
    EXPECT_EQ(answer.status, 0);
    const std::string help = answer.out.toStdString();
    EXPECT_THAT(help, testing::StartsWith("Usage: wdg-check [options]\n"));
    for (const char *option :
         {"--cards <file>", "--card <N>", "--only <list>", "--skip <list>", "--profile <file>",
          "--repeat <N>", "--timeout <S>", "--wait-lock <S>", "--junit <file>", "--json <file>",
          "--tap", "--allow-reset", "--resume <file>", "--help", "--version"}) {
        EXPECT_THAT(help, HasSubstr(option));
    }
    EXPECT_THAT(help, HasSubstr("identity, timing, event, status, temperature, analog, outputs, "
                                "pwm, speaker"));
    // The leading blanks and column spacing are part of the match, so realigning the table of exit
    // statuses in the help text breaks this test.
    for (const char *status : {"  0      every check passed", "  1      a check failed",
                               "  2      misuse", "  3      could not test",
                               "  4      every check was skipped", "  128+N  ended by signal N"}) {
        EXPECT_THAT(help, HasSubstr(status));
    }
    EXPECT_THAT(help, HasSubstr("\"N passed, N failed, N skipped\""));
    EXPECT_TRUE(answer.err.isEmpty());
}

TEST(CheckCommandLineTest, VersionIsTheProjects) {
    const Answer answer = ask({"--version"});
    EXPECT_EQ(answer.status, 0);
    // The macro must expand to a string literal, because it is joined with its neighbours at
    // compile time.
    EXPECT_EQ(answer.out, QStringLiteral("wdg-check " WDG_PROJECT_VERSION "\n"));
}

} // namespace
