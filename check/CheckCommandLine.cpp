/*
 * Turns the arguments of wdg-check into a CheckOptions, or into the exit status the program is to
 * end with. The options are declared and parsed first, then tested group by group: card file,
 * cards, check names, numbers, files. The first problem ends the reading, so a CheckOptions that
 * is returned has passed every test made here. The helper lambdas for lists, seconds and files
 * return an empty optional when the option is good, else a status that the caller returns
 * unchanged.
 */
#include "check/CheckCommandLine.h"

#include <algorithm>
#include <cmath>

#include <QCommandLineParser>

#include "check/CheckNames.h"
#include "cli/CommandLine.h"
#include "cli/SampleCommandLine.h"

namespace {

const QString kName = QStringLiteral("wdg-check");
constexpr int kMostRepetitions = 1000000;

// The list of checks is built from allCheckNames(), so a name added to kCheckNames shows up in the
// help by itself.
ProgramHelp checkHelp() {
    return {
        kName,
        QStringLiteral("Checks watchdog cards with digital and analog I/O without a person:\n"
                       "runs the chosen checks on the chosen cards, side by side, and gives a\n"
                       "verdict, a report and an exit status."),
        QStringLiteral(
            "Checks, in the order each card runs them:\n"
            "  %1\n"
            "\n"
            "Exit status:\n"
            "  0      every check passed\n"
            "  1      a check failed\n"
            "  2      misuse: a wrong option, a bad profile or card file\n"
            "  3      could not test: a card missing or busy, no permission, an internal\n"
            "         fault, a report that cannot be written, the run's time-out\n"
            "  4      every check was skipped\n"
            "  128+N  ended by signal N (143 for SIGTERM) after the safe end: watchdogs\n"
            "         disarmed, outputs put back, PWM stopped, the speaker silent; the\n"
            "         reports written so far say the run was interrupted\n"
            "\n"
            "Standard output ends with the line \"N passed, N failed, N skipped\".\n"
            "\n"
            "Card files: --cards FILE, or the path in TERVEX_SIM_CONFIG; without either,\n"
            "two virtual cards; no device is opened unless the card file names it.\n"
            "\n"
            "A card of devices (a Linux card) is locked for the run: no other wdg-check\n"
            "or wdg-sample drives its devices meanwhile, whichever card file names them.\n"
            "A card another process holds is not tested (status 3, the holder named)\n"
            "unless --wait-lock gives it time to come free. The lock files are in\n"
            "/run/lock/wdg-sample, or in the folder TERVEX_LOCK_DIR names; virtual cards\n"
            "take none.\n")
            .arg(allCheckNames().join(QStringLiteral(", "))),
    };
}

// A number of cards or repetitions as a person writes it: decimal digits only.
std::optional<qint64> wholeNumber(const QString &text) {
    // Ten digits at most, so toLongLong() cannot overflow; the callers still test the range.
    // isDigit() also accepts the digits of other scripts, hence the limit to ASCII. A sign or a
    // blank is no digit: "-1" gives nothing, and the result is never negative.
    if (text.isEmpty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), [](QChar c) {
            return c.isDigit() && c.unicode() < 128;
        })) {
        return std::nullopt;
    }
    return text.toLongLong();
}

} // namespace

std::variant<CheckOptions, int> readCheckCommandLine(const QStringList &arguments, QTextStream &out,
                                                     QTextStream &err) {
    QCommandLineParser parser;
    const QCommandLineOption cards = cardFileOption(QStringLiteral("Check"));
    const QCommandLineOption card(
        QStringLiteral("card"),
        QStringLiteral("Check card N (0, 1, ...); may be given more than once. Default: all."),
        QStringLiteral("N"));
    const QCommandLineOption only(QStringLiteral("only"),
                                  QStringLiteral("Run only these checks (comma-separated)."),
                                  QStringLiteral("list"));
    const QCommandLineOption skip(QStringLiteral("skip"),
                                  QStringLiteral("Leave out these checks (comma-separated)."),
                                  QStringLiteral("list"));
    const QCommandLineOption profile(
        QStringLiteral("profile"),
        QStringLiteral("Take the checks' limits and time-outs from this JSON file."),
        QStringLiteral("file"));
    const QCommandLineOption repeat(
        QStringLiteral("repeat"),
        QStringLiteral("Run the checks N times; the cases are numbered 1 to N."),
        QStringLiteral("N"));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("End the whole run after S seconds (each check has its own time-out)."),
        QStringLiteral("S"));
    const QCommandLineOption waitLock(
        QStringLiteral("wait-lock"),
        QStringLiteral("Wait up to S seconds for a card that another process holds "
                       "(default: no wait)."),
        QStringLiteral("S"));
    const QCommandLineOption junit(QStringLiteral("junit"),
                                   QStringLiteral("Write a JUnit XML report to this file."),
                                   QStringLiteral("file"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Write the run's record as JSON to this file."),
                                  QStringLiteral("file"));
    const QCommandLineOption tap(QStringLiteral("tap"),
                                 QStringLiteral("Write a TAP 14 report to standard output."));
    const QCommandLineOption allowReset(
        QStringLiteral("allow-reset"),
        QStringLiteral("Let the timing and event checks run on a card whose time-out resets "
                       "the machine."));
    const QCommandLineOption resume(
        QStringLiteral("resume"),
        QStringLiteral("After the reset of a run with --allow-reset, give its verdict from the "
                       "run's state file."),
        QStringLiteral("file"));
    parser.addOptions({cards, card, only, skip, profile, repeat, timeout, waitLock, junit, json,
                       tap, allowReset, resume});
    const ProgramHelp help = checkHelp();
    // A status here means that the program is to end already; the values are read from the parser
    // only after this point.
    if (const auto status = readCommandLine(parser, arguments, help, out, err)) {
        return *status;
    }
    // Returns the status of the refusal, so that a test can report its problem and leave in one
    // statement.
    const auto refuse = [&err](const QString &problem) {
        return refuseCommandLine(kName, problem, err);
    };

    CheckOptions options;
    const auto cardFile = cardFilePath(parser, cards, kName, err);
    if (const int *status = std::get_if<int>(&cardFile)) {
        return *status;
    }
    options.cardsPath = std::get<QString>(cardFile);

    for (const QString &text : parser.values(card)) {
        const auto number = wholeNumber(text);
        // 2147483648 has ten digits and passes wholeNumber(), but does not fit the int32_t of a
        // card number, so it is refused before the cast. Whether the card exists is tested in
        // chosenCards(), once the number of cards is known.
        if (!number || *number > INT32_MAX) {
            return refuse(
                QStringLiteral("--card needs a card number (0, 1, ...), got '%1'.").arg(text));
        }
        const auto cardNumber = static_cast<int32_t>(*number);
        // "--card 2 --card 0 --card 2" gives 2, 0. A card left in twice would be locked and listed
        // twice by the run.
        if (std::find(options.cards.begin(), options.cards.end(), cardNumber) ==
            options.cards.end()) {
            options.cards.push_back(cardNumber);
        }
    }

    // The checks: those --only names (all without it), less those --skip names.
    const auto checkList = [&](const QCommandLineOption &option,
                               QStringList &names) -> std::optional<int> {
        // The option may be repeated and its lists add up: "--only timing --only event" is the
        // same as "--only timing,event". A name given in two lists does no harm, as the names are
        // only looked up afterwards.
        for (const QString &list : parser.values(option)) {
            std::optional<QString> unknown;
            const QStringList listed = parseCheckList(list, unknown);
            // An empty string in `unknown` is a problem too, unlike an empty optional:
            // "timing,,event" ends here with "". All texts go into one arg() call, so that a "%2"
            // typed by the user is not taken for a placeholder.
            if (unknown) {
                return refuse(
                    unknown->isEmpty()
                        ? QStringLiteral("--%1 has an empty check name in '%2'.")
                              .arg(option.names().constFirst(), list)
                        : QStringLiteral("--%1: no check is named '%2'; the checks are %3.")
                              .arg(option.names().constFirst(), *unknown,
                                   allCheckNames().join(QStringLiteral(", "))));
            }
            names << listed;
        }
        return std::nullopt;
    };
    QStringList chosen;
    QStringList left;
    if (const auto status = checkList(only, chosen)) {
        return *status;
    }
    if (const auto status = checkList(skip, left)) {
        return *status;
    }
    // Walking all names, not the user's list, keeps the running order: "--only pwm,timing" still
    // gives timing before pwm. --skip wins over --only, so adding "--skip pwm" leaves timing
    // alone.
    for (const QString &name : allCheckNames()) {
        if ((!parser.isSet(only) || chosen.contains(name)) && !left.contains(name)) {
            options.checks << name;
        }
    }

    if (parser.isSet(repeat)) {
        // The last value given counts; constLast() needs a list that is not empty, which isSet()
        // has made sure of.
        const QString text = parser.values(repeat).constLast();
        const auto number = wholeNumber(text);
        // 0 is refused because CheckOptions uses it for a run without --repeat. The upper limit
        // also makes the cast to int below lossless.
        if (!number || *number < 1 || *number > kMostRepetitions) {
            return refuse(QStringLiteral("--repeat needs a number of runs from 1 to %1, got '%2'.")
                              .arg(kMostRepetitions)
                              .arg(text));
        }
        options.repeat = static_cast<int>(*number);
    }
    // A number of seconds, the last one given; `zero` lets 0 stand.
    const auto secondsOf = [&](const QCommandLineOption &option, bool zero,
                               double &seconds) -> std::optional<int> {
        const QString text = parser.values(option).constLast();
        bool isNumber = false;
        seconds = text.toDouble(&isNumber);
        if (!isNumber || !std::isfinite(seconds) || seconds < 0.0 || (!zero && seconds == 0.0) ||
            seconds > 1e6) {
            return refuse(QStringLiteral("--%1 needs a number of seconds %2, got '%3'.")
                              .arg(option.names().constFirst(),
                                   zero ? QStringLiteral("from 0") : QStringLiteral("above 0"),
                                   text));
        }
        return std::nullopt;
    };
    if (parser.isSet(timeout)) {
        // Read into a local first, so that the optional in the options gets a value only from a
        // good --timeout; without the option it stays empty, which means no limit for the whole
        // run.
        double seconds = 0.0;
        if (const auto status = secondsOf(timeout, false, seconds)) {
            return *status;
        }
        options.timeoutSeconds = seconds;
    }
    if (parser.isSet(waitLock)) {
        // May write straight into the options: after a refusal they are not returned.
        if (const auto status = secondsOf(waitLock, true, options.waitLockSeconds)) {
            return *status;
        }
    }
    // Options that name a file: the last one given counts, and an empty name is no file.
    const auto fileOf = [&](const QCommandLineOption &option, QString &path) -> std::optional<int> {
        // An option that was not given leaves its path empty, which later code takes as not asked
        // for.
        if (!parser.isSet(option)) {
            return std::nullopt;
        }
        path = parser.values(option).constLast();
        if (path.isEmpty()) {
            return refuse(QStringLiteral("--%1 needs a file.").arg(option.names().constFirst()));
        }
        return std::nullopt;
    };
    // The pairs hold addresses, so fileOf() writes into the options themselves and not into
    // copies.
    for (const auto &[option, path] :
         {std::pair{&profile, &options.profilePath}, std::pair{&junit, &options.junitPath},
          std::pair{&json, &options.jsonPath}, std::pair{&resume, &options.resumePath}}) {
        if (const auto status = fileOf(*option, *path)) {
            return *status;
        }
    }
    // Two paths that were not given are equal as well, hence the test for an empty one.
    // writeReportFiles() writes both reports one after the other, so they need a path each.
    if (!options.junitPath.isEmpty() && options.junitPath == options.jsonPath) {
        return refuse(
            QStringLiteral("--junit and --json name the same file '%1'.").arg(options.junitPath));
    }
    options.tap = parser.isSet(tap);
    options.allowReset = parser.isSet(allowReset);
    return options;
}
