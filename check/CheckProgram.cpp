#include "check/CheckProgram.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <variant>

#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSysInfo>
#include <QTextStream>
#include <QTimer>

#include "check/AnalogCheck.h"
#include "check/CheckApplication.h"
#include "check/CheckCommandLine.h"
#include "check/CheckRunner.h"
#include "check/EventCheck.h"
#include "check/IdentityCheck.h"
#include "check/OutputsCheck.h"
#include "check/Profile.h"
#include "check/PwmCheck.h"
#include "check/Reports.h"
#include "check/ResetRun.h"
#include "check/RunOutput.h"
#include "check/SpeakerCheck.h"
#include "check/StatusCheck.h"
#include "check/TemperatureCheck.h"
#include "check/TimingCheck.h"
#include "cli/CommandLine.h"
#include "cli/SampleCommandLine.h"
#include "procedures/CardLock.h"
#include "procedures/LibraryExtra.h"
#include "shell/TerminationSignals.h"
#include "tervex.h"

namespace {

const QString kName = QStringLiteral("wdg-check");

// "SIGTERM" for 15: as the reports and the messages name a signal.
QString signalName(int number) {
    const char *abbreviation = sigabbrev_np(number);
    return abbreviation ? QStringLiteral("SIG") + QLatin1String(abbreviation)
                        : QStringLiteral("signal %1").arg(number);
}

int fail(QTextStream &err, int status, const QString &problem) {
    err << kName << ": " << problem << '\n' << Qt::flush;
    return status;
}

// The checks this build has; the others' cases are skipped, saying so.
std::unique_ptr<Check> makeCheck(const QString &name, const CheckOptions &options) {
    if (name == QLatin1String("identity")) {
        return std::make_unique<IdentityCheck>();
    }
    if (name == QLatin1String("timing")) {
        return std::make_unique<TimingCheck>(options.allowReset);
    }
    if (name == QLatin1String("event")) {
        return std::make_unique<EventCheck>(options.allowReset);
    }
    if (name == QLatin1String("status")) {
        return std::make_unique<StatusCheck>();
    }
    if (name == QLatin1String("temperature")) {
        return std::make_unique<TemperatureCheck>();
    }
    if (name == QLatin1String("analog")) {
        return std::make_unique<AnalogCheck>();
    }
    if (name == QLatin1String("outputs")) {
        return std::make_unique<OutputsCheck>();
    }
    if (name == QLatin1String("pwm")) {
        return std::make_unique<PwmCheck>();
    }
    if (name == QLatin1String("speaker")) {
        return std::make_unique<SpeakerCheck>();
    }
    return nullptr;
}

// "card 1 identity: passed", with the repetition and the reason where there are any.
QString progressLine(const CaseRecord &record) {
    QString line = QStringLiteral("card %1 %2").arg(record.card).arg(record.check);
    if (record.repetition > 0) {
        line += QStringLiteral(" #%1").arg(record.repetition);
    }
    switch (record.outcome) {
    case Outcome::Pass:
        return line + QStringLiteral(": passed");
    case Outcome::Fail:
        return line + QStringLiteral(": failed: ") + caseMessage(record);
    case Outcome::Skip:
        break;
    }
    return line + QStringLiteral(": skipped: ") + caseMessage(record);
}

// The refusal of a card file by the virtual card library, which reads it on its first use;
// other card libraries have none to give.
QString cardFileRefusal() {
    using LibraryText = const char *(*)();
    const auto configError = libraryExtra<LibraryText>("TervexSim_ConfigError");
    const char *text = configError ? configError() : nullptr;
    return text ? QString::fromUtf8(text) : QString();
}

// The cards to check: those --card names, or every card; a card that is not there is refused.
std::variant<std::vector<int32_t>, QString> chosenCards(const CheckOptions &options,
                                                        int32_t count) {
    if (count <= 0) {
        return QStringLiteral("no cards found");
    }
    if (options.cards.empty()) {
        std::vector<int32_t> all;
        all.reserve(static_cast<std::size_t>(count));
        for (int32_t card = 0; card < count; ++card) {
            all.push_back(card);
        }
        return all;
    }
    for (const int32_t card : options.cards) {
        if (card >= count) {
            return QStringLiteral("card %1 is missing: %2 found (0 to %3)")
                .arg(card)
                .arg(count == 1 ? QStringLiteral("1 card") : QStringLiteral("%1 cards").arg(count))
                .arg(count - 1);
        }
    }
    return options.cards;
}

// How often a run that waits for its cards asks for them again.
constexpr int kLockRetryMs = 100;

// Takes the lock of every card of the run, all of them or none, so that two runs waiting for
// each other's cards never hold one each: tried again every 100 ms for up to `seconds` while
// another process holds one. The refusal of the last try, or nothing once every card is held;
// a termination signal ends the wait at once, as `caughtSignal` then says.
std::optional<QString> lockCards(const std::vector<int32_t> &cards, double seconds,
                                 TerminationSignals &termination,
                                 std::optional<int> &caughtSignal) {
    QElapsedTimer waited;
    waited.start();
    const auto waitMs = static_cast<qint64>(seconds * 1000.0);
    for (;;) {
        std::optional<QString> refusal;
        bool busy = false;
        std::vector<int32_t> taken;
        for (const int32_t card : cards) {
            const CardLockAnswer answer = lockCard(card);
            if (answer.refused()) {
                refusal = cardLockRefusal(card, answer);
                busy = answer.busy();
                break;
            }
            taken.push_back(card);
        }
        if (!refusal) {
            return std::nullopt;
        }
        for (const int32_t card : taken) {
            unlockCard(card);
        }
        const qint64 left = waitMs - waited.elapsed();
        if (!busy || left <= 0) {
            if (busy && waitMs > 0) {
                *refusal += QStringLiteral(" (waited %1 s)").arg(seconds);
            }
            return refusal;
        }
        QEventLoop loop;
        QTimer::singleShot(std::min<qint64>(left, kLockRetryMs), &loop, &QEventLoop::quit);
        QObject::connect(&termination, &TerminationSignals::caught, &loop, [&](int number) {
            caughtSignal = caughtSignal.value_or(number);
            loop.quit();
        });
        loop.exec();
        if (caughtSignal) {
            return refusal;
        }
    }
}

// The run's record with the station's facts, before any card is read.
RunRecord stationRecord() {
    RunRecord record;
    record.tool = kName;
    record.version = QStringLiteral(WDG_VERSION);
    record.kernel = QSysInfo::kernelVersion();
    record.host = QSysInfo::machineHostName();
    return record;
}

// The report files asked for; false when one could not be written, which is said on `err`.
bool writeReportFiles(const CheckOptions &options, const RunRecord &record, QTextStream &err) {
    bool written = true;
    for (const auto &[path, content] :
         {std::pair{options.junitPath, &junitReport}, std::pair{options.jsonPath, &jsonReport}}) {
        if (path.isEmpty()) {
            continue;
        }
        if (const auto problem = writeReportFile(path, content(record))) {
            err << kName << ": " << *problem << '\n' << Qt::flush;
            written = false;
        }
    }
    return written;
}

// The end of TAP, the report files and the counts line; false when a report could not be
// written, which is said on `err`.
bool writeReports(const CheckOptions &options, const RunRecord &record, QTextStream &out,
                  QTextStream &err) {
    if (options.tap) {
        out << tapEnd(record) << Qt::flush;
    }
    const bool written = writeReportFiles(options, record, err);
    out << countsLine(record) << '\n' << Qt::flush;
    return written;
}

// The report files as they stand when `running` lets a watchdog that resets the machine run
// out: the cases that have ended, the run interrupted by the reset it awaits. The machine may
// go down before the run ends, and its cases with it; a run that goes on writes the files again
// at its end.
void writeReportsUpToReset(const CheckOptions &options, const RunRecord &record,
                           const CaseRecord &running, const QString &recordPath, QTextStream &err) {
    RunRecord upToReset = record;
    upToReset.seconds =
        static_cast<double>(record.started.msecsTo(QDateTime::currentDateTime())) / 1000.0;
    upToReset.interrupted = true;
    upToReset.interruption =
        QStringLiteral("awaiting the machine's reset by card %1's watchdog in its %2 check; "
                       "after the boot: wdg-check --resume %3")
            .arg(running.card)
            .arg(running.check, recordPath);
    writeReportFiles(options, upToReset, err);
}

// The exit status of a record whose every case ended: a failure, no pass at all, or all passed.
int verdictStatus(const RunRecord &record) {
    if (casesWith(record, Outcome::Fail) > 0) {
        return CheckFailed;
    }
    if (casesWith(record, Outcome::Pass) == 0) {
        return AllSkipped;
    }
    return AllPassed;
}

// --resume: the verdict of a reset run from its record and the card's boot status, reported as
// a run of its one case, the check the record names.
int resumeReset(const CheckOptions &options, QTextStream &out, QTextStream &err) {
    RunRecord record = stationRecord();
    record.started = QDateTime::currentDateTime();
    CaseRecord verdict = resumeFromCard(options.resumePath);
    record.cards.push_back(CardIdentity{verdict.card, {}, 0});
    if (options.tap) {
        out << tapHeader() << tapCase(verdict, 1) << Qt::flush;
    }
    err << kName << ": " << progressLine(verdict) << '\n' << Qt::flush;
    record.cases.push_back(std::move(verdict));
    if (!writeReports(options, record, out, err)) {
        return CouldNotTest;
    }
    return verdictStatus(record);
}

} // namespace

int runCheckProgram(int argc, char **argv) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    const auto read = readCheckCommandLine(argumentList(argc, argv), out, err);
    if (const int *status = std::get_if<int>(&read)) {
        return *status;
    }
    const auto &options = std::get<CheckOptions>(read);
    // A reader of the output that goes away (`wdg-check --tap | head`) must not end the run
    // without its safe end: writes to it fail instead.
    std::signal(SIGPIPE, SIG_IGN);
    useCardFile(SampleOptions{options.cardsPath});

    CheckApplication app(argc, argv);
    // From here on a termination signal ends the run safely instead of the process at once.
    TerminationSignals termination;

    if (!options.resumePath.isEmpty()) {
        return resumeReset(options, out, err);
    }
    Profile profile;
    if (!options.profilePath.isEmpty()) {
        auto readProfileFile = readProfile(options.profilePath);
        if (const QString *refusal = std::get_if<QString>(&readProfileFile)) {
            return fail(err, Misuse, QStringLiteral("bad profile: ") + *refusal);
        }
        profile = std::get<Profile>(std::move(readProfileFile));
    }

    int32_t count = 0;
    try {
        count = GetNumCards();
    } catch (const std::exception &fault) {
        return fail(
            err, CouldNotTest,
            QStringLiteral("GetNumCards raised a fault: %1").arg(QString::fromUtf8(fault.what())));
    }
    if (const QString refusal = cardFileRefusal(); !refusal.isEmpty()) {
        return fail(err, Misuse, QStringLiteral("bad card file: ") + refusal);
    }
    const auto cards = chosenCards(options, count);
    if (const QString *problem = std::get_if<QString>(&cards)) {
        return fail(err, CouldNotTest, *problem);
    }

    // No other process drives a card of the run while it runs; a card whose lock cannot be
    // had is not driven at all.
    std::optional<int> caughtSignal;
    try {
        if (const auto refusal = lockCards(std::get<std::vector<int32_t>>(cards),
                                           options.waitLockSeconds, termination, caughtSignal)) {
            if (caughtSignal) {
                return fail(err, SignalBase + *caughtSignal,
                            QStringLiteral("%1 while waiting: %2")
                                .arg(signalName(*caughtSignal), *refusal));
            }
            return fail(err, CouldNotTest, *refusal);
        }
    } catch (const std::exception &fault) {
        return fail(err, CouldNotTest,
                    QStringLiteral("TervexCard_Lock raised a fault: %1")
                        .arg(QString::fromUtf8(fault.what())));
    }

    RunRecord record = stationRecord();
    for (const int32_t card : std::get<std::vector<int32_t>>(cards)) {
        const IdentityRead identity = readIdentity(card);
        record.cards.push_back(identity.identity.value_or(CardIdentity{card, {}, 0}));
    }

    CheckRunner runner([&options](const QString &name) { return makeCheck(name, options); },
                       profile, record);
    // A fault no check caught: the run cannot vouch for anything after it, so it ends safely.
    QString internalFault;
    app.onFault([&](const QString &fault) {
        if (internalFault.isEmpty()) {
            internalFault = fault;
        }
        runner.interrupt(QStringLiteral("fault: %1").arg(fault));
    });
    QObject::connect(&termination, &TerminationSignals::caught, &runner, [&](int number) {
        if (!caughtSignal) {
            caughtSignal = number;
        }
        runner.interrupt(signalName(number));
    });
    int tapNumber = 0;
    if (options.tap) {
        out << tapHeader() << Qt::flush;
    }
    // Queued, not written: a reader that stops reading must not stop the pets.
    QObject::connect(&runner, &CheckRunner::caseEnded, &runner, [&](const CaseRecord &ended) {
        queueOutput(
            STDERR_FILENO,
            (kName + QStringLiteral(": ") + progressLine(ended) + QLatin1Char('\n')).toUtf8());
        if (options.tap) {
            queueOutput(STDOUT_FILENO, tapCase(ended, ++tapNumber));
        }
    });
    QObject::connect(&runner, &CheckRunner::resetAwaited, &runner,
                     [&](const CaseRecord &running, const QString &recordPath) {
                         writeReportsUpToReset(options, record, running, recordPath, err);
                     });
    QObject::connect(&runner, &CheckRunner::finished, &app, &CheckApplication::quit,
                     Qt::QueuedConnection);
    runner.start({std::get<std::vector<int32_t>>(cards), options.checks, options.repeat,
                  options.timeoutSeconds});
    CheckApplication::exec();
    // Every check has ended or had its safe end: from here on a reader may hold the program up.
    drainOutput();

    const bool reportLost = !writeReports(options, record, out, err);

    // Said with whatever ended the run early: a safe end that failed is never told as one.
    const QString unsafe = unsafeEndMessage(record);
    const QString unsafeTail = unsafe.isEmpty() ? QString() : QStringLiteral("; ") + unsafe;
    if (caughtSignal) {
        err << kName << ": " << signalName(*caughtSignal) << ": "
            << (unsafe.isEmpty() ? QStringLiteral("ended safely") : unsafe)
            << "; the reports hold the checks that had ended\n"
            << Qt::flush;
        return SignalBase + *caughtSignal;
    }
    if (!internalFault.isEmpty()) {
        return fail(err, CouldNotTest,
                    QStringLiteral("internal fault: %1").arg(internalFault) + unsafeTail);
    }
    if (record.interrupted) {
        return fail(err, CouldNotTest,
                    QStringLiteral("the run's %1 ended it before every check had ended")
                            .arg(record.interruption) +
                        unsafeTail);
    }
    if (reportLost || runner.couldNotTest()) {
        return CouldNotTest;
    }
    return verdictStatus(record);
}
