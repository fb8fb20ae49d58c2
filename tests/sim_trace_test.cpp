// The trace: one JSON line per call and per card event, in a file and in the record.
#include <gmock/gmock.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include <unistd.h>

#include "sim_fixture.h"

namespace {

using namespace tervex_sim;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The trace path, the environment variable and the locale belong to the whole process, so
// TearDown() puts them back before the next test; the cards, clock and record are renewed by the
// inherited SetUp().
class Trace : public SimTest {
protected:
    void TearDown() override {
        setTracePath("");
        unsetenv("TERVEX_SIM_TRACE");
        std::setlocale(LC_ALL, "C");
    }

    // The test's name and the process id keep tests that run in parallel from writing to one file.
    // GoogleTest sets the current test before it constructs the fixture, so the name is available
    // in this initializer.
    const std::string path_ =
        (std::filesystem::path(testing::TempDir()) /
         (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
          std::to_string(getpid()) + ".jsonl"))
            .string();

    // Tests call this while the trace is still active, so a line must have reached the file by the
    // time its call returns. A file that cannot be opened gives an empty list.
    std::vector<std::string> fileLines() const {
        std::ifstream file(path_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(Trace, LinesCarryInputsOutputsAndEventsInOrder) {
    // loadScenario() returns an empty string on success. The scenario replaces the two default
    // cards, hence the result 1 of GetNumCards below.
    ASSERT_EQ(loadScenario(R"({"cards": [{"name": "Pump", "id": 77, "temperature": 36.5,
                                          "analog": [36.5, 40, 12000, 3300, 710, 1200]}]})"),
              "");
    setTracePath(path_);
    uint32_t id = 0;
    // Room for three of the four letters of "Pump": the trace shows "Pum" and length 3.
    int32_t length = 3;
    char name[3];
    double duration = 1.5;
    double values[TERVEX_ANALOG_COUNT];
    uint32_t status = 0;
    double celsius = 0;
    uint8_t levels = 0;

    GetNumCards();
    QueryCardID(0, &id);
    QueryCardName(0, &length, name);
    setTime(0.25);
    TERVEX_GenericVendorWrite(0, 0x40, 2000, 0x55, 0, nullptr);
    // The duration sets when the growl comes: the watchdog starts at 1.0, so 1.0 + 1.5 gives 2.5,
    // and the bark follows at 3.0.
    WDG_SetResetDuration(0, &duration);
    WDG_HandleEvent(0, 3);
    // Trace times are rounded to six decimals: this one is written as 1.0, and 3.1234567 further
    // down as 3.123457.
    setTime(1.0000004);
    WDG_Start(0);
    DO_SetPWM(0, 3, 200, -1);
    AI_Enable(0);
    AI_ReadAll(0, values);
    // One jump passes both the growl and the bark. Their lines must still carry their own times,
    // 2.5 and 3.0, and come before the read that follows.
    setTime(3.1234567);
    WDG_ReadStatus(0, &status);
    WDG_ReadTemp(0, &celsius);
    DI_ReadAll(0, &levels);
    // Petting after the bark is refused with status 2; a refused call is traced like an accepted
    // one.
    WDG_Pet(0);

    // Numbers passed in hexadecimal appear in decimal: 0x40 as 64 and 0x55 as 85.
    const std::vector<std::string> expected = {
        R"({"t":0.0,"op":"GetNumCards","result":1})",
        R"({"t":0.0,"op":"QueryCardID","card":0,"id":77,"status":0})",
        R"({"t":0.0,"op":"QueryCardName","card":0,"length":3,"name":"Pum","status":0})",
        R"({"t":0.25,"op":"TERVEX_GenericVendorWrite","card":0,"request":64,"value":2000,)"
        R"("index":85,"length":0,"status":0})",
        R"({"t":0.25,"op":"WDG_SetResetDuration","card":0,"duration":1.5,"status":0})",
        R"({"t":0.25,"op":"WDG_HandleEvent","card":0,"action":3,"status":0})",
        R"({"t":1.0,"op":"WDG_Start","card":0,"status":0})",
        R"({"t":1.0,"op":"DO_SetPWM","card":0,"channel":3,"duty":200,"run":-1,"status":0})",
        R"({"t":1.0,"op":"AI_Enable","card":0,"status":0})",
        R"({"t":1.0,"op":"AI_ReadAll","card":0,)"
        R"("values":[36.5,40.0,12000.0,3300.0,710.0,1200.0],"status":0})",
        R"({"t":2.5,"event":"growl","card":0})",
        R"({"t":3.0,"event":"bark","card":0})",
        R"({"t":3.0,"event":"request_completed","card":0,"action":3})",
        R"({"t":3.123457,"op":"WDG_ReadStatus","card":0,"cell":242,"status":0})",
        R"({"t":3.123457,"op":"WDG_ReadTemp","card":0,"temp":36.5,"status":0})",
        R"({"t":3.123457,"op":"DI_ReadAll","card":0,"byte":0,"status":0})",
        R"({"t":3.123457,"op":"WDG_Pet","card":0,"status":2})",
    };
    EXPECT_THAT(fileLines(), ElementsAreArray(expected));
    EXPECT_THAT(recordedText(calls()), ElementsAreArray(expected));
}

TEST_F(Trace, EnvironmentNamesTheTraceFile) {
    setenv("TERVEX_SIM_TRACE", path_.c_str(), 1);
    // The variable is set while the process is already running, so it has to be read again
    // explicitly.
    readEnvironment();
    setTime(1.5);
    GetNumCards();
    EXPECT_THAT(fileLines(), ElementsAre(R"({"t":1.5,"op":"GetNumCards","result":2})"));

    setTracePath("");
    GetNumCards();
    EXPECT_EQ(fileLines().size(), 1u) << "an empty path stops the trace";
}

TEST_F(Trace, UnusableFileIsReportedOnceAndTheLibraryRunsOn) {
    // The first path fails on opening; /dev/full opens but refuses the data, so the error arises
    // on writing.
    const std::pair<std::string, std::string> failures[] = {
        {"/nonexistent/trace.jsonl",
         "tervex-sim: /nonexistent/trace.jsonl: cannot open trace: No such file or directory\n"},
        {"/dev/full", "tervex-sim: /dev/full: cannot write trace: No space left on device\n"},
    };
    for (const auto &[path, report] : failures) {
        SCOPED_TRACE(path);
        clearCalls();
        // Capturing starts before the path is set, so a report made while opening is caught too.
        testing::internal::CaptureStderr();
        setTracePath(path);
        for (int call = 0; call < 3; ++call) {
            EXPECT_EQ(GetNumCards(), 2);
            EXPECT_EQ(DO_WriteAll(0, 0x03), Ok);
        }
        // Comparing the whole output shows that the six calls together produce a single report.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), report);
        EXPECT_EQ(calls().size(), 6u) << "recording goes on";
    }
}

TEST_F(Trace, NonFiniteNumbersAreWrittenAsNull) {
    setTracePath(path_);
    for (double duration :
         {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
        WDG_SetResetDuration(0, &duration);
    }
    // A null pointer is traced just like NaN and infinity, which JSON cannot express: null and
    // status 5, hence three equal lines.
    WDG_SetResetDuration(0, nullptr);
    const auto line =
        R"({"t":0.0,"op":"WDG_SetResetDuration","card":0,"duration":null,"status":5})";
    EXPECT_THAT(fileLines(), ElementsAre(line, line, line));
}

TEST_F(Trace, NameCutInsideACharacterStaysValidJson) {
    ASSERT_EQ(loadScenario(R"({"cards": [{"name": "K\u00fchler"}]})"), "");
    setTracePath(path_);
    // In UTF-8 the second letter takes two bytes, C3 BC, so two bytes of room end in the middle of
    // it.
    char name[2];
    int32_t length = 2;
    ASSERT_EQ(QueryCardName(0, &length, name), Ok);
    // The caller gets the cut bytes as they are; the replacement happens in the trace alone. The
    // length is given because the buffer has no terminator.
    EXPECT_EQ(std::string(name, 2), "K\xC3");
    const auto lines = fileLines();
    ASSERT_EQ(lines.size(), 1u);
    // parse() throws on invalid UTF-8, so reaching the next line already shows that the trace line
    // is well formed.
    const auto parsed = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(parsed["name"], "K\xEF\xBF\xBD") << "the broken byte becomes U+FFFD";
}

// The host program runs in the user's locale, where a decimal comma is usual.
TEST_F(Trace, NumbersIgnoreTheLocale) {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    }
    // Loaded after the locale change, so that reading the scenario is tested as well: a parser
    // that expected a comma would not yield 36.6.
    ASSERT_EQ(loadScenario(R"({"cards": [{"temperature": 36.6}]})"), "");
    setTracePath(path_);
    setTime(2.25);
    double duration = 1.5;
    double celsius = 0;
    ASSERT_EQ(WDG_SetResetDuration(0, &duration), Ok);
    ASSERT_EQ(WDG_ReadTemp(0, &celsius), Ok);
    EXPECT_EQ(celsius, 36.6);
    EXPECT_EQ(card(0)->resetDuration, 1.5);
    EXPECT_THAT(
        fileLines(),
        ElementsAre(R"({"t":2.25,"op":"WDG_SetResetDuration","card":0,"duration":1.5,"status":0})",
                    R"({"t":2.25,"op":"WDG_ReadTemp","card":0,"temp":36.6,"status":0})"));
}

} // namespace
