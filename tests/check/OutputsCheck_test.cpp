// The outputs check on virtual cards: the walking patterns written one a tick and read back, the
// loop-back inputs following them, the outputs put back as found; an output that does not read
// back or an input that does not follow fails naming the pattern; a first readback that fails
// writes nothing; stop() mid-walk puts the outputs back.
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "check/OutputsCheck.h"
#include "tests/fixtures/IoCheckFixture.h"

namespace {

using nlohmann::json;
using testing::HasSubstr;

using OutputsCheckTest = IoCheckFixture;

// The writes that reached the card, their values.
std::vector<std::string> writes() {
    return sent({"DO_WriteAll"}, {"value"});
}

// The walk, then the outputs as found.
std::vector<std::string> walkThenBack(unsigned found) {
    std::vector<std::string> lines;
    for (const uint32_t pattern : OutputsCheck::patterns()) {
        lines.push_back("DO_WriteAll " + std::to_string(pattern));
    }
    lines.push_back("DO_WriteAll " + std::to_string(found));
    return lines;
}

Profile wiredTtl() {
    Profile profile;
    profile.outputs.loopback = {{0, 4}, {4, 5}};
    return profile;
}

TEST_F(OutputsCheckTest, TheWalkIsEachAloneOnEachAloneOffAllNone) {
    EXPECT_EQ(OutputsCheck::patterns(),
              (std::vector<uint32_t>{0x01, 0x02, 0x04, 0x08, 0x10, 0x1E, 0x1D, 0x1B, 0x17, 0x0F,
                                     0x1F, 0x00}));
}

TEST_F(OutputsCheckTest, ASoundCardPassesAndItsOutputsEndAsFound) {
    OutputsCheck check;
    runCheck(check, json::array({json::object(), {{"outputs", 0x05}}}), 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(record.outcome, Outcome::Pass) << message();
    EXPECT_EQ(writes(), walkThenBack(0x05));
    EXPECT_EQ(record.measurements.size(), OutputsCheck::patterns().size());
    EXPECT_EQ(ticks, static_cast<int>(OutputsCheck::patterns().size()));
    // Every call went to the card under test, and no input was read without a loop-back map.
    for (const auto &call : recorded::calls()) {
        EXPECT_EQ(call["card"], 1) << call.dump();
        EXPECT_NE(call["op"], "DI_ReadAll");
    }
}

TEST_F(OutputsCheckTest, WiredInputsFollowTheirOutputs) {
    OutputsCheck check;
    runCheck(check, json::array({{{"loopback", true}}}), 0, wiredTtl());
    EXPECT_EQ(record.outcome, Outcome::Pass) << message();
    const Measurement *on = measurement(QStringLiteral("input_5_after_0x10"));
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(on->value, 1.0);
    const Measurement *off = measurement(QStringLiteral("input_4_after_0x1e"));
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->value, 0.0);
}

struct OutputsCase {
    const char *name;
    json card;
    Profile profile;
    const char *message; // in caseMessage
    std::vector<std::string> writes;
};

TEST_F(OutputsCheckTest, AnOutputOrInputThatDoesNotFollowFailsNamingThePattern) {
    const std::vector<OutputsCase> cases{
        {"inputs not wired as the profile says", json::object(), wiredTtl(),
         "input_4_after_0x01 0 not within 1 .. 1", walkThenBack(0)},
        {"a write the card takes without writing",
         {{"faults", {{{"op", "DO_WriteAll"}, {"status", 0}, {"after", 1}, {"times", 1}}}}},
         {},
         "outputs_after_0x02 1 not within 2 .. 2",
         walkThenBack(0)},
        {"a refused write",
         {{"faults", {{{"op", "DO_WriteAll"}, {"status", 22}, {"after", 2}, {"times", 1}}}}},
         {},
         "DO_WriteAll refused 0x04: Error 22 from DOWriteAll. (",
         {"DO_WriteAll 1", "DO_WriteAll 2", "DO_WriteAll 4", "DO_WriteAll 0"}},
        {"a readback that raises",
         {{"faults", {{{"op", "DO_ReadbackAll"}, {"raise", "bus error"}, {"after", 3}}}}},
         {},
         "raised: ",
         {"DO_WriteAll 1", "DO_WriteAll 2", "DO_WriteAll 4", "DO_WriteAll 0"}},
    };
    for (const OutputsCase &c : cases) {
        SCOPED_TRACE(c.name);
        freshCase();
        OutputsCheck check;
        runCheck(check, json::array({c.card}), 0, c.profile);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(record.outcome, Outcome::Fail);
        EXPECT_THAT(message(), HasSubstr(c.message));
        EXPECT_EQ(writes(), c.writes);
    }
}

TEST_F(OutputsCheckTest, AFirstReadbackThatFailsWritesNothing) {
    OutputsCheck check;
    runCheck(
        check,
        json::array({{{"faults", {{{"op", "DO_ReadbackAll"}, {"status", 22}, {"times", 1}}}}}}), 0);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(record.outcome, Outcome::Fail);
    EXPECT_THAT(message(), HasSubstr("the outputs could not be read as found, so none was "
                                     "written: Error 22 from DOReadbackAll. ("));
    EXPECT_EQ(writes(), std::vector<std::string>{});
}

TEST_F(OutputsCheckTest, StopMidWalkPutsTheOutputsBack) {
    OutputsCheck check;
    startCheck(check, json::array({{{"outputs", 0x0A}}}), 0);
    deliverTicks(check, 3);
    check.stop();
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(writes(), (std::vector<std::string>{"DO_WriteAll 1", "DO_WriteAll 2", "DO_WriteAll 4",
                                                  "DO_WriteAll 8", "DO_WriteAll 10"}));
    auto *const timer = check.findChild<QTimer *>(QStringLiteral("PollTime"));
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    uint32_t cell = 0;
    ASSERT_EQ(DO_ReadbackAll(0, &cell), 0u);
    EXPECT_EQ(cell & 0x1Fu, 0x0Au);
    EXPECT_EQ(check.unsafeEnd(), QString());
}

// A put-back the card refuses leaves the outputs as the walk left them: the check says so, for
// a run whose case it was stopped in.
TEST_F(OutputsCheckTest, APutBackThatIsRefusedSaysTheOutputsAreNotAsFound) {
    OutputsCheck check;
    startCheck(
        check,
        json::array(
            {{{"outputs", 0x0A},
              {"faults", json::array({{{"op", "DO_WriteAll"}, {"status", 16}, {"after", 4}}})}}}),
        0);
    deliverTicks(check, 3);
    check.stop();
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(check.unsafeEnd().toStdString(),
              "the outputs were not put back as found: DO_WriteAll refused 0x0a: Error 16 from "
              "DOWriteAll. (not a status the card library documents)");
    uint32_t cell = 0;
    ASSERT_EQ(DO_ReadbackAll(0, &cell), 0u);
    EXPECT_EQ(cell & 0x1Fu, 0x08u);
}

} // namespace
