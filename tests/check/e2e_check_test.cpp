// The installed wdg-check, run as a CI job runs it: no display, the virtual cards or a card
// file, the exit status, the counts line that ends standard output, the reports, and the safe
// end with status 128 + N when a termination signal comes mid-run.
#include <array>
#include <csignal>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "tests/fixtures/ProgramRun.h"

namespace {

using nlohmann::json;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

class InstalledCheck : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString path(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }

    QString write(const char *name, const std::string &text) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
        return file.fileName();
    }

    json readJson(const char *name) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return json::parse(file.readAll().toStdString(), nullptr, false);
    }

    // As over ssh or in a container: no display, no platform chosen, no library path.
    static QProcessEnvironment environment() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"LD_LIBRARY_PATH", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                 "TERVEX_SIM_CONFIG", "TERVEX_SIM_TRACE"}) {
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert(QStringLiteral("TERVEX_SIM_CHANNEL"), QStringLiteral("off"));
        return environment;
    }

    // A card file whose card 0 cannot say whether its time-out resets the machine: it counts as
    // one that does.
    QString resettingCard() const {
        return write("cards.json", R"({"cards": [{"faults": [
            {"op": "TervexCard_TimeoutResets", "status": 1095}]}]})");
    }
    // The environment that keeps a reset run's record in the folder's state/ (XDG_STATE_HOME),
    // and where card 0's record is then.
    QProcessEnvironment withStateFolder() const {
        QProcessEnvironment state = environment();
        state.insert(QStringLiteral("XDG_STATE_HOME"), path("state"));
        return state;
    }
    QString recordPath() const {
        return path("state") + QStringLiteral("/wdg-check/reset-run-card0.jsonl");
    }

    static Finished run(const QStringList &arguments, int milliseconds = 20000) {
        return runProgram(QStringLiteral(WDG_INSTALLED_CHECK), arguments, environment(),
                          milliseconds);
    }

    QTemporaryDir folder;
};

// The last line of standard output.
std::string lastLine(const std::string &out) {
    if (out.empty() || out.back() != '\n') {
        return "(no line break at the end: " + out + ")";
    }
    const auto start = out.rfind('\n', out.size() - 2);
    return out.substr(start == std::string::npos ? 0 : start + 1, out.size() - 1 - (start + 1));
}

TEST_F(InstalledCheck, SoundVirtualCardsPassWithoutADisplay) {
    const Finished run = InstalledCheck::run({QStringLiteral("--only"), QStringLiteral("identity"),
                                              QStringLiteral("--json"), path("run.json")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "2 passed, 0 failed, 0 skipped\n");
    EXPECT_THAT(run.err, HasSubstr("wdg-check: card 0 identity: passed\n"));
    EXPECT_THAT(run.err, HasSubstr("wdg-check: card 1 identity: passed\n"));
    const json record = readJson("run.json");
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["interrupted"], false);
    EXPECT_EQ(record["station"]["tool"], "wdg-check");
    EXPECT_EQ(record["station"]["version"], WDG_PROJECT_VERSION);
    ASSERT_EQ(record["cards"].size(), 2u);
    EXPECT_FALSE(record["cards"][0]["name"].get<std::string>().empty());
    ASSERT_EQ(record["cases"].size(), 2u);
    EXPECT_EQ(record["cases"][1]["check"], "identity");
}

TEST_F(InstalledCheck, EveryRunEndsItsOutputWithTheCounts) {
    // The default run: every check on every card, the timing and event checks' 9 s each.
    const Finished all = run({}, 60000);
    EXPECT_THAT(lastLine(all.out),
                testing::MatchesRegex("[0-9]+ passed, 0 failed, [0-9]+ skipped"));
    EXPECT_EQ(all.status, 0) << all.err;

    const Finished tap =
        run({QStringLiteral("--tap"), QStringLiteral("--only"), QStringLiteral("identity"),
             QStringLiteral("--card"), QStringLiteral("1")});
    EXPECT_EQ(tap.status, 0) << tap.err;
    EXPECT_THAT(tap.out, StartsWith("TAP version 14\n"));
    EXPECT_THAT(tap.out, HasSubstr("ok 1 "));
    EXPECT_THAT(tap.out, EndsWith("\n1 passed, 0 failed, 0 skipped\n"));
}

// The timing and event checks on the cards side by side: two cards take the time of one, the
// measurements in the JSON record; a watchdog that fires while petting fails naming its values.
TEST_F(InstalledCheck, TheWatchdogChecksJudgeTheWindowsTimingTest) {
    const QString cards = write("cards.json", R"({"cards": [{}, {"faults": [
        {"op": "WDG_Pet", "status": 0}]}]})");
    const Finished run = InstalledCheck::run(
        {QStringLiteral("--cards"), cards, QStringLiteral("--only"), QStringLiteral("timing,event"),
         QStringLiteral("--json"), path("run.json")},
        40000);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "2 passed, 2 failed, 0 skipped\n");
    EXPECT_THAT(run.err, HasSubstr("wdg-check: card 0 timing: passed\n"));
    EXPECT_THAT(run.err, HasSubstr("wdg-check: card 0 event: passed\n"));
    // Its time-out comes about a second after the third pet, as the machine's load lets it.
    for (const char *check : {"timing", "event"}) {
        EXPECT_THAT(run.err,
                    testing::ContainsRegex(std::string("wdg-check: card 1 ") + check +
                                           R"(: failed: pets_accepted 3 not within 5 \.\. 5; )"
                                           R"(timeout_after_last_pet [01]\.[0-9]{3} s not within )"
                                           R"(3\.800 s \.\. 5\.000 s; the watchdog timed out )"
                                           R"(while petting, after 3 of 5 pets)"));
    }
    const json record = readJson("run.json");
    ASSERT_TRUE(record.is_object());
    ASSERT_EQ(record["cases"].size(), 4u);
    for (const auto &ended : record["cases"]) {
        if (ended["card"] != 0) {
            continue;
        }
        std::vector<std::string> names;
        for (const auto &measured : ended["measurements"]) {
            names.push_back(measured["name"].get<std::string>());
            EXPECT_EQ(measured["outcome"], "pass") << measured.dump();
        }
        EXPECT_EQ(names, (std::vector<std::string>{"pets_accepted", "pet_spacing_max",
                                                   "pet_spacing_min", "timeout_after_last_pet"}));
    }
}

TEST_F(InstalledCheck, ACheckThatFailsGivesStatus1NamingWhy) {
    const QString cards = write("cards.json", R"({"cards": [{}, {"name_status": 5}]})");
    const Finished run = InstalledCheck::run({QStringLiteral("--cards"), cards,
                                              QStringLiteral("--only"), QStringLiteral("identity"),
                                              QStringLiteral("--junit"), path("run.xml")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "1 passed, 1 failed, 0 skipped\n");
    EXPECT_THAT(run.err,
                HasSubstr("wdg-check: card 1 identity: failed: Error 5 from QueryCardName."));
    QFile junit(path("run.xml"));
    ASSERT_TRUE(junit.open(QIODevice::ReadOnly));
    const std::string xml = junit.readAll().toStdString();
    EXPECT_THAT(xml, HasSubstr("classname=\"wdg-check.card1.identity\""));
    EXPECT_THAT(xml, HasSubstr("Error 5 from QueryCardName."));
}

// After the boot, --resume gives the reset run's verdict as a run of its one case, named after the
// record's check: a virtual card, which never resets the machine, fails it.
TEST_F(InstalledCheck, TheResumeOfAResetRunIsReportedAsItsChecksCase) {
    for (const char *check : {"timing", "event"}) {
        SCOPED_TRACE(check);
        const QString record =
            write("reset-run.jsonl",
                  std::string(R"({"reset_run":1,"check":")") + check +
                      R"(","card":0,"name":"Virtual card 0","id":0,"period_s":4,)"
                      R"("low_s":3.8,"high_s":5,"heartbeat_s":0.1,"boot_id":"an-earlier-boot",)"
                      R"("last_pet":"2027-01-02T16:37:04.982Z","last_pet_clock":14.70456325})"
                      "\n"
                      R"({"heartbeat":1,"time":"2027-01-02T16:37:05.064Z","clock":14.7869168})"
                      "\n");
        const Finished run = InstalledCheck::run({QStringLiteral("--resume"), record,
                                                  QStringLiteral("--json"), path("resume.json"),
                                                  QStringLiteral("--junit"), path("resume.xml")});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "0 passed, 1 failed, 0 skipped\n");
        EXPECT_THAT(run.err, HasSubstr(std::string("wdg-check: card 0 ") + check + ": failed: "));
        const json report = readJson("resume.json");
        ASSERT_EQ(report["cases"].size(), 1u) << report.dump();
        EXPECT_EQ(report["cases"][0]["check"], check);
        EXPECT_EQ(report["cases"][0]["outcome"], "fail");
        QFile junit(path("resume.xml"));
        ASSERT_TRUE(junit.open(QIODevice::ReadOnly));
        EXPECT_THAT(junit.readAll().toStdString(),
                    HasSubstr(std::string("classname=\"wdg-check.card0.") + check + "\""));
    }
}

// The event check's reset run end to end: with --allow-reset on a card that may reset the
// machine it names its record on standard error, and --resume on that record reports the event
// case. The virtual card did not reset the machine, which the resume says.
TEST_F(InstalledCheck, TheEventChecksResetRunIsResumedAsTheEventCase) {
    const QString cards = resettingCard();
    const QProcessEnvironment state = withStateFolder();
    const QString record = recordPath();
    const Finished first = runProgram(QStringLiteral(WDG_INSTALLED_CHECK),
                                      {QStringLiteral("--cards"), cards, QStringLiteral("--only"),
                                       QStringLiteral("event"), QStringLiteral("--allow-reset")},
                                      state, 30000);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_THAT(
        first.err,
        HasSubstr("wdg-check: card 0 event: the reset run's record: " + record.toStdString() +
                  "; after the boot: wdg-check --resume " + record.toStdString() + "\n"));
    EXPECT_THAT(first.err, HasSubstr("wdg-check: card 0 event: passed\n"));

    const Finished resumed =
        runProgram(QStringLiteral(WDG_INSTALLED_CHECK),
                   {QStringLiteral("--cards"), cards, QStringLiteral("--resume"), record,
                    QStringLiteral("--json"), path("resume.json")},
                   state, 20000);
    EXPECT_EQ(resumed.status, 1) << resumed.err;
    EXPECT_THAT(resumed.err, HasSubstr("wdg-check: card 0 event: failed: the machine has not "
                                       "restarted since the record was written"));
    const json report = readJson("resume.json");
    ASSERT_EQ(report["cases"].size(), 1u) << report.dump();
    EXPECT_EQ(report["cases"][0]["check"], "event");
    ASSERT_EQ(report["cases"][0]["measurements"].size(), 1u);
    EXPECT_EQ(report["cases"][0]["measurements"][0]["name"], "reset_after_last_pet");
}

// A reset run may end with the machine, before its cases do: when the record starts, the reports
// are written as they stand, the run interrupted by the reset it awaits and the cases that had
// ended in them. A card that does not reset the machine lets the run go on, and its end writes
// them again.
TEST_F(InstalledCheck, AResetRunWritesItsReportsUpToTheReset) {
    const QString cards = resettingCard();
    const QProcessEnvironment state = withStateFolder();
    const QString record = recordPath();
    QProcess checker;
    checker.setProcessEnvironment(state);
    checker.start(QStringLiteral(WDG_INSTALLED_CHECK),
                  {QStringLiteral("--cards"), cards, QStringLiteral("--only"),
                   QStringLiteral("identity,timing"), QStringLiteral("--allow-reset"),
                   QStringLiteral("--json"), path("run.json"), QStringLiteral("--junit"),
                   path("run.xml")});
    ASSERT_TRUE(checker.waitForStarted());
    // The reports appear whole (each takes its name once written), the JSON one last.
    while (!QFile::exists(path("run.json")) && checker.state() == QProcess::Running) {
        checker.waitForFinished(20);
    }
    const json upToReset = readJson("run.json");
    QFile junit(path("run.xml"));
    ASSERT_TRUE(junit.open(QIODevice::ReadOnly));
    const std::string xmlUpToReset = junit.readAll().toStdString();
    ASSERT_TRUE(checker.waitForFinished(20000));
    EXPECT_EQ(checker.exitCode(), 0) << checker.readAllStandardError().toStdString();

    const std::string why = "awaiting the machine's reset by card 0's watchdog in its timing "
                            "check; after the boot: wdg-check --resume " +
                            record.toStdString();
    ASSERT_TRUE(upToReset.is_object());
    EXPECT_EQ(upToReset["interrupted"], true);
    EXPECT_EQ(upToReset["interruption"], why);
    ASSERT_EQ(upToReset["cases"].size(), 1u) << upToReset.dump();
    EXPECT_EQ(upToReset["cases"][0]["check"], "identity");
    EXPECT_EQ(upToReset["cases"][0]["outcome"], "pass");
    EXPECT_THAT(xmlUpToReset, HasSubstr("<testcase classname=\"wdg-check\" name=\"interrupted\""));
    EXPECT_THAT(xmlUpToReset, HasSubstr("run interrupted: " + why));
    EXPECT_THAT(xmlUpToReset, testing::Not(HasSubstr("wdg-check.card0.timing")));

    const json atTheEnd = readJson("run.json");
    EXPECT_EQ(atTheEnd["interrupted"], false);
    ASSERT_EQ(atTheEnd["cases"].size(), 2u) << atTheEnd.dump();
    EXPECT_EQ(atTheEnd["cases"][1]["check"], "timing");
    EXPECT_EQ(atTheEnd["cases"][1]["outcome"], "pass");
}

struct Refused {
    const char *what;
    const char *cardFile; // nullptr: the default cards
    const char *profile;  // nullptr: none
    std::vector<const char *> arguments;
    int status;
    const char *line; // in standard error
};

// Named in gtest's output by what it tries.
void PrintTo(const Refused &test, std::ostream *out) {
    *out << test.what;
}

class InstalledCheckStatus : public InstalledCheck, public testing::WithParamInterface<Refused> {};

TEST_P(InstalledCheckStatus, EndsWithItsStatusAndSaysWhy) {
    const Refused &test = GetParam();
    QStringList arguments;
    if (test.cardFile) {
        arguments << QStringLiteral("--cards") << write("cards.json", test.cardFile);
    }
    if (test.profile) {
        arguments << QStringLiteral("--profile") << write("profile.json", test.profile);
    }
    for (const char *argument : test.arguments) {
        arguments << QString::fromLatin1(argument).replace(QStringLiteral("@"), folder.path());
    }
    const Finished run = InstalledCheck::run(arguments);
    EXPECT_EQ(run.status, test.status) << test.what << ": " << run.err;
    EXPECT_THAT(run.err, HasSubstr(QString::fromLatin1(test.line)
                                       .replace(QStringLiteral("@"), folder.path())
                                       .toStdString()))
        << test.what;
}

const Refused kStatuses[] = {
    {"an unknown check",
     nullptr,
     nullptr,
     {"--skip", "watchdog"},
     2,
     "wdg-check: --skip: no check is named 'watchdog'"},
    {"a bad profile",
     nullptr,
     R"({"timing": {"bogus": 1}})",
     {},
     2,
     "wdg-check: bad profile: @/profile.json: /timing/bogus: unknown key\n"},
    {"a missing profile",
     nullptr,
     nullptr,
     {"--profile", "@/none.json"},
     2,
     "wdg-check: bad profile: @/none.json: cannot open: "},
    {"a bad card file",
     R"({"cards": [{"colour": 1}]})",
     nullptr,
     {},
     2,
     "wdg-check: bad card file: @/cards.json: /cards/0/colour: unknown key\n"},
    {"a card that is not there",
     nullptr,
     nullptr,
     {"--card", "5"},
     3,
     "wdg-check: card 5 is missing: 2 cards found (0 to 1)\n"},
    {"no cards at all", R"({"cards": []})", nullptr, {}, 3, "wdg-check: no cards found\n"},
    {"a busy card",
     R"({"cards": [{"id_status": 1016}]})",
     nullptr,
     {"--only", "identity"},
     3,
     "wdg-check: card 0 identity: skipped: Error 1016 from QueryCardID. (EBUSY"},
    {"a report that cannot be written",
     nullptr,
     nullptr,
     {"--only", "identity", "--json", "@/no/such/folder/run.json"},
     3,
     "@/no/such/folder/run.json"},
    {"the resume of a record that is not there",
     nullptr,
     nullptr,
     {"--resume", "@/state"},
     1,
     "wdg-check: card 0 timing: failed: cannot read @/state: No such file or directory"},
    {"a supply out of its tolerance",
     R"({"cards": [{"supply_12v": 10200}]})",
     nullptr,
     {"--only", "analog"},
     1,
     "wdg-check: card 0 analog: failed: voltage_12v 10200.000 mV not within 11400.000 mV .. "
     "12600.000 mV\n"},
    {"only checks that skip",
     R"({"cards": [{"faults": [{"op": "WDG_HandleEvent", "status": 1095}]}]})",
     nullptr,
     {"--only", "event"},
     4,
     "wdg-check: card 0 event: skipped: this kind of card has no watchdog events"},
    {"every check left out", nullptr, nullptr, {"--only", "identity", "--skip", "identity"}, 4, ""},
    // The card cannot say whether its time-out resets the machine: refused without the option.
    {"a card whose time-out may reset the machine",
     R"({"cards": [{"faults": [{"op": "TervexCard_TimeoutResets", "status": 1095}]}]})",
     nullptr,
     {"--only", "timing,event"},
     4,
     "wdg-check: card 0 event: skipped: the card's time-out resets this machine; give "
     "--allow-reset to run it\n"},
};
INSTANTIATE_TEST_SUITE_P(Cases, InstalledCheckStatus, testing::ValuesIn(kStatuses));

// A long run, ended from outside: the safe end, the report of what ended marked interrupted,
// the counts of what ended, then 128 + the signal.
class InstalledCheckSignal : public InstalledCheck, public testing::WithParamInterface<int> {};

TEST_P(InstalledCheckSignal, EndsSafelyWith128PlusTheSignal) {
    const int number = GetParam();
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(WDG_INSTALLED_CHECK),
                  {QStringLiteral("--only"), QStringLiteral("identity"), QStringLiteral("--card"),
                   QStringLiteral("0"), QStringLiteral("--repeat"), QStringLiteral("1000000"),
                   QStringLiteral("--timeout"), QStringLiteral("15"), QStringLiteral("--json"),
                   path("run.json")});
    ASSERT_TRUE(process.waitForStarted());
    process.setReadChannel(QProcess::StandardError);
    // Mid-run: once the first case has ended.
    std::string err;
    while (err.find("identity #1: passed") == std::string::npos &&
           process.waitForReadyRead(10000)) {
        err += process.readAllStandardError().toStdString();
    }
    ASSERT_THAT(err, HasSubstr("wdg-check: card 0 identity #1: passed\n"));
    ::kill(static_cast<pid_t>(process.processId()), number);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + number);
    err += process.readAllStandardError().toStdString();
    const std::string name = std::string("SIG") + sigabbrev_np(number);
    EXPECT_THAT(err, HasSubstr("wdg-check: " + name +
                               ": ended safely; the reports hold the checks that had ended\n"));
    const std::string out = process.readAllStandardOutput().toStdString();
    EXPECT_THAT(lastLine(out), testing::MatchesRegex("[0-9]+ passed, 0 failed, 0 skipped"));

    const json record = readJson("run.json");
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["interrupted"], true);
    EXPECT_EQ(record["interruption"], name);
    EXPECT_EQ(record["unsafe_ends"], json::array());
    ASSERT_FALSE(record["cases"].empty());
    EXPECT_LT(record["cases"].size(), 1000000u);
    EXPECT_EQ(lastLine(out),
              std::to_string(record["cases"].size()) + " passed, 0 failed, 0 skipped");
}
INSTANTIATE_TEST_SUITE_P(Signals, InstalledCheckSignal, testing::Values(SIGTERM, SIGINT, SIGHUP));

// A signal mid-timing on a card that refuses the stop: the safe end did not succeed, and neither
// standard error nor the report may say it did.
TEST_F(InstalledCheck, ASignalWhoseSafeEndFailsSaysTheWatchdogMayStillBeArmed) {
    const QString cards =
        write("cards.json", R"({"cards": [{"faults": [{"op": "WDG_Stop", "status": 16}]}]})");
    const QString trace = path("trace.jsonl");
    QProcessEnvironment withTrace = environment();
    withTrace.insert(QStringLiteral("TERVEX_SIM_TRACE"), trace);
    QProcess process;
    process.setProcessEnvironment(withTrace);
    process.start(QStringLiteral(WDG_INSTALLED_CHECK),
                  {QStringLiteral("--cards"), cards, QStringLiteral("--only"),
                   QStringLiteral("timing"), QStringLiteral("--json"), path("run.json")});
    ASSERT_TRUE(process.waitForStarted());
    // Mid-timing: once the watchdog is armed.
    const auto armed = [&trace] {
        QFile file(trace);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(R"("op":"WDG_Start")");
    };
    for (int polls = 0; !armed() && polls < 500; ++polls) {
        process.waitForFinished(20);
    }
    ASSERT_TRUE(armed()) << process.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 128 + SIGTERM);
    const std::string unsafe = "card 0 timing: the watchdog may still be armed: WDG_Stop refused: "
                               "Error 16 from WDGStop. (not a status the card library documents)";
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_THAT(err, HasSubstr("wdg-check: SIGTERM: the safe end did not succeed: " + unsafe +
                               "; the reports hold the checks that had ended\n"));
    EXPECT_THAT(err, testing::Not(HasSubstr("ended safely")));

    const json record = readJson("run.json");
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["interrupted"], true);
    EXPECT_EQ(record["interruption"], "SIGTERM");
    EXPECT_EQ(record["unsafe_ends"], json::array({unsafe}));
}

// A stop or a silence that the end of a check cannot make fails its case saying so, in the
// case's line and the run's record, however the check itself ended.
TEST_F(InstalledCheck, AnEndThatLeavesAChannelOrTheSpeakerOnFailsItsCase) {
    const QString cards = write("cards.json", R"({"cards": [{"faults": [
        {"op": "DO_SetPWM", "status": 16, "after": 9},
        {"op": "Speaker_SetFreq", "status": 16, "after": 5}]}]})");
    const Finished run = InstalledCheck::run(
        {QStringLiteral("--cards"), cards, QStringLiteral("--only"), QStringLiteral("pwm,speaker"),
         QStringLiteral("--json"), path("run.json")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(lastLine(run.out), "0 passed, 2 failed, 0 skipped");
    const std::string pwm = "PWM channel 4 may still run: DO_SetPWM refused the stop: Error 16 "
                            "from DOSetPWM. (not a status the card library documents)";
    const std::string speaker = "the speaker may still sound: Speaker_SetFreq refused the "
                                "silence: Error 16 from SpeakerSetFreq. (not a status the card "
                                "library documents)";
    EXPECT_THAT(run.err, HasSubstr("wdg-check: card 0 pwm: failed: "));
    EXPECT_THAT(run.err, HasSubstr(pwm));
    EXPECT_THAT(run.err, HasSubstr(speaker));
    const json record = readJson("run.json");
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["unsafe_ends"],
              json::array({"card 0 pwm: " + pwm, "card 0 speaker: " + speaker}));
}

// A reader that stops reading mid-run (a pager, a terminal held by Ctrl-S) holds up what the run
// says, not the run: card 0's timing case fails at once and its line cannot be written, while
// card 1's watchdog is petted on to its time-out, which passes.
TEST_F(InstalledCheck, AReaderThatStopsReadingDoesNotStopThePets) {
    const QString cards =
        write("cards.json", R"({"cards": [{"faults": [{"op": "WDG_Start", "status": 16}]}, {}]})");
    const QString fifo = path("stderr");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // This test is the reader; it fills the pipe and reads nothing for longer than the period.
    const int reader = ::open(fifo.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string block(4096, 'x');
    while (::write(reader, block.data(), block.size()) > 0) {
    }
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setStandardErrorFile(fifo);
    process.start(QStringLiteral(WDG_INSTALLED_CHECK),
                  {QStringLiteral("--cards"), cards, QStringLiteral("--only"),
                   QStringLiteral("timing"), QStringLiteral("--json"), path("run.json")});
    ASSERT_TRUE(process.waitForStarted());
    // Past card 1's time-out had its pets stopped with card 0's line.
    process.waitForFinished(6000);
    std::string err;
    std::array<char, 4096> buffer{};
    while (process.state() != QProcess::NotRunning || !err.ends_with('\n')) {
        const ssize_t count = ::read(reader, buffer.data(), buffer.size());
        if (count > 0) {
            err.append(buffer.data(), static_cast<std::size_t>(count));
        } else if (process.state() == QProcess::NotRunning) {
            break;
        } else {
            process.waitForFinished(20);
        }
    }
    ::close(reader);
    EXPECT_EQ(process.exitCode(), 1) << err;
    EXPECT_THAT(err, HasSubstr("wdg-check: card 0 timing: failed: WDG_Start refused"));
    const json record = readJson("run.json");
    ASSERT_TRUE(record.is_object());
    ASSERT_EQ(record["cases"].size(), 2u);
    for (const json &ended : record["cases"]) {
        EXPECT_EQ(ended["outcome"], ended["card"] == 0 ? "fail" : "pass") << ended.dump();
    }
}

// A reader that goes away mid-run (`wdg-check --tap | head -n 1`) does not kill the run: it goes
// on to its end, its reports and its status.
TEST_F(InstalledCheck, AReaderThatGoesAwayDoesNotEndTheRun) {
    QProcess shell;
    shell.setProcessEnvironment(environment());
    // As a terminal's shell starts it: SIGPIPE at its default (this process ignores it, as Qt
    // does, and its children would inherit that).
    shell.setChildProcessModifier([] { ::signal(SIGPIPE, SIG_DFL); });
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"),
                 QStringLiteral(R"("$0" "$@" | head -n 1 >/dev/null; exit "${PIPESTATUS[0]}")"),
                 QStringLiteral(WDG_INSTALLED_CHECK), QStringLiteral("--only"),
                 QStringLiteral("identity"), QStringLiteral("--tap"), QStringLiteral("--repeat"),
                 QStringLiteral("3000"), QStringLiteral("--json"), path("run.json")});
    ASSERT_TRUE(shell.waitForFinished(20000));
    // 141 would be SIGPIPE's end, with no report.
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    const json record = readJson("run.json");
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["cases"].size(), 6000u);
    EXPECT_EQ(record["interrupted"], false);
}

TEST_F(InstalledCheck, TheRunsTimeOutEndsItAsCouldNotTest) {
    const Finished run = InstalledCheck::run({QStringLiteral("--only"), QStringLiteral("identity"),
                                              QStringLiteral("--repeat"), QStringLiteral("1000000"),
                                              QStringLiteral("--timeout"), QStringLiteral("0.3"),
                                              QStringLiteral("--json"), path("run.json")});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_THAT(run.err, HasSubstr("wdg-check: the run's time-out after 0.3 s ended it before "
                                   "every check had ended\n"));
    const json record = readJson("run.json");
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["interrupted"], true);
    EXPECT_EQ(record["interruption"], "time-out after 0.3 s");
}

} // namespace
