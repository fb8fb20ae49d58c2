// wdg-check's reports, written from small run records and read back by the consumers that read
// them in the field: prove and Perl's TAP::Parser for TAP, junitparser for JUnit, nlohmann-json
// for JSON. What each consumer finds is compared with what the record holds.
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "check/Reports.h"

namespace {

using nlohmann::json;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// The offset is a fixed 3600 s, so the expected +01:00 texts don't depend on the zone of the
// machine running the tests. The 125 ms are there to be seen: a writer that dropped milliseconds
// would fail the comparisons.
const QDateTime kBase(QDate(2027, 1, 2), QTime(15, 47, 30, 125), QTimeZone(3600));

// The records' times are given as milliseconds after kBase, so an expected text can be worked out
// by hand: at(10) is 15:47:30.135 and at(1010) is 15:47:31.135.
QDateTime at(int ms) {
    return kBase.addMSecs(ms);
}

// The outcome is taken as given and not worked out from value and limits, so a caller must keep
// them consistent. A limit of nullopt leaves that side open. The texts go through fromUtf8 because
// units such as °C are not ASCII.
Measurement measured(const char *name, double value, const char *units, std::optional<double> low,
                     std::optional<double> high, Outcome outcome, int ms) {
    return {QString::fromUtf8(name), value, QString::fromUtf8(units), low, high, outcome, at(ms)};
}

// The outcome is left at the record's default, which the reports are expected to count as passed.
// There are no measurements and no reason, so this is also the case whose message must be empty.
CaseRecord identity(int32_t card) {
    CaseRecord c;
    c.card = card;
    c.check = QStringLiteral("identity");
    c.steps = {{at(0), QStringLiteral("QueryCardID: 0x1A2B0001")},
               {at(2), QStringLiteral("QueryCardName: Virtual card")}};
    c.started = at(0);
    c.seconds = 0.0123;
    return c;
}

// The flag late sets three things together: the value (5.412 s, above the 5.0 limit, or 4.012 s
// within it), that measurement's outcome and the case's outcome. A repetition of 0 stands for a
// check that was not repeated and is named plainly "timing"; 1 and 2 give "timing#1" and
// "timing#2".
CaseRecord timing(int32_t card, int repetition, bool late) {
    CaseRecord c;
    c.card = card;
    c.check = QStringLiteral("timing");
    c.repetition = repetition;
    c.outcome = late ? Outcome::Fail : Outcome::Pass;
    // The first measurement passes even when the case is late. A failing case therefore holds a
    // passed measurement beside the failed one, which tells a report that lists all measurements
    // from one that names just the failed.
    c.measurements = {
        measured("pet_spacing_max", 1.002, "s", std::nullopt, 1.1, Outcome::Pass, 5000),
        measured("timeout_after_last_pet", late ? 5.412 : 4.012, "s", 3.8, 5.0,
                 late ? Outcome::Fail : Outcome::Pass, 9000)};
    c.steps = {{at(10), QStringLiteral("SetWDGPeriod 4 s")}, {at(1010), QStringLiteral("pet 1")}};
    c.started = at(10);
    // Chosen to round up: three decimals give 9.013, where cutting off the digits would give
    // 9.012.
    c.seconds = 9.0126;
    return c;
}

// The start time, steps and measurements stay unset. The JSON test relies on this when it expects
// a null start for a skipped case.
CaseRecord eventSkipped(int32_t card) {
    CaseRecord c;
    c.card = card;
    c.check = QStringLiteral("event");
    c.outcome = Outcome::Skip;
    c.reason = QStringLiteral("this kind of card reports no events");
    return c;
}

RunRecord run(std::vector<CaseRecord> cases) {
    RunRecord r;
    r.tool = QStringLiteral("wdg-check");
    r.version = QStringLiteral("0.1.0");
    r.kernel = QStringLiteral("6.1.0-28-amd64");
    r.host = QStringLiteral("station-3");
    // The two ids cover different widths. JUnit writes them as eight hex digits, so 0xFF must be
    // padded to 0x000000FF, while JSON holds the plain numbers 439025665 and 255.
    r.cards = {{0, QStringLiteral("Virtual card 0"), 0x1A2B0001},
               {1, QStringLiteral("Virtual card 1"), 0xFF}};
    r.cases = std::move(cases);
    r.started = kBase;
    // More digits than JUnit prints: it must show 12.346, while JSON must keep 12.34567.
    r.seconds = 12.34567;
    return r;
}

RunRecord allPassing() {
    return run({identity(0), timing(0, 0, false), identity(1), timing(1, 0, false)});
}
// One case of each outcome, with the failure in the middle. Tests look it up by place: index 1 in
// JUnit and JSON, test number 2 in TAP.
RunRecord failing() {
    return run({identity(0), timing(0, 0, true), eventSkipped(0)});
}
RunRecord allSkipped() {
    return run({eventSkipped(0), eventSkipped(1)});
}
// Card and check are the same in both cases, so the repetition number is all that can tell their
// names apart.
RunRecord repeated() {
    return run({timing(0, 1, false), timing(0, 2, true)});
}
// Both cases pass, so a reader that calls this run failed can do so because of the interruption
// alone.
RunRecord interrupted() {
    RunRecord r = run({identity(0), timing(0, 0, false)});
    r.interrupted = true;
    r.interruption = QStringLiteral("SIGTERM");
    return r;
}

// Texts that each format must carry through its own escaping: markup, quotes, a non-ASCII
// unit, a line break and control characters.
const QString kAwkward = QStringLiteral("<b a=\"1\">&amp; 'q' \\ 45 °C") + QChar(0x01) +
                         QStringLiteral("end\nnext") + QChar(0x1F);
// The case has both a failed measurement and a reason, so its message joins the two with "; " and
// carries the quotes of the name, the degree sign and kAwkward through one field. Host and card
// name hold markup as well, for the fields of the station.
RunRecord escaping() {
    RunRecord r = run({});
    r.host = QStringLiteral("lab & <rack 2>");
    r.cards = {{0, QStringLiteral("Karte \"Süd\" <0>"), 1}};
    CaseRecord c;
    c.check = QStringLiteral("temperature");
    c.outcome = Outcome::Fail;
    c.reason = kAwkward;
    c.measurements = {
        measured("temperature \"internal\"", 91.5, "°C", -10.0, 85.0, Outcome::Fail, 100)};
    c.steps = {{at(100), kAwkward}, {at(101), QStringLiteral("line one\nline two")}};
    c.seconds = 0.5;
    r.cases = {c};
    return r;
}

// A record goes through one of the report functions, mostly into a file in the test's own
// directory, then through a consumer program whose findings come back as JSON. The helpers that
// need no file are static.
class ReportsTest : public testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test works with a directory
    // that could not be made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Files are written with the function under test, not with QFile, so the consumers' tests
    // exercise it too. The failure is dereferenced only when the expectation fails, which is when
    // it holds a text; on success the streamed part is not evaluated.
    QString write(const QString &name, const QByteArray &content) {
        QString path = dir.filePath(name);
        const auto failure = writeReportFile(path, content);
        EXPECT_FALSE(failure) << failure->toStdString();
        return path;
    }

    struct Ran {
        // Stays -1 for a program that did not end normally, so a check for 0 cannot take a crash
        // for success.
        int status = -1;
        QString out;
    };
    // Error output is merged into the normal output so that a failed expectation can show what the
    // program complained of. The arguments go over as a list without a shell, so paths need no
    // quoting. A program that does not start or takes over 30 s is recorded as a failure of the
    // test.
    static Ran runProgram(const QString &program, const QStringList &arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAll())};
    }
    // The status is checked first so that the program's own output appears in the failure. Output
    // that is not JSON then makes parse throw, which ends the test as failed.
    static json readJson(const Ran &ran) {
        EXPECT_EQ(ran.status, 0) << ran.out.toStdString();
        return json::parse(ran.out.toStdString());
    }

    // Debian 12's Test::Harness (3.44) reads TAP up to version 13 and counts a later version
    // line as a parse error. Un-nested TAP 14 is TAP 13 in all else, so its readers get the
    // report under the older version line.
    QString tapFor13(const QByteArray &tap) {
        EXPECT_TRUE(tap.startsWith("TAP version 14\n"));
        QByteArray older = tap;
        // The 15 bytes are the version line with its line break: 14 characters and "\n". The check
        // above makes sure that this line, and not part of a test line, is what gets replaced.
        older.replace(0, 15, "TAP version 13\n");
        return write(QStringLiteral("report.tap"), older);
    }
    // The reader script gets the path of report.tap and prints what TAP::Parser found as JSON. The
    // file name is fixed, so a second call in one test overwrites the first report; the result is
    // already in memory by then.
    json readTap(const RunRecord &record) {
        return readJson(runProgram(QStringLiteral("perl"),
                                   {QStringLiteral(WDG_READ_TAP), tapFor13(tapReport(record))}));
    }
    // With --exec cat, prove "runs" the report by printing it, so the file's text is judged as if
    // a test program had written it.
    Ran prove(const RunRecord &record) {
        return runProgram(QStringLiteral("prove"), {QStringLiteral("--exec"), QStringLiteral("cat"),
                                                    tapFor13(tapReport(record))});
    }
    // The one suite junitparser found in the record's JUnit file.
    json readJUnit(const RunRecord &record) {
        const QString path = write(QStringLiteral("report.xml"), junitReport(record));
        const json read = readJson(
            runProgram(QStringLiteral(WDG_PYTHON), {QStringLiteral(WDG_READ_JUNIT), path}));
        // A function that returns a value cannot use ASSERT, so the count is only expected here.
        // With no suite at all, at(0) below throws and still ends the test.
        EXPECT_EQ(read.at("suites").size(), 1U);
        return read.at("suites").at(0);
    }
    // Parses the report straight from memory, with neither a file nor another program between.
    static json readBack(const RunRecord &record) { return json::parse(jsonReport(record)); }

    // Removed with its contents when the fixture is destroyed, so each test starts with an empty
    // directory and can reuse names such as report.xml.
    QTemporaryDir dir;
};

TEST(CountsLine, CountsTheCasesThatEndedByOutcome) {
    EXPECT_EQ(countsLine(allPassing()), QStringLiteral("4 passed, 0 failed, 0 skipped"));
    EXPECT_EQ(countsLine(failing()), QStringLiteral("1 passed, 1 failed, 1 skipped"));
    EXPECT_EQ(countsLine(allSkipped()), QStringLiteral("0 passed, 0 failed, 2 skipped"));
    EXPECT_EQ(countsLine(run({})), QStringLiteral("0 passed, 0 failed, 0 skipped"));
}

// The limits that are present choose the wording: both give "within", an upper one alone "at
// most", a lower one alone "at least", and none leaves just name and value. With units, numbers
// have three decimals, so 4.0125 becomes 4.013; the counts without units are written whole, as in
// "4 not within 5 .. 5".
TEST(MeasurementText, NamesTheValueAgainstItsLimitsWithUnits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        Measurement measurement;
        const char *text;
    } cases[] = {
        {measured("timeout_after_last_pet", 5.412, "s", 3.8, 5.0, Outcome::Fail, 0),
         "timeout_after_last_pet 5.412 s not within 3.800 s .. 5.000 s"},
        {measured("timeout_after_last_pet", 4.0125, "s", 3.8, 5.0, Outcome::Pass, 0),
         "timeout_after_last_pet 4.013 s within 3.800 s .. 5.000 s"},
        {measured("pet_spacing_max", 1.3, "s", std::nullopt, 1.1, Outcome::Fail, 0),
         "pet_spacing_max 1.300 s not at most 1.100 s"},
        {measured("voltage_12v", 11.2, "V", 11.4, std::nullopt, Outcome::Fail, 0),
         "voltage_12v 11.200 V not at least 11.400 V"},
        {measured("temperature", 91.5, "°C", -10.0, 85.0, Outcome::Fail, 0),
         "temperature 91.500 °C not within -10.000 °C .. 85.000 °C"},
        {measured("pets_accepted", 4, "", 5.0, 5.0, Outcome::Fail, 0),
         "pets_accepted 4 not within 5 .. 5"},
        {measured("pets", 5, "", std::nullopt, std::nullopt, Outcome::Pass, 0), "pets 5"},
        {measured("light", nan, "%", 0.0, 100.0, Outcome::Fail, 0),
         "light nan % not within 0.000 % .. 100.000 %"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(measurementText(c.measurement).toStdString(), c.text);
    }
}

TEST(CaseMessage, JoinsTheFailedMeasurementsAndAReasonThatAddsToThem) {
    CaseRecord c = timing(0, 0, true);
    // With a second failed measurement the message has something to join. The passed
    // pet_spacing_max, which stands first in the record, must not appear in it.
    c.measurements.push_back(measured("voltage_12v", 11.2, "V", 11.4, 12.6, Outcome::Fail, 0));
    EXPECT_EQ(caseMessage(c).toStdString(),
              "timeout_after_last_pet 5.412 s not within 3.800 s .. 5.000 s; "
              "voltage_12v 11.200 V not within 11.400 V .. 12.600 V");
    // A reason that repeats a measurement's text is not said twice; one that adds is appended.
    c.reason = measurementText(c.measurements[1]);
    EXPECT_EQ(caseMessage(c).toStdString(),
              "timeout_after_last_pet 5.412 s not within 3.800 s .. 5.000 s; "
              "voltage_12v 11.200 V not within 11.400 V .. 12.600 V");
    c.reason = QStringLiteral("pet 3 refused: status 5");
    EXPECT_THAT(caseMessage(c).toStdString(), testing::EndsWith("; pet 3 refused: status 5"));
    EXPECT_EQ(caseMessage(eventSkipped(0)), QStringLiteral("this kind of card reports no events"));
    // Qt compares a null and an empty string as equal, so either satisfies this for a passed case
    // without a reason.
    EXPECT_EQ(caseMessage(identity(0)), QString());
}

// The same instant is written with +01:00 at a fixed offset and with Z in UTC, an hour earlier on
// the clock. An invalid time gives an empty text.
TEST(IsoTime, WritesMillisecondsAndTheOffsetOfEveryTime) {
    EXPECT_EQ(isoTime(kBase), QStringLiteral("2027-01-02T15:47:30.125+01:00"));
    EXPECT_EQ(isoTime(kBase.toUTC()), QStringLiteral("2027-01-02T14:47:30.125Z"));
    EXPECT_EQ(isoTime(QDateTime()), QString());
    // A local time, as the run takes it from the clock, carries its zone's offset too.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library keeps the zone it read earlier, so tzset makes it take up the changed TZ. The
    // date is in July so that summer time applies and the offset is +02:00; the 7 ms must be
    // padded to .007.
    tzset();
    const QString local = isoTime(QDateTime(QDate(2027, 7, 1), QTime(9, 0, 0, 7)));
    qputenv("TZ", zone);
    tzset();
    EXPECT_EQ(local, QStringLiteral("2027-07-01T09:00:00.007+02:00"));
}

TEST_F(ReportsTest, JUnitOfAPassingRunCarriesEachCaseAndTheStationOnce) {
    const json suite = readJUnit(allPassing());
    EXPECT_EQ(suite.at("name"), "wdg-check");
    EXPECT_EQ(suite.at("tests"), 4);
    EXPECT_EQ(suite.at("failures"), 0);
    EXPECT_EQ(suite.at("errors"), 0);
    EXPECT_EQ(suite.at("skipped"), 0);
    EXPECT_EQ(suite.at("time_text"), "12.346");
    EXPECT_EQ(suite.at("hostname"), "station-3");
    // Compared as a whole array, so the order of the properties counts and an extra one would
    // fail. The interrupted property, for example, must be absent here.
    EXPECT_EQ(suite.at("properties"), json::parse(R"([["tool","wdg-check"],["version","0.1.0"],
                 ["kernel","6.1.0-28-amd64"],["host","station-3"],
                 ["card0.name","Virtual card 0"],["card0.id","0x1A2B0001"],
                 ["card1.name","Virtual card 1"],["card1.id","0x000000FF"]])"));
    std::vector<std::string> classnames;
    std::vector<std::string> times;
    for (const json &c : suite.at("cases")) {
        classnames.push_back(c.at("classname"));
        times.push_back(c.at("time_text"));
        // The prefix "wdg-check.card0." is 16 characters long, so what follows it is the check's
        // name. For a check that was not repeated this must equal the case's name.
        EXPECT_EQ(c.at("name"), c.at("classname").get<std::string>().substr(16));
        EXPECT_TRUE(c.at("results").empty()) << c.dump();
        // Station and card details belong to the suite alone; repeating them inside a case would
        // break the "once" this test is named for.
        EXPECT_EQ(c.at("properties_inside"), 0);
    }
    EXPECT_THAT(classnames, ElementsAre("wdg-check.card0.identity", "wdg-check.card0.timing",
                                        "wdg-check.card1.identity", "wdg-check.card1.timing"));
    EXPECT_THAT(times, ElementsAre("0.012", "9.013", "0.012", "9.013"));
    // Step times are whole timestamps, not offsets: 30.125 s plus 10 ms gives 30.135. Each step
    // ends with its own line break, the last one too.
    EXPECT_EQ(suite.at("cases").at(1).at("system_out"),
              "2027-01-02T15:47:30.135+01:00 SetWDGPeriod 4 s\n"
              "2027-01-02T15:47:31.135+01:00 pet 1\n");
}

TEST_F(ReportsTest, JUnitNamesAFailureByItsValueAndLimitsAndASkipByItsReason) {
    const json suite = readJUnit(failing());
    EXPECT_EQ(suite.at("tests"), 3);
    EXPECT_EQ(suite.at("failures"), 1);
    EXPECT_EQ(suite.at("skipped"), 1);
    const json &failed = suite.at("cases").at(1);
    // ASSERT, because the lines below index the first result and would throw if there were none.
    ASSERT_EQ(failed.at("results").size(), 1U);
    EXPECT_EQ(failed.at("results").at(0).at("kind"), "failure");
    EXPECT_EQ(failed.at("results").at(0).at("message"),
              "timeout_after_last_pet 5.412 s not within 3.800 s .. 5.000 s");
    // The failure's text lists every measurement, the ones that passed too.
    EXPECT_EQ(failed.at("results").at(0).at("text"),
              "pet_spacing_max 1.002 s at most 1.100 s\n"
              "timeout_after_last_pet 5.412 s not within 3.800 s .. 5.000 s\n");
    const json &skipped = suite.at("cases").at(2);
    EXPECT_EQ(skipped.at("classname"), "wdg-check.card0.event");
    ASSERT_EQ(skipped.at("results").size(), 1U);
    EXPECT_EQ(skipped.at("results").at(0).at("kind"), "skipped");
    EXPECT_EQ(skipped.at("results").at(0).at("message"), "this kind of card reports no events");
}

// The number goes into the name and stays out of the classname, so both repetitions still fall
// under the same card and check.
TEST_F(ReportsTest, JUnitNamesRepetitionsApart) {
    const json suite = readJUnit(repeated());
    ASSERT_EQ(suite.at("cases").size(), 2U);
    EXPECT_EQ(suite.at("cases").at(0).at("classname"), "wdg-check.card0.timing");
    EXPECT_EQ(suite.at("cases").at(0).at("name"), "timing#1");
    EXPECT_EQ(suite.at("cases").at(1).at("classname"), "wdg-check.card0.timing");
    EXPECT_EQ(suite.at("cases").at(1).at("name"), "timing#2");
    EXPECT_TRUE(suite.at("cases").at(0).at("results").empty());
    EXPECT_EQ(suite.at("cases").at(1).at("results").at(0).at("kind"), "failure");
}

TEST_F(ReportsTest, JUnitOfAnInterruptedRunKeepsWhatEndedAndEndsInAnError) {
    const json suite = readJUnit(interrupted());
    // The record holds two cases; the third is an added one named "interrupted" that carries the
    // error. Adding it leaves the count of failures at 0.
    EXPECT_EQ(suite.at("tests"), 3);
    EXPECT_EQ(suite.at("errors"), 1);
    EXPECT_EQ(suite.at("failures"), 0);
    EXPECT_THAT(suite.at("properties"), testing::Contains(json::array({"interrupted", "SIGTERM"})));
    const json &cases = suite.at("cases");
    ASSERT_EQ(cases.size(), 3U);
    EXPECT_EQ(cases.at(0).at("classname"), "wdg-check.card0.identity");
    EXPECT_EQ(cases.at(1).at("classname"), "wdg-check.card0.timing");
    EXPECT_EQ(cases.at(2).at("name"), "interrupted");
    ASSERT_EQ(cases.at(2).at("results").size(), 1U);
    EXPECT_EQ(cases.at(2).at("results").at(0).at("kind"), "error");
    EXPECT_THAT(cases.at(2).at("results").at(0).at("message").get<std::string>(),
                HasSubstr("run interrupted: SIGTERM"));
    // A run that was not interrupted says nothing of it.
    EXPECT_THAT(readJUnit(allPassing()).at("properties").dump(), Not(HasSubstr("interrupted")));
}

// The case an interruption stopped is in no report's cases: what its safe end could not put back
// is said where each format says the run was interrupted.
TEST_F(ReportsTest, EveryReportSaysWhatAnInterruptedRunsSafeEndCouldNotPutBack) {
    RunRecord cut = interrupted();
    cut.unsafeEnds = QStringList{
        QStringLiteral("card 1 timing: the watchdog may still be armed: WDG_Stop refused"),
        QStringLiteral("card 2 pwm: PWM left running")};
    // The wording that JUnit and TAP share: the interruption, then the entries joined with "; ".
    // JUnit adds a closing remark about the cases above, TAP uses it as it is, and JSON keeps the
    // entries as a separate list.
    const std::string said =
        "run interrupted: SIGTERM; the safe end did not succeed: card 1 timing: the watchdog may "
        "still be armed: WDG_Stop refused; card 2 pwm: PWM left running";
    EXPECT_EQ(readJUnit(cut).at("cases").at(2).at("results").at(0).at("message"),
              said + "; the cases above are those that ended");
    EXPECT_EQ(readTap(cut).at("bailout"), said);
    EXPECT_EQ(readBack(cut).at("unsafe_ends"),
              json::parse(R"(["card 1 timing: the watchdog may still be armed: WDG_Stop refused",
                              "card 2 pwm: PWM left running"])"));
    // A safe end says nothing of it.
    EXPECT_EQ(readBack(interrupted()).at("unsafe_ends"), json::array());
    EXPECT_EQ(readTap(interrupted()).at("bailout"), "run interrupted: SIGTERM");
}

TEST_F(ReportsTest, JUnitCarriesMarkupQuotesAndNonAsciiAndShowsControlCharacters) {
    const json suite = readJUnit(escaping());
    QString shown = kAwkward;
    // XML 1.0 has no way to hold these two control characters, not even as character references,
    // so the report must show them as visible text such as \x01. The line break is allowed and is
    // expected unchanged.
    shown.replace(QChar(0x01), QStringLiteral("\\x01"))
        .replace(QChar(0x1F), QStringLiteral("\\x1f"));
    EXPECT_EQ(suite.at("hostname"), "lab & <rack 2>");
    EXPECT_THAT(suite.at("properties"),
                testing::Contains(json::array({"card0.name", "Karte \"Süd\" <0>"})));
    const json &c = suite.at("cases").at(0);
    // The message holds a line break. An XML parser turns a raw one inside an attribute into a
    // space, so this comparison holds only if the writer escapes it.
    EXPECT_EQ(c.at("results").at(0).at("message"),
              "temperature \"internal\" 91.500 °C not within -10.000 °C .. 85.000 °C; " +
                  shown.toStdString());
    // A step's text of two lines is not split into two steps: the time stands before its first
    // line, and "line two" follows bare.
    EXPECT_EQ(c.at("system_out"), "2027-01-02T15:47:30.225+01:00 " + shown.toStdString() +
                                      "\n2027-01-02T15:47:30.226+01:00 line one\nline two\n");
}

TEST_F(ReportsTest, JsonHoldsTheWholeRecord) {
    const json report = readBack(failing());
    EXPECT_EQ(report.at("station"), json::parse(R"({"host":"station-3","kernel":"6.1.0-28-amd64",
                                                   "tool":"wdg-check","version":"0.1.0"})"));
    EXPECT_EQ(report.at("started"), "2027-01-02T15:47:30.125+01:00");
    // Not rounded as in JUnit, so the record's value can be recovered from the report.
    EXPECT_DOUBLE_EQ(report.at("seconds").get<double>(), 12.34567);
    EXPECT_EQ(report.at("interrupted"), false);
    EXPECT_TRUE(report.at("interruption").is_null());
    EXPECT_EQ(report.at("counts"), json::parse(R"({"passed":1,"failed":1,"skipped":1})"));
    EXPECT_EQ(report.at("cards"), json::parse(R"([{"card":0,"name":"Virtual card 0","id":439025665},
                                                 {"card":1,"name":"Virtual card 1","id":255}])"));
    const json &cases = report.at("cases");
    ASSERT_EQ(cases.size(), 3U);
    const json &timingCase = cases.at(1);
    EXPECT_EQ(timingCase.at("card"), 0);
    EXPECT_EQ(timingCase.at("check"), "timing");
    EXPECT_EQ(timingCase.at("name"), "timing");
    EXPECT_EQ(timingCase.at("classname"), "wdg-check.card0.timing");
    EXPECT_EQ(timingCase.at("outcome"), "fail");
    EXPECT_EQ(timingCase.at("message"),
              "timeout_after_last_pet 5.412 s not within 3.800 s .. 5.000 s");
    EXPECT_EQ(timingCase.at("started"), "2027-01-02T15:47:30.135+01:00");
    // The order of keys within an object does not matter to this comparison, the order of the
    // measurements does. The open lower limit must be present as null, not left out.
    EXPECT_EQ(timingCase.at("measurements"), json::parse(R"([
        {"name":"pet_spacing_max","value":1.002,"units":"s","low":null,"high":1.1,
         "outcome":"pass","time":"2027-01-02T15:47:35.125+01:00"},
        {"name":"timeout_after_last_pet","value":5.412,"units":"s","low":3.8,"high":5.0,
         "outcome":"fail","time":"2027-01-02T15:47:39.125+01:00"}])"));
    EXPECT_EQ(timingCase.at("steps"), json::parse(R"([
        {"time":"2027-01-02T15:47:30.135+01:00","text":"SetWDGPeriod 4 s"},
        {"time":"2027-01-02T15:47:31.135+01:00","text":"pet 1"}])"));
    EXPECT_EQ(cases.at(2).at("outcome"), "skip");
    EXPECT_EQ(cases.at(2).at("reason"), "this kind of card reports no events");
    // What was not recorded is null and not an empty text, so a consumer can tell "no start" and
    // "no reason" from a value.
    EXPECT_TRUE(cases.at(2).at("started").is_null());
    EXPECT_TRUE(cases.at(0).at("reason").is_null());
}

TEST_F(ReportsTest, JsonSaysARunWasInterruptedAndKeepsRepetitionsApart) {
    const json cut = readBack(interrupted());
    EXPECT_EQ(cut.at("interrupted"), true);
    EXPECT_EQ(cut.at("interruption"), "SIGTERM");
    // Unlike JUnit, JSON adds no case for the interruption; the two fields above carry it.
    EXPECT_EQ(cut.at("cases").size(), 2U);
    const json again = readBack(repeated());
    EXPECT_EQ(again.at("cases").at(1).at("repetition"), 2);
    EXPECT_EQ(again.at("cases").at(1).at("name"), "timing#2");
}

TEST_F(ReportsTest, JsonCarriesEveryTextExactlyAndNoNumberJsonCannotHold) {
    RunRecord record = escaping();
    // JSON has no infinity, so the value must arrive as null. The measurement goes in second so
    // that the first still checks name and units.
    record.cases[0].measurements.push_back(measured(
        "light", std::numeric_limits<double>::infinity(), "%", 0.0, 100.0, Outcome::Fail, 0));
    // Written to a file and read from it, as a consumer reads it.
    const QString path = write(QStringLiteral("report.json"), jsonReport(record));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const json report = json::parse(file.readAll().toStdString());
    EXPECT_EQ(report.at("station").at("host"), "lab & <rack 2>");
    EXPECT_EQ(report.at("cards").at(0).at("name"), "Karte \"Süd\" <0>");
    const json &c = report.at("cases").at(0);
    // JSON can escape control characters, so the text must come back exactly, without the visible
    // \x01 that JUnit needs.
    EXPECT_EQ(c.at("reason"), kAwkward.toStdString());
    EXPECT_EQ(c.at("steps").at(0).at("text"), kAwkward.toStdString());
    EXPECT_EQ(c.at("steps").at(1).at("text"), "line one\nline two");
    EXPECT_EQ(c.at("measurements").at(0).at("units"), "°C");
    EXPECT_EQ(c.at("measurements").at(0).at("name"), "temperature \"internal\"");
    EXPECT_TRUE(c.at("measurements").at(1).at("value").is_null());
}

TEST_F(ReportsTest, ProvePassesWhatPassedAndFailsWhatFailedOrWasCut) {
    // The expected texts are prove's own output, with its spacing: "Failed test:" is followed by
    // two spaces. Skipped cases and a run without cases count as success, while an interruption
    // fails the run though the cases that ended had passed.
    const struct {
        const char *name;
        RunRecord record;
        bool passes;
        const char *says;
        // An interrupted run has no plan: how many cases it would have had is not known.
        bool planned = true;
    } cases[] = {
        {"all passing", allPassing(), true, "All tests successful"},
        {"all skipped", allSkipped(), true, "All tests successful"},
        {"nothing ran", run({}), true, "skipped: no checks ran"},
        {"a failure", failing(), false, "Failed test:  2"},
        {"a repetition failed", repeated(), false, "Failed test:  2"},
        {"interrupted", interrupted(), false,
         "Bailout called.  Further testing stopped:  run interrupted: SIGTERM", false},
    };
    for (const auto &c : cases) {
        const Ran ran = prove(c.record);
        // Compares success with success, as just zero or nonzero matters here and not which
        // nonzero status prove chose.
        EXPECT_EQ(ran.status == 0, c.passes) << c.name << "\n" << ran.out.toStdString();
        EXPECT_THAT(ran.out.toStdString(), HasSubstr(c.says)) << c.name;
        if (c.planned) {
            EXPECT_THAT(ran.out.toStdString(), Not(HasSubstr("Parse errors"))) << c.name;
        }
    }
}

TEST_F(ReportsTest, TapReadsBackCaseByCaseWithTheFailuresDiagnostics) {
    const QByteArray tap = tapReport(failing());
    EXPECT_TRUE(tap.startsWith("TAP version 14\n"));
    // The plan comes last, after the cases, so its number is that of the cases written.
    EXPECT_TRUE(tap.endsWith("\n1..3\n"));
    const json read = readTap(failing());
    EXPECT_TRUE(read.at("parse_errors").empty()) << read.dump();
    // In TAP a skipped test is an "ok" line with a directive, so number 3 appears among the passed
    // as well as the skipped.
    EXPECT_EQ(read.at("passed"), json::parse("[1, 3]"));
    EXPECT_EQ(read.at("failed"), json::parse("[2]"));
    EXPECT_EQ(read.at("skipped"), json::parse("[3]"));
    const json &tests = read.at("tests");
    EXPECT_EQ(tests.at(0).at("description"), "- card0 identity");
    EXPECT_EQ(tests.at(1).at("description"), "- card0 timing");
    EXPECT_EQ(tests.at(2).at("directive"), "SKIP");
    EXPECT_EQ(tests.at(2).at("explanation"), "this kind of card reports no events");
    // Only the failed case gets a block of diagnostics; the passed and the skipped one have none.
    ASSERT_EQ(read.at("yaml").size(), 1U);
    EXPECT_EQ(read.at("yaml").at(0).at("test"), 2);
    // Numbers come back from this YAML reader as text, hence "1.002" in quotes, and the limit 5.0
    // arrives as "5". An open limit is still null.
    EXPECT_EQ(read.at("yaml").at(0).at("data"), json::parse(R"({
        "message": "timeout_after_last_pet 5.412 s not within 3.800 s .. 5.000 s",
        "measurements": [
          {"name":"pet_spacing_max","value":"1.002","units":"s","low":null,"high":"1.1",
           "outcome":"pass","time":"2027-01-02T15:47:35.125+01:00"},
          {"name":"timeout_after_last_pet","value":"5.412","units":"s","low":"3.8","high":"5",
           "outcome":"fail","time":"2027-01-02T15:47:39.125+01:00"}]})"));
}

TEST_F(ReportsTest, TapKeepsARepetitionsNumberOutOfTheDirective) {
    const json read = readTap(repeated());
    const json &tests = read.at("tests");
    ASSERT_EQ(tests.size(), 2U);
    // TAP 13 readers leave the escape in place; the name is the case's all the same.
    EXPECT_EQ(tests.at(1).at("description"), "- card0 timing\\#2");
    EXPECT_EQ(tests.at(1).at("directive"), "");
    EXPECT_EQ(read.at("failed"), json::parse("[2]"));
}

TEST_F(ReportsTest, TapCarriesAwkwardTextsThroughItsYaml) {
    const json read = readTap(escaping());
    EXPECT_TRUE(read.at("parse_errors").empty()) << read.dump();
    const json &data = read.at("yaml").at(0).at("data");
    // The whole of kAwkward returns unchanged, control characters and line break included, because
    // quoted YAML can escape what XML cannot hold.
    EXPECT_EQ(data.at("message"),
              "temperature \"internal\" 91.500 °C not within -10.000 °C .. 85.000 °C; " +
                  kAwkward.toStdString());
    EXPECT_EQ(data.at("measurements").at(0).at("units"), "°C");
    EXPECT_EQ(data.at("measurements").at(0).at("name"), "temperature \"internal\"");
}

TEST_F(ReportsTest, TapBailsOutOfAnInterruptedRunAfterWhatEnded) {
    const json read = readTap(interrupted());
    EXPECT_EQ(read.at("passed"), json::parse("[1, 2]"));
    EXPECT_EQ(read.at("bailout"), "run interrupted: SIGTERM");
    // No plan was read, since a plan would claim to know how many cases the run was to have.
    EXPECT_TRUE(read.at("plan").is_null());
    // A reason on more than one line stays on the bail-out's; one never given is said so.
    RunRecord cut = interrupted();
    cut.interruption = QStringLiteral("fault in pet:\nstatus 5");
    // TAP is read line by line, so a raw line break would cut the reason short and leave "status
    // 5" as a stray line. It is written as a space instead.
    EXPECT_EQ(readTap(cut).at("bailout"), "run interrupted: fault in pet: status 5");
    cut.interruption.clear();
    EXPECT_EQ(readTap(cut).at("bailout"), "run interrupted: no reason recorded");
}

TEST_F(ReportsTest, AReportReplacesTheOldOneWholeAndLeavesNothingBeside) {
    // The old report is far longer than the new one, 4096 bytes against 6, so leftovers of it
    // after the new text would show in the last read.
    const QString path = write(QStringLiteral("report.xml"), QByteArray(4096, 'x'));
    // A reader of the old report, as a CI job collecting it while the next run writes, reads
    // the old one to its end: the new one is a file of its own that takes the name when whole.
    QFile old(path);
    // Unbuffered, so that readAll after the second write takes its bytes from the open file and
    // not from a copy held since before.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    write(QStringLiteral("report.xml"), "short\n");
    EXPECT_EQ(old.readAll(), QByteArray(4096, 'x'));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "short\n");
    // Hidden entries are listed too, so a temporary file with a leading dot would also be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("report.xml")});
}

TEST_F(ReportsTest, AReportThatCannotBeWrittenSaysWhyAndWritesNothing) {
    write(QStringLiteral("plain-file"), "kept\n");
    // Four ways to fail: a parent that is a plain file, a parent that does not exist, a path that
    // is itself a directory, and an empty path. These fail for root as well, which a test built on
    // file permissions would not.
    const QString cases[] = {dir.filePath(QStringLiteral("plain-file/report.xml")),
                             dir.filePath(QStringLiteral("missing/report.xml")), dir.path(),
                             QString()};
    for (const QString &path : cases) {
        const auto failure = writeReportFile(path, "report\n");
        // ASSERT, because the failure's text is dereferenced next and must be there.
        ASSERT_TRUE(failure) << path.toStdString();
        EXPECT_THAT(failure->toStdString(), HasSubstr("cannot write the report"));
        if (!path.isEmpty()) {
            EXPECT_THAT(failure->toStdString(), HasSubstr(path.toStdString()));
        }
    }
    QFile file(dir.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "kept\n");
    // Neither the missing directory nor a temporary file may appear: the failed attempts leave the
    // directory as it was.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("plain-file")});
}

} // namespace
