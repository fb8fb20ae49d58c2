// Scenarios: refused ones name the source, the place and the reason and leave no card;
// accepted ones configure identity, failing queries and fault rules per card.
#include <gmock/gmock.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/fixtures/CardLibraryFixture.h"

namespace {

using namespace tervex_sim;
using ::testing::HasSubstr;

// One refused scenario: its text and the whole message expected for it. The label also names the
// test case, so it must be unique and hold no spaces or punctuation.
struct BadScenario {
    const char *label;
    std::string json;
    std::string message;
};

// Names the row in googletest's output, which would otherwise print the bytes of the struct.
void PrintTo(const BadScenario &scenario, std::ostream *out) {
    *out << scenario.label;
}

// Despite the singular, the text may hold several cards separated by commas. The prefix is 11
// characters long, which the columns in the expected messages include: in NumberOverflow the
// number ends at character 21 of the card, so the message says column 32.
std::string withCard(const std::string &card) {
    return R"({"cards": [)" + card + "]}";
}

// `count` cards that set nothing.
std::string emptyCards(std::size_t count) {
    // The first card is written before the loop, which then adds a comma and a card for each
    // further one: 3 gives "{},{},{}". A count of 0 would still give one card.
    std::string cards = "{}";
    for (std::size_t i = 1; i < count; ++i) {
        cards += ",{}";
    }
    return withCard(cards);
}

// `json` preceded by spaces up to `size` bytes in all.
std::string padded(const std::string &json, std::size_t size) {
    // `size` must not be below the length of `json`, or the unsigned subtraction wraps round.
    // Leading spaces are legal JSON, so the length is the one thing that such a text tests.
    return std::string(size - json.size(), ' ') + json;
}

using namespace std::string_literals;

// Positions count from 1, path indexes from 0. In NestedTooDeep the top object, the list and the
// card are levels 1 to 3, so the 30th bracket opens level 33; it stands at 11 + 9 + 30 = column
// 50. Texts with a NUL carry the s suffix, because a plain literal would end at the NUL when
// turned into a string. Numbers are quoted as written (2.50, 1E2), even those too large for a
// 64-bit integer; minus zero is reported as 0.
const BadScenario kBadScenarios[] = {
    {"SyntaxError", "{\n  \"cards\": [\n    {\"name\": tru}\n  ]\n}",
     "cfg.json: line 3, column 17: syntax error while parsing value - invalid literal; "
     "last read: '\"name\": tru}'"},
    {"EmptyText", "",
     "cfg.json: line 1, column 1: syntax error while parsing value - unexpected end of input; "
     "expected '[', '{', or a literal"},
    {"TrailingComma", "{\"cards\": [],\n}",
     "cfg.json: line 2, column 1: syntax error while parsing object key - unexpected '}'; "
     "expected string literal"},
    {"NumberOverflow", withCard(R"({"temperature": 1e999})"),
     "cfg.json: line 1, column 32: number overflow parsing '1e999'"},
    {"NotAnObject", "[]", "cfg.json: /: expected an object, found a list"},
    {"MissingCards", "{}", "cfg.json: /cards: missing"},
    {"UnknownTopKey", R"({"cards": [], "card": []})", "cfg.json: /card: unknown key"},
    {"UnknownCardKey", withCard(R"({}, {"colour": "red"})"),
     "cfg.json: /cards/1/colour: unknown key"},
    {"UnknownKeyWithControlCharacters", R"({"cards": [], "a\nb\u0001": 1})",
     "cfg.json: /a\\nb\\u0001: unknown key"},
    {"UnknownFaultKey", withCard(R"({"faults": [{"op": "WDG_Pet", "status": 3, "every": 2}]})"),
     "cfg.json: /cards/0/faults/0/every: unknown key"},
    {"CardsNotAList", R"({"cards": {}})", "cfg.json: /cards: expected a list, found an object"},
    {"CardNotAnObject", withCard("3"), "cfg.json: /cards/0: expected an object, found 3"},
    {"NameNotAString", withCard(R"({"name": 5})"),
     "cfg.json: /cards/0/name: expected a string, found 5"},
    {"IdFraction", withCard(R"({"id": 1.5})"),
     "cfg.json: /cards/0/id: expected an integer, found 1.5"},
    {"LoopbackString", withCard(R"({"loopback": "yes"})"),
     "cfg.json: /cards/0/loopback: expected true or false, found a string"},
    {"AnalogItemNull", withCard(R"({"analog": [1, 2, null, 4, 5, 6]})"),
     "cfg.json: /cards/0/analog/2: expected a number, found null"},
    {"AnalogTooShort", withCard(R"({"analog": [1, 2, 3, 4, 5]})"),
     "cfg.json: /cards/0/analog: expected 6 numbers, found 5"},
    {"FanNotBoolean", withCard(R"({"fan": "off"})"),
     "cfg.json: /cards/0/fan: expected true or false, found a string"},
    {"ReadingNotANumber", withCard(R"({"humidity": [50]})"),
     "cfg.json: /cards/0/humidity: expected a number, found a list"},
    {"ReadingFixedTwice", withCard(R"({"analog": [1, 2, 3, 4, 5, 6], "supply_3v3": 3300})"),
     "cfg.json: /cards/0/supply_3v3: is fixed by \"analog\" too"},
    {"OutputsOutOfRange", withCard(R"({}, {"outputs": 40})"),
     "cfg.json: /cards/1/outputs: 40 is out of range 0 to 31"},
    {"InputsOutOfRange", withCard(R"({"inputs": 256})"),
     "cfg.json: /cards/0/inputs: 256 is out of range 0 to 255"},
    {"IdNegative", withCard(R"({"id": -1})"),
     "cfg.json: /cards/0/id: -1 is out of range 0 to 4294967295"},
    {"IdStatusTooLarge", withCard(R"({"id_status": 4294967296})"),
     "cfg.json: /cards/0/id_status: 4294967296 is out of range 0 to 4294967295"},
    {"TemperatureTooHot", withCard(R"({"temperature": 125.5})"),
     "cfg.json: /cards/0/temperature: 125.5 is out of range -55 to 125"},
    {"TemperatureTooCold", withCard(R"({"temperature": -56})"),
     "cfg.json: /cards/0/temperature: -56 is out of range -55 to 125"},
    {"NameTooLong", withCard(R"({"name": ")" + std::string(257, 'n') + R"("})"),
     "cfg.json: /cards/0/name: is 257 bytes long, at most 256 allowed"},
    {"FaultOpUnknown", withCard(R"({"faults": [{"op": "WDG_Kick", "status": 3}]})"),
     "cfg.json: /cards/0/faults/0/op: \"WDG_Kick\" is not a card operation"},
    {"FaultOpNotPerCard", withCard(R"({"faults": [{"op": "GetNumCards", "status": 3}]})"),
     "cfg.json: /cards/0/faults/0/op: \"GetNumCards\" is not a card operation"},
    {"FaultOpMissing", withCard(R"({"faults": [{"status": 3}]})"),
     "cfg.json: /cards/0/faults/0/op: missing"},
    {"FaultStatusAndRaise",
     withCard(
         R"({"faults": [{"op": "WDG_Pet", "status": 3}, {"op": "WDG_Pet", "status": 3, "raise": "x"}]})"),
     R"(cfg.json: /cards/0/faults/1: needs exactly one of "status" and "raise")"},
    {"FaultWithoutEffect", withCard(R"({"faults": [{"op": "WDG_Pet"}]})"),
     R"(cfg.json: /cards/0/faults/0: needs exactly one of "status" and "raise")"},
    {"FaultStatusNegative", withCard(R"({"faults": [{"op": "WDG_Pet", "status": -1}]})"),
     "cfg.json: /cards/0/faults/0/status: -1 is out of range 0 to 4294967295"},
    {"FaultTimesZero", withCard(R"({"faults": [{"op": "WDG_Pet", "status": 3, "times": 0}]})"),
     "cfg.json: /cards/0/faults/0/times: 0 is out of range 1 to 4294967295"},
    {"FaultRaiseNotText", withCard(R"({"faults": [{"op": "WDG_Pet", "raise": false}]})"),
     "cfg.json: /cards/0/faults/0/raise: expected a string, found false"},
    {"NulAfterTheDocument", "{\"cards\": []}\0garbage"s,
     "cfg.json: line 1, column 14: a NUL byte is not JSON"},
    {"NulInAString", withCard("{\"name\": \"A\0B\"}"s),
     "cfg.json: line 1, column 23: a NUL byte is not JSON"},
    {"NulOnALaterLine", "{\"cards\":\n  [\0]}"s,
     "cfg.json: line 2, column 4: a NUL byte is not JSON"},
    {"SyntaxErrorBeforeANul", "{\"cards\": [}\0"s,
     "cfg.json: line 1, column 12: syntax error while parsing value - unexpected '}'; "
     "expected '[', '{', or a literal"},
    {"IdBeyondEveryInteger", withCard(R"({"id": 18446744073709551616})"),
     "cfg.json: /cards/0/id: 18446744073709551616 is out of range 0 to 4294967295"},
    {"StatusFarBelowZero",
     withCard(R"({"faults": [{"op": "WDG_Pet", "status": -99999999999999999999}]})"),
     "cfg.json: /cards/0/faults/0/status: -99999999999999999999 is out of range 0 to "
     "4294967295"},
    {"IdFractionAsWritten", withCard(R"({"id": 2.50})"),
     "cfg.json: /cards/0/id: expected an integer, found 2.50"},
    {"IdExponentAsWritten", withCard(R"({"id": 1E2})"),
     "cfg.json: /cards/0/id: expected an integer, found 1E2"},
    {"TemperatureAsWritten", withCard(R"({"temperature": 1.25e3})"),
     "cfg.json: /cards/0/temperature: 1.25e3 is out of range -55 to 125"},
    {"TimesMinusZero", withCard(R"({"faults": [{"op": "WDG_Pet", "status": 3, "times": -0}]})"),
     "cfg.json: /cards/0/faults/0/times: 0 is out of range 1 to 4294967295"},
    {"NestedTooDeep", withCard(R"({"name": )" + std::string(40, '[')),
     "cfg.json: line 1, column 50: nested deeper than 32 levels"},
    {"BracketsInAStringDoNotNest",
     withCard(R"({"name": "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"["}, 3)"),
     "cfg.json: /cards/1: expected an object, found 3"},
    {"KeyGivenTwice", withCard(R"({"name": "a", "fan": false, "name": "b"})"),
     "cfg.json: /cards/0/name: is given twice"},
    {"TooManyCards", emptyCards(1025), "cfg.json: /cards: lists 1025 cards, at most 1024 allowed"},
    {"TooLong", padded(R"({"cards": []})", 1024 * 1024 + 1),
     "cfg.json: /: is 1048577 bytes long, at most 1048576 allowed"},
};

class RefusedScenario : public CardLibraryTestWithParam<BadScenario> {};

TEST_P(RefusedScenario, NamesPlaceAndReasonAndLeavesNoCard) {
    // Equality rather than a substring: a change to the wording, the path or the column shows up
    // here.
    EXPECT_EQ(loadScenario(GetParam().json, "cfg.json"), GetParam().message);
    // Some rows, such as UnknownCardKey, have a valid card before the bad one; it must not survive
    // either.
    EXPECT_EQ(GetNumCards(), 0);
}

// Turns each label into the test name, so that one row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedScenario, ::testing::ValuesIn(kBadScenarios),
                         [](const auto &test) { return std::string(test.param.label); });

// Cards as TERVEX_SIM_CONFIG names them, read as on the library's first use.
class ConfigFile : public CardLibraryTest {
protected:
    // Returns the path of the file. A second call with the same `name` in one process overwrites
    // the first file, so a test that needs two at once must name them differently.
    std::string writeFile(const std::string &text, const std::string &name = "sim_config") {
        // One file per process: test cases run in parallel processes.
        const auto path = std::filesystem::path(testing::TempDir()) /
                          (name + "_" + std::to_string(getpid()) + ".json");
        std::ofstream(path) << text;
        return path.string();
    }

    // Reads the environment with `path` configured; returns what went to stderr.
    std::string readWith(const std::string &path) {
        // Replaces an earlier value and stays set after the call. A test that wants the default
        // cards must unset the variable and read the environment again.
        setenv("TERVEX_SIM_CONFIG", path.c_str(), 1);
        testing::internal::CaptureStderr();
        readEnvironment();
        return testing::internal::GetCapturedStderr();
    }
};

// Four ways to fail, each at a later stage than the last or by another check: the path cannot be
// opened, it opens but cannot be read, its content is refused, its size is refused. The same
// process goes through all of them, so each message must also replace the one before.
TEST_F(ConfigFile, RefusalIsPrintedOnceAndOfferedToTheProgram) {
    const auto directory = std::filesystem::path(testing::TempDir()).string();
    // 32 is the first value past the range 0 to 31.
    const auto invalid = writeFile(withCard(R"({"outputs": 32})"));
    // Has its own name, since the default one would overwrite the invalid file that is still
    // needed below.
    const auto huge = writeFile("", "huge");
    // 300 MB of NUL bytes without using the disk: refused for its size before any is read.
    std::filesystem::resize_file(huge, 300'000'000);
    const std::pair<std::string, std::string> refusals[] = {
        {"/nonexistent/cfg.json", "/nonexistent/cfg.json: cannot open: No such file or directory"},
        {directory, directory + ": cannot read: Is a directory"},
        {invalid, invalid + ": /cards/0/outputs: 32 is out of range 0 to 31"},
        {huge, huge + ": /: is 300000000 bytes long, at most 1048576 allowed"},
    };
    for (const auto &[path, message] : refusals) {
        SCOPED_TRACE(path);
        // The "tervex-sim: " prefix and the line end belong to the printed form; the two calls
        // below return the bare message.
        EXPECT_EQ(readWith(path), "tervex-sim: " + message + "\n");
        EXPECT_EQ(configError(), message);
        EXPECT_EQ(std::string(TervexSim_ConfigError()), message);
        EXPECT_EQ(GetNumCards(), 0);
    }
    // Removed at once: although sparse, the file has an apparent size of 300 MB, which a tool that
    // copies the directory might write out in full.
    std::filesystem::remove(huge);
}

TEST_F(ConfigFile, AcceptedFileGivesItsCardsAndNoMessage) {
    EXPECT_EQ(readWith(writeFile(withCard(R"({"name": "Pump"})"))), "");
    // An accepted file leaves an empty message, not a null pointer: the C function is compared as
    // a string on the next line.
    EXPECT_EQ(configError(), "");
    EXPECT_STREQ(TervexSim_ConfigError(), "");
    ASSERT_EQ(GetNumCards(), 1);

    // Unsetting the variable changes nothing until the environment is read again.
    unsetenv("TERVEX_SIM_CONFIG");
    readEnvironment();
    EXPECT_EQ(GetNumCards(), 2) << "without the variable the default cards come back";
}

// A FIFO has no size to ask for in advance, so the limit has to take effect while reading. That is
// why the message says "more than 1048576 bytes" where a regular file gets its exact size.
TEST_F(ConfigFile, StreamOverTheLimitIsRefusedWithoutReadingItAll) {
    // writeFile() serves here for its unique name; the FIFO gets that name with a further suffix,
    // since mkfifo refuses a path that exists.
    const auto fifo = writeFile("", "stream") + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // A writer of a document with spaces in front, one byte longer than a scenario may be.
    std::thread writer(
        [&fifo] { std::ofstream(fifo) << padded(R"({"cards": []})", 1024 * 1024 + 1); });
    const auto printed = readWith(fifo);
    // Joined after the read. Joining earlier would wait for ever, as the writer cannot get past
    // its open without the reader.
    writer.join();
    const auto message = fifo + ": /: is more than 1048576 bytes long, at most 1048576 allowed";
    EXPECT_EQ(printed, "tervex-sim: " + message + "\n");
    EXPECT_EQ(configError(), message);
    std::filesystem::remove(fifo);
}

// Covers a file that is large but within the limits: 300 cards of at least 219 bytes each make
// more than 65,000 bytes, well below 1048576, and the longest name has 209 of the 256 bytes
// allowed.
TEST_F(ConfigFile, LargeFileIsReadWhole) {
    std::string cards;
    for (int card = 0; card < 300; ++card) {
        cards += (card > 0 ? ", " : "") + R"({"name": "Card )"s + std::to_string(card) + " " +
                 std::string(200, 'n') + R"("})";
    }
    const auto path = writeFile(withCard(cards));
    // Guards the test itself: with shorter names it could pass without reading a large file.
    ASSERT_GT(std::filesystem::file_size(path), 60'000u);
    EXPECT_EQ(readWith(path), "");
    ASSERT_EQ(GetNumCards(), 300);
    char name[TERVEX_NAME_BUFFER_SIZE];
    int32_t length = TERVEX_NAME_BUFFER_SIZE;
    // The last card stands at the end of the file, so its complete name shows that the tail was
    // read.
    ASSERT_EQ(QueryCardName(299, &length, name), Ok);
    EXPECT_EQ(std::string(name, static_cast<std::size_t>(length)),
              "Card 299 " + std::string(200, 'n'));
}

using AcceptedScenario = CardLibraryTest;

TEST_F(AcceptedScenario, LimitsAreInclusive) {
    // The counterpart of TooManyCards, which is refused at 1025.
    EXPECT_EQ(loadScenario(emptyCards(1024)), "");
    EXPECT_EQ(GetNumCards(), 1024);
    // Exactly 1048576 bytes, one fewer than TooLong. The single card counted afterwards shows that
    // this scenario replaced the 1024 cards before it.
    EXPECT_EQ(loadScenario(padded(withCard(R"({"name": "Last"})"), std::size_t{1024} * 1024)), "");
    ASSERT_EQ(GetNumCards(), 1);
}

TEST_F(AcceptedScenario, MinusZeroIsZero) {
    // The values are on card 1, behind an empty card, so reading them back also checks the index.
    ASSERT_EQ(loadScenario(withCard(R"({}, {"outputs": -0, "inputs": -0, "id": -0})")), "");
    // Starts at 1 so that the 0 expected below must have been written by the call.
    uint32_t id = 1;
    ASSERT_EQ(QueryCardID(1, &id), Ok);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(card(1)->outputs, 0);
    EXPECT_EQ(card(1)->inputs, 0);
}

std::string nameOf(int32_t card, int32_t buffer = TERVEX_NAME_BUFFER_SIZE) {
    // The 64 extra bytes leave room for calls that claim a buffer larger than the constant;
    // `buffer` must not exceed the two together. The 0x7F filler would show up in the result if
    // the returned length were larger than what was copied.
    std::string name(TERVEX_NAME_BUFFER_SIZE + 64, '\x7F');
    int32_t length = buffer;
    // EXPECT rather than ASSERT, as googletest's fatal checks cannot be used in a function that
    // returns a value.
    EXPECT_EQ(QueryCardName(card, &length, name.data()), Ok);
    return name.substr(0, static_cast<std::size_t>(length));
}

TEST_F(AcceptedScenario, UnlistedFieldsAreThoseOfAHealthyCard) {
    // Read from the default cards before a scenario replaces them, to compare with afterwards.
    uint32_t defaultIds[2] = {};
    ASSERT_EQ(QueryCardID(0, &defaultIds[0]), Ok);
    ASSERT_EQ(QueryCardID(1, &defaultIds[1]), Ok);
    EXPECT_NE(defaultIds[0], defaultIds[1]);
    EXPECT_EQ(nameOf(0), "Virtual Tervex WDG card 0 (simulated)");
    EXPECT_EQ(nameOf(1), "Virtual Tervex WDG card 1 (simulated)");

    ASSERT_EQ(loadScenario(withCard(R"({"name": "Pump", "id": 77}, {}, {})")), "");
    ASSERT_EQ(GetNumCards(), 3);
    uint32_t id = 0;
    ASSERT_EQ(QueryCardID(0, &id), Ok);
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(nameOf(0), "Pump");
    ASSERT_EQ(QueryCardID(1, &id), Ok);
    // An unlisted id follows from the position of the card: card 1 gets the same one as the
    // default card 1, although card 0 has an id of its own.
    EXPECT_EQ(id, defaultIds[1]);
    // The default name carries the index, also for a third card that the default table does not
    // have.
    EXPECT_EQ(nameOf(2), "Virtual Tervex WDG card 2 (simulated)");
    EXPECT_EQ(card(1)->outputs, 0x05);
    EXPECT_EQ(card(1)->periodMs, 4000u);
}

TEST_F(AcceptedScenario, FailingQueriesReturnTheirStatusAndWriteNothing) {
    // Card 0 sets both an id and a failing status for it: the status wins and the 7 is not handed
    // out.
    ASSERT_EQ(loadScenario(withCard(R"({"id": 7, "id_status": 9}, {"name_status": 12})")), "");
    // A recognisable value that must still be there after the failed call.
    uint32_t id = 0xA5A5A5A5;
    EXPECT_EQ(QueryCardID(0, &id), 9u);
    EXPECT_EQ(id, 0xA5A5A5A5);
    char name[8] = "sentinl";
    int32_t length = 8;
    EXPECT_EQ(QueryCardName(1, &length, name), 12u);
    // The length is an output too, so a failed call must leave it at 8.
    EXPECT_EQ(length, 8);
    EXPECT_STREQ(name, "sentinl");
    // Each status affects its own query: card 0 still gives its name and card 1 its id.
    EXPECT_EQ(nameOf(0), "Virtual Tervex WDG card 0 (simulated)");
    ASSERT_EQ(QueryCardID(1, &id), Ok);
}

// `copied` is the smallest of the name's length, the buffer and 256, so 40 into 10 gives 10 and
// 256 into 300 gives 256.
struct NameCopy {
    std::size_t nameLength;
    int32_t buffer;
    std::size_t copied;
};

void PrintTo(const NameCopy &copy, std::ostream *out) {
    *out << copy.nameLength << " into " << copy.buffer;
}

class CardName : public CardLibraryTestWithParam<NameCopy> {};

TEST_P(CardName, CopiesAtMostTheBufferAndTheNameLimit) {
    const auto &copy = GetParam();
    std::string full;
    for (std::size_t i = 0; i < copy.nameLength; ++i) {
        // A repeating alphabet rather than one letter, so that a copy from the wrong offset
        // differs from the expected start of the name.
        full.push_back(static_cast<char>('a' + i % 26));
    }
    ASSERT_EQ(loadScenario(withCard(R"({"name": ")" + full + R"("})")), "");
    EXPECT_EQ(nameOf(0, copy.buffer), full.substr(0, copy.copied));
    // The recorded call holds what the caller received, not the full configured name: for 40 into
    // 10 it has ten characters.
    EXPECT_EQ(recorded::callsOf("QueryCardName").back()["name"], full.substr(0, copy.copied));
}

// A buffer of 0 is accepted and copies nothing. An empty name in the scenario stays empty and is
// not replaced by the default one.
INSTANTIATE_TEST_SUITE_P(Lengths, CardName,
                         ::testing::Values(NameCopy{5, 256, 5}, NameCopy{256, 256, 256},
                                           NameCopy{256, 300, 256}, NameCopy{40, 10, 10},
                                           NameCopy{40, 0, 0}, NameCopy{0, 256, 0}));

using FaultRules = CardLibraryTest;

// A rule skips `after` calls of its operation, then covers `times` calls, or all further ones if
// `times` is missing. Counting from 0, the first rule covers calls 2 and 3 and the second covers
// call 3 onwards. Both match call 3, where the earlier one in the list wins, so raising begins at
// call 4.
TEST_F(FaultRules, StatusAndRaiseRulesCoverTheirCallsInListOrder) {
    ASSERT_EQ(loadScenario(withCard(R"({"faults": [
                  {"op": "DO_WriteAll", "status": 33, "after": 2, "times": 2},
                  {"op": "DO_WriteAll", "raise": "bus lost", "after": 3}]}, {})")),
              "");
    enum Outcome { Passes, Status33, Raises };
    const Outcome expected[] = {Passes, Passes, Status33, Status33, Raises, Raises, Raises};
    // The last value that reached the outputs. Calls 0 and 1 write 1 and 2, so the readback stays
    // at 2 from then on.
    uint32_t latched = 0;
    for (uint32_t call = 0; call < std::size(expected); ++call) {
        SCOPED_TRACE(call);
        // Leaves this round's write as entry 0 of the log. The rules' counts carry on regardless,
        // or the later outcomes would not be reached.
        clearCalls();
        const uint32_t value = call + 1;
        switch (expected[call]) {
        case Passes:
            EXPECT_EQ(DO_WriteAll(0, value), Ok);
            latched = value;
            break;
        case Status33:
            EXPECT_EQ(DO_WriteAll(0, value), 33u);
            EXPECT_EQ(recorded::callsOf("DO_WriteAll").at(0)["status"], 33);
            break;
        case Raises:
            // Caught by hand instead of with EXPECT_THROW, because the text of the fault is
            // checked as well as its type.
            try {
                DO_WriteAll(0, value);
                ADD_FAILURE() << "no fault raised";
            } catch (const Fault &fault) {
                EXPECT_STREQ(fault.what(), "bus lost");
            }
            // A raised fault is logged too, with the text under "fault"; the status case above has
            // a number under "status".
            EXPECT_EQ(calls().at(0), R"({"t":0.0,"op":"DO_WriteAll","card":0,"value":)" +
                                         std::to_string(value) + R"(,"fault":"bus lost"})");
            break;
        }
        // Interleaved calls of another operation do not move the rules' count.
        uint32_t cell = 0;
        ASSERT_EQ(DO_ReadbackAll(0, &cell), Ok);
        EXPECT_EQ(cell, latched) << "a call that a rule takes over has no effect";
    }
    // Ten calls go well past the point where card 0 began to fail.
    for (int call = 0; call < 10; ++call) {
        EXPECT_EQ(DO_WriteAll(1, 0x1F), Ok) << "rules are per card";
    }
}

TEST_F(FaultRules, FaultsOnQueriesWriteNothing) {
    // The two temperature rules take one call each: the first fails with 8, the second, skipping
    // one call, answers 0. The third call is past both and reaches the card.
    ASSERT_EQ(loadScenario(withCard(R"({"faults": [
                  {"op": "WDG_ReadTemp", "status": 8, "times": 1},
                  {"op": "WDG_ReadTemp", "status": 0, "after": 1, "times": 1},
                  {"op": "QueryCardID", "raise": "no reply", "times": 1}]})")),
              "");
    // Lies far from the 38 degrees of the real reading, so a call that wrote anything would be
    // noticed.
    double celsius = -1.0;
    EXPECT_EQ(WDG_ReadTemp(0, &celsius), 8u);
    EXPECT_EQ(celsius, -1.0);
    EXPECT_EQ(WDG_ReadTemp(0, &celsius), Ok) << "a status 0 rule succeeds";
    EXPECT_EQ(celsius, -1.0) << "and writes nothing";
    EXPECT_EQ(WDG_ReadTemp(0, &celsius), Ok);
    EXPECT_NEAR(celsius, 38.0, 1.0);
    uint32_t id = 0xA5A5A5A5;
    EXPECT_THROW(QueryCardID(0, &id), Fault);
    EXPECT_EQ(id, 0xA5A5A5A5);
    // The raise rule had `times` 1 and is used up, so the same query now succeeds, and its log
    // entry carries the id.
    EXPECT_EQ(QueryCardID(0, &id), Ok);
    EXPECT_THAT(calls().back(), HasSubstr(R"("id":)"));
}

} // namespace
