// The trace: one JSON line per call and per card event, in a file and in the record.
#include <gmock/gmock.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CardLibraryFixture.h"

namespace {

using namespace tervex_sim;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Checks the simulated card library's trace by driving its calls and comparing the JSON lines that
// come out, both in the trace file and in the in-memory record. A test sets the trace path first,
// makes card calls while moving the simulated clock with setTime, then reads the lines back. Plain
// files serve the tests of content. The derived fixture puts a small pipe with a reader in their
// place, so that stalls, oversized lines and a vanished reader can be staged. Trouble with the
// trace is expected once on stderr and once through the problem queue, while the card calls carry
// on.
class Trace : public CardLibraryTest {
protected:
    // Built from the running test's name and the process id, so tests running at the same time in
    // separate processes don't share a file.
    const std::string tracePath =
        (std::filesystem::path(testing::TempDir()) /
         (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
          std::to_string(getpid()) + ".jsonl"))
            .string();

    // Reads the file afresh while the trace may still be open, so a line the library held back in
    // a buffer would be absent. A file that can't be opened gives an empty list.
    std::vector<std::string> fileLines() const {
        std::ifstream file(tracePath);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(Trace, LinesCarryInputsOutputsAndEventsInOrder) {
    ASSERT_EQ(loadScenario(R"({"cards": [{"name": "Pump", "id": 77, "temperature": 36.5,
                                          "analog": [36.5, 40, 12000, 3300, 710, 1200]}]})"),
              "");
    setTracePath(tracePath);
    uint32_t id = 0;
    // Room for three characters of "Pump" and no terminator: the trace must take "Pum" by its
    // length, not as a C string.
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
    // The period is in milliseconds: 2000 with the start at 1.0 puts the bark at 3.0.
    TERVEX_GenericVendorWrite(0, TERVEX_PERIOD_REQUEST, 2000, TERVEX_PERIOD_INDEX, 0, nullptr);
    WDG_SetResetDuration(0, &duration);
    // Stays pending until the bark at 3.0, where the trace shows request_completed with the same
    // action.
    WDG_HandleEvent(0, 3);
    // Times are traced to six decimals: 1.0000004 becomes 1.0, and 3.1234567 further down becomes
    // 3.123457.
    setTime(1.0000004);
    WDG_Start(0);
    DO_SetPWM(0, 3, 200, -1);
    AI_Enable(0);
    AI_ReadAll(0, values);
    // Jumps over the growl and the bark in one step. Their lines must still carry their own times,
    // 2.5 and 3.0, and come before the calls made at the new time.
    setTime(3.1234567);
    WDG_ReadStatus(0, &status);
    WDG_ReadTemp(0, &celsius);
    DI_ReadAll(0, &levels);
    WDG_Pet(0);

    // Parentheses mark two adjacent literals that join into one line, as opposed to two elements
    // with a comma lost between them.
    const std::vector<std::string> expected = {
        R"({"t":0.0,"op":"GetNumCards","result":1})",
        R"({"t":0.0,"op":"QueryCardID","card":0,"id":77,"status":0})",
        R"({"t":0.0,"op":"QueryCardName","card":0,"length":3,"name":"Pum","status":0})",
        (R"({"t":0.25,"op":"TERVEX_GenericVendorWrite","card":0,"request":64,"value":2000,)"
         R"("index":85,"length":0,"status":0})"),
        R"({"t":0.25,"op":"WDG_SetResetDuration","card":0,"duration":1.5,"status":0})",
        R"({"t":0.25,"op":"WDG_HandleEvent","card":0,"action":3,"status":0})",
        R"({"t":1.0,"op":"WDG_Start","card":0,"status":0})",
        R"({"t":1.0,"op":"DO_SetPWM","card":0,"channel":3,"duty":200,"run":-1,"status":0})",
        R"({"t":1.0,"op":"AI_Enable","card":0,"status":0})",
        (R"({"t":1.0,"op":"AI_ReadAll","card":0,)"
         R"("values":[36.5,40.0,12000.0,3300.0,710.0,1200.0],"status":0})"),
        R"({"t":2.5,"event":"growl","card":0})",
        R"({"t":2.5,"event":"led","card":0,"colour":"amber"})",
        R"({"t":3.0,"event":"bark","card":0})",
        R"({"t":3.0,"event":"request_completed","card":0,"action":3})",
        R"({"t":3.0,"event":"led","card":0,"colour":"red"})",
        R"({"t":3.123457,"op":"WDG_ReadStatus","card":0,"cell":242,"status":0})",
        R"({"t":3.123457,"op":"WDG_ReadTemp","card":0,"temp":36.5,"status":0})",
        R"({"t":3.123457,"op":"DI_ReadAll","card":0,"byte":0,"status":0})",
        R"({"t":3.123457,"op":"WDG_Pet","card":0,"status":2})",
    };
    EXPECT_THAT(fileLines(), ElementsAreArray(expected));
    EXPECT_THAT(calls(), ElementsAreArray(expected));
}

TEST_F(Trace, EnvironmentNamesTheTraceFile) {
    // Must be set before readEnvironment, which picks the path up.
    setenv("TERVEX_SIM_TRACE", tracePath.c_str(), 1);
    readEnvironment();
    setTime(1.5);
    GetNumCards();
    EXPECT_THAT(fileLines(), ElementsAre(R"({"t":1.5,"op":"GetNumCards","result":2})"));

    setTracePath("");
    GetNumCards();
    EXPECT_EQ(fileLines().size(), 1u) << "an empty path stops the trace";
}

// Every problem the library has told and not yet given out, in order.
std::vector<std::string> untoldProblems() {
    std::vector<std::string> problems;
    // Each call takes one problem out of the library's queue, and null means it is empty. A second
    // use of this helper therefore shows only what was told in between.
    while (const char *problem = TervexSim_NextTraceProblem()) {
        problems.emplace_back(problem);
    }
    return problems;
}

// The three paths fail at different points: the first has no directory to open in, /dev/full opens
// but refuses every write, and the FIFO has no reader.
TEST_F(Trace, UnusableFileIsReportedOnceAndTheLibraryRunsOn) {
    const auto fifo = tracePath + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const std::pair<std::string, std::string> failures[] = {
        {"/nonexistent/trace.jsonl",
         "/nonexistent/trace.jsonl: cannot open trace: No such file or directory"},
        {"/dev/full", "/dev/full: cannot write trace: No space left on device"},
        {fifo, fifo + ": cannot open trace: no process reads this FIFO"},
    };
    for (const auto &[path, problem] : failures) {
        SCOPED_TRACE(path);
        // Empties the record for each path, so that the count below is 3 rounds of 2 calls, 6.
        clearCalls();
        // Starts before the path is set, because a failed open may be told there and then.
        testing::internal::CaptureStderr();
        setTracePath(path);
        for (int call = 0; call < 3; ++call) {
            EXPECT_EQ(GetNumCards(), 2);
            EXPECT_EQ(DO_WriteAll(0, 0x03), Ok);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "tervex-sim: " + problem + "\n");
        EXPECT_EQ(calls().size(), 6u) << "recording goes on";
        EXPECT_THAT(untoldProblems(), ElementsAre(problem)) << "offered to the program once";
    }
    std::filesystem::remove(fifo);
}

// A FIFO in a directory of its own, with the test as its reader, holding a single page.
class TraceReader : public Trace {
protected:
    void SetUp() override {
        Trace::SetUp();
        ASSERT_EQ(mkfifo(fifoPath.c_str(), 0600), 0) << std::strerror(errno);
        // Without O_NONBLOCK this open would wait for a writer, and the library opens its end only
        // later.
        fifoReader = open(fifoPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fifoReader, 0) << std::strerror(errno);
        // A single page fills after about a hundred short lines, which keeps the stall tests
        // small.
        ASSERT_GT(fcntl(fifoReader, F_SETPIPE_SZ, 4096), 0) << std::strerror(errno);
    }

    void TearDown() override {
        // Harmless when a test has already closed the reader, since closeReader marks it with -1.
        closeReader();
        std::filesystem::remove(fifoPath);
        Trace::TearDown();
    }

    void closeReader() {
        if (fifoReader >= 0) {
            close(fifoReader);
            fifoReader = -1;
        }
    }

    // What the pipe holds now.
    std::string readText() const {
        std::string text;
        char block[4096];
        ssize_t count = 0;
        // Ends on 0, when no writer has the pipe open, and on -1, when a writer does but the pipe
        // is empty. The descriptor is non-blocking, so it never waits.
        while ((count = read(fifoReader, block, sizeof block)) > 0) {
            text.append(block, static_cast<std::size_t>(count));
        }
        return text;
    }

    // The lines of `text`, which must all be whole.
    static std::vector<std::string> linesOf(const std::string &text) {
        EXPECT_TRUE(text.empty() || text.back() == '\n') << "a line was cut: " << text.size();
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    std::vector<std::string> readLines() const { return linesOf(readText()); }

    const std::string fifoPath = tracePath + ".fifo";
    int fifoReader = -1;
};

TEST_F(TraceReader, StalledReaderNeverBlocksAndLearnsHowManyLinesItMissed) {
    testing::internal::CaptureStderr();
    setTracePath(fifoPath);
    // A line here is 40 bytes with its newline, so 4096 bytes hold 102 lines and the other 198
    // calls go missing.
    constexpr int kCalls = 300; // about three times what the pipe holds
    for (int call = 0; call < kCalls; ++call) {
        ASSERT_EQ(GetNumCards(), 2);
    }
    const auto problem =
        fifoPath + ": trace reader is not keeping up: lines are dropped and their count written "
                   "into the trace";
    EXPECT_THAT(untoldProblems(), ElementsAre(problem));

    // Reading empties the pipe, but the count of lost lines appears only with the next traced
    // call.
    const auto taken = readLines();
    ASSERT_GT(taken.size(), 0u);
    ASSERT_LT(taken.size(), static_cast<std::size_t>(kCalls));
    EXPECT_THAT(taken, testing::Each(R"({"t":0.0,"op":"GetNumCards","result":2})"));
    // Moving the clock shows that the "dropped" line bears the time at which it is written, not
    // that of the losses.
    setTime(2.5);
    ASSERT_EQ(GetNumCards(), 2);
    EXPECT_THAT(readLines(),
                ElementsAre(R"({"t":2.5,"dropped":)" + std::to_string(kCalls - taken.size()) + "}",
                            R"({"t":2.5,"op":"GetNumCards","result":2})"));

    for (int call = 0; call < kCalls; ++call) {
        ASSERT_EQ(GetNumCards(), 2);
    }
    EXPECT_THAT(untoldProblems(), ElementsAre()) << "a later stall is not told again";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tervex-sim: " + problem + "\n");
}

TEST_F(TraceReader, LineLongerThanThePipeIsCompletedBeforeTheNextOne) {
    // The whole line comes to 10045 bytes, so it needs at least three fillings of the 4096-byte
    // pipe.
    const std::string fault(10000, 'x');
    ASSERT_EQ(loadScenario(R"({"cards": [{"faults": [{"op": "WDG_Pet", "raise": ")" + fault +
                           R"("}]}]})"),
              "");
    testing::internal::CaptureStderr();
    setTracePath(fifoPath);
    // A call that raises is traced as well, with "fault" in place of "status".
    EXPECT_THROW(WDG_Pet(0), Fault);
    EXPECT_EQ(WDG_Stop(0), NotRunning) << "dropped: the long line is still going in";
    std::string text;
    constexpr int kRounds = 5; // the reader takes a page a round
    // Reading first makes room, and the call after it gives the library its chance to push on with
    // the long line.
    for (int round = 0; round < kRounds; ++round) {
        text += readText();
        ASSERT_EQ(GetNumCards(), 1);
    }
    const auto lines = linesOf(text + readText());
    // Ends the capture and discards the text, as the stall notice is checked in the test above.
    testing::internal::GetCapturedStderr();

    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], R"({"t":0.0,"op":"WDG_Pet","card":0,"fault":")" + fault + R"("})");
    const auto dropped = nlohmann::json::parse(lines[1]);
    ASSERT_TRUE(dropped.contains("dropped")) << lines[1];
    const std::vector<std::string> counted(lines.begin() + 2, lines.end());
    EXPECT_THAT(counted, testing::Each(R"({"t":0.0,"op":"GetNumCards","result":1})"));
    // The 1 is the WDG_Stop, the rest one GetNumCards a round: 2 dropped and 4 written would make
    // the 6.
    EXPECT_EQ(dropped["dropped"].get<std::size_t>() + counted.size(), 1u + kRounds)
        << "every call after the long line is either written or counted";
}

TEST_F(TraceReader, ReaderThatExitsEndsTheTraceButNotTheProgram) {
    struct sigaction defaultAction {};
    // The test may have inherited an ignored SIGPIPE, which would hide a missing guard. With the
    // default action an unguarded write to the closed pipe kills the process.
    defaultAction.sa_handler = SIG_DFL;
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGPIPE, &defaultAction, &before), 0);
    setTracePath(fifoPath);
    // Gets the FIFO opened and written while the reader is still there, so that the later failure
    // is one of writing, not of opening.
    ASSERT_EQ(GetNumCards(), 2);
    EXPECT_THAT(readLines(), ElementsAre(R"({"t":0.0,"op":"GetNumCards","result":2})"));

    closeReader();
    testing::internal::CaptureStderr();
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(DO_WriteAll(0, 0x03), Ok) << "the call returns: SIGPIPE did not end us";
    }
    const auto problem = fifoPath + ": cannot write trace: its reader has gone";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tervex-sim: " + problem + "\n");
    EXPECT_THAT(untoldProblems(), ElementsAre(problem));
    // One GetNumCards and three DO_WriteAll.
    EXPECT_EQ(calls().size(), 4u) << "recording goes on";

    struct sigaction now {};
    // Puts the earlier action back and, in the same call, fetches the one the library left in
    // place.
    ASSERT_EQ(sigaction(SIGPIPE, &before, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the disposition is the program's own";
    sigset_t mask;
    sigset_t pending;
    // With a null set this only reads the mask.
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &mask), 0);
    ASSERT_EQ(sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&mask, SIGPIPE), 0) << "SIGPIPE is unblocked again";
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "and none is left pending";
}

TEST_F(TraceReader, NewPathForgetsProblemsNotTaken) {
    // With no reader the first path fails to open and leaves a problem waiting, which the second
    // path must clear.
    closeReader();
    testing::internal::CaptureStderr();
    setTracePath(fifoPath);
    setTracePath(tracePath);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(TervexSim_NextTraceProblem(), nullptr);
}

TEST_F(Trace, NonFiniteNumbersAreWrittenAsNull) {
    setTracePath(tracePath);
    // JSON has no form for NaN or infinity. Both are refused with status 5, yet their lines must
    // still parse.
    for (double duration :
         {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
        WDG_SetResetDuration(0, &duration);
    }
    // A null pointer gives the same line as a non-finite number.
    WDG_SetResetDuration(0, nullptr);
    const auto line =
        R"({"t":0.0,"op":"WDG_SetResetDuration","card":0,"duration":null,"status":5})";
    EXPECT_THAT(fileLines(), ElementsAre(line, line, line));
}

TEST_F(Trace, NameCutInsideACharacterStaysValidJson) {
    ASSERT_EQ(loadScenario(R"({"cards": [{"name": "K\u00fchler"}]})"), "");
    setTracePath(tracePath);
    char name[2];
    // The second letter is two bytes in UTF-8, C3 BC, so a length of 2 keeps the K and only the
    // first half of it.
    int32_t length = 2;
    ASSERT_EQ(QueryCardName(0, &length, name), Ok);
    EXPECT_EQ(std::string(name, 2), "K\xC3");
    const auto lines = fileLines();
    ASSERT_EQ(lines.size(), 1u);
    const auto parsed = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(parsed["name"], "K\xEF\xBF\xBD") << "the broken byte becomes U+FFFD";
}

// The host program runs in the user's locale, where a decimal comma is usual.
TEST_F(Trace, NumbersIgnoreTheLocale) {
    // Set before the scenario is loaded, so that reading numbers is tested along with writing
    // them: a parser that follows the locale would stop at the point and take 36.6 as 36.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    }
    ASSERT_EQ(loadScenario(R"({"cards": [{"temperature": 36.6}]})"), "");
    setTracePath(tracePath);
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
