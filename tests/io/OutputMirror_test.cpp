// The output mirror: a write of all five outputs from one value, the readback's levels, and a
// readback failure logged once for each failure in a row, on the virtual cards.
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "io/OutputMirror.h"
#include "tervex.h"
#include "tests/CardLogsFixture.h"
#include "tests/LibraryState.h"
#include "tests/ProgramTexts.h"
#include "tests/RecordedCalls.h"

namespace {

// A mirror of its own, as the window makes one, and what it tells.
struct Mirror {
    CardLogs logs;
    OutputMirror mirror{logs};
    QSignalSpy read{&mirror, &OutputMirror::outputsRead};
    QSignalSpy failed{&mirror, &OutputMirror::readbackFailed};
    QSignalSpy written{&mirror, &OutputMirror::written};
    QSignalSpy writeFailed{&mirror, &OutputMirror::writeFailed};

    QStringList logOf(int32_t card) const { return messagesOf(logs, card); }
};

class OutputMirrorTest : public LibraryStateTest {
protected:
    // Loads `scenario` and makes a fresh mirror whose logs hold every card it lists.
    Mirror &load(const std::string &scenario) {
        resetLibraryState();
        rig.emplace();
        loadCards(rig->logs, scenario);
        return *rig;
    }

    std::optional<Mirror> rig;
};

// What one readback reported: levels, or a status.
struct Readback {
    int32_t card;
    bool ok;
    uint32_t levelsOrStatus;
};

struct ReadbackCase {
    const char *name;
    const char *scenario;
    std::vector<Readback> readbacks; // in order, each from a readBack() of its card
    std::vector<QStringList> logs;   // of cards 0 and 1 after them
};

const ReadbackCase ReadbackCases[] = {
    {"sound cards",
     R"({"cards": [{"outputs": 21}, {"outputs": 10}]})",
     {{0, true, 0x15}, {1, true, 0x0A}, {0, true, 0x15}},
     {{}, {}}},
    {"a failure repeated is logged once",
     R"({"cards": [{"outputs": 3, "faults": [{"op": "DO_ReadbackAll", "status": 6, "times": 3}]},
                   {}]})",
     {{0, false, 6}, {0, false, 6}, {0, false, 6}, {0, true, 0x03}},
     {{texts::callError(6, "DOReadbackAll")}, {}}},
    {"after a success the same failure is logged again",
     R"({"cards": [{"outputs": 3, "faults": [
         {"op": "DO_ReadbackAll", "status": 6, "times": 1},
         {"op": "DO_ReadbackAll", "status": 6, "after": 2}]}, {}]})",
     {{0, false, 6}, {0, true, 0x03}, {0, false, 6}, {0, false, 6}},
     {{texts::callError(6, "DOReadbackAll"), texts::callError(6, "DOReadbackAll")}, {}}},
    {"another status of the same card is logged",
     R"({"cards": [{"faults": [{"op": "DO_ReadbackAll", "status": 6, "times": 2},
                               {"op": "DO_ReadbackAll", "status": 13}]}, {}]})",
     {{0, false, 6}, {0, false, 6}, {0, false, 13}, {0, false, 13}},
     {{texts::callError(6, "DOReadbackAll"), texts::callError(13, "DOReadbackAll")}, {}}},
    {"the same failure of another card is logged to that card, and again back on the first",
     R"({"cards": [{"faults": [{"op": "DO_ReadbackAll", "status": 6}]},
                   {"faults": [{"op": "DO_ReadbackAll", "status": 6}]}]})",
     {{0, false, 6}, {1, false, 6}, {1, false, 6}, {0, false, 6}},
     {{texts::callError(6, "DOReadbackAll"), texts::callError(6, "DOReadbackAll")},
      {texts::callError(6, "DOReadbackAll")}}},
    {"a card outside the table fails with no log to write",
     R"({"cards": [{"outputs": 1}, {}]})",
     {{2, false, TERVEX_NO_SUCH_CARD}, {0, true, 0x01}},
     {{}, {}}},
};

TEST_F(OutputMirrorTest, ReadbacksReportLevelsOrTheFailureLoggedOnceInARow) {
    for (const ReadbackCase &c : ReadbackCases) {
        SCOPED_TRACE(c.name);
        Mirror &m = load(c.scenario);
        for (const Readback &expected : c.readbacks) {
            m.mirror.readBack(expected.card);
            if (expected.ok) {
                ASSERT_EQ(m.read.size(), 1);
                EXPECT_EQ(m.read.takeFirst(),
                          (QVariantList{expected.card, expected.levelsOrStatus}));
                EXPECT_TRUE(m.failed.isEmpty());
            } else {
                ASSERT_EQ(m.failed.size(), 1);
                EXPECT_EQ(
                    m.failed.takeFirst(),
                    (QVariantList{expected.card, expected.levelsOrStatus,
                                  texts::callError(expected.levelsOrStatus, "DOReadbackAll")}));
                EXPECT_TRUE(m.read.isEmpty());
            }
        }
        for (int32_t card = 0; card < 2; ++card) {
            EXPECT_EQ(m.logOf(card), c.logs[static_cast<size_t>(card)]) << "card " << card;
        }
        // Each readback is one call to its own card, and nothing is written.
        const auto calls = recorded::calls();
        ASSERT_EQ(calls.size(), c.readbacks.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i]["op"], "DO_ReadbackAll");
            EXPECT_EQ(calls[i]["card"], c.readbacks[i].card);
        }
        EXPECT_TRUE(m.written.isEmpty());
    }
}

// Only the low byte of the cell is the outputs' levels.
TEST_F(OutputMirrorTest, TheLevelsAreTheCellsLowByte) {
    Mirror &m = load(R"({"cards": [{"outputs": 31}]})");
    m.mirror.readBack(0);
    ASSERT_EQ(m.read.size(), 1);
    EXPECT_EQ(m.read[0][1].toUInt(), 0x1Fu);
    EXPECT_EQ(recorded::callsOf("DO_ReadbackAll").at(0)["cell"], 31);
}

// A raising readback leaves by its fault: nothing is reported as read or failed and nothing is
// logged; the row of failures around it goes on.
TEST_F(OutputMirrorTest, AFaultOfTheReadbackGoesOnUnreported) {
    Mirror &m = load(R"({"cards": [{"faults": [
        {"op": "DO_ReadbackAll", "status": 6, "times": 1},
        {"op": "DO_ReadbackAll", "raise": "readback lost", "after": 1, "times": 1},
        {"op": "DO_ReadbackAll", "status": 6, "after": 2}]}]})");
    m.mirror.readBack(0);
    EXPECT_THROW(m.mirror.readBack(0), std::exception);
    EXPECT_EQ(m.failed.size(), 1);
    EXPECT_TRUE(m.read.isEmpty());
    m.mirror.readBack(0);
    EXPECT_EQ(m.failed.size(), 2);
    EXPECT_EQ(m.logOf(0), QStringList{texts::callError(6, "DOReadbackAll")});
}

struct WriteCase {
    const char *name;
    const char *scenario;
    uint32_t value;
    bool ok;
    uint32_t status;      // of a failed write
    uint8_t outputsAfter; // what the card then drives
    QStringList logged;   // to card 0
};

const WriteCase WriteCases[] = {
    {"all five at once", R"({"cards": [{"outputs": 10}]})", 0x15, true, 0, 0x15, {}},
    {"none", R"({"cards": [{"outputs": 31}]})", 0x00, true, 0, 0x00, {}},
    {"refused",
     R"({"cards": [{"outputs": 10, "faults": [{"op": "DO_WriteAll", "status": 13}]}]})",
     0x1F,
     false,
     13,
     0x0A,
     {texts::callError(13, "DOWriteAll")}},
};

TEST_F(OutputMirrorTest, AWriteSetsAllFiveOutputsOrLogsItsFailure) {
    for (const WriteCase &c : WriteCases) {
        SCOPED_TRACE(c.name);
        Mirror &m = load(c.scenario);
        EXPECT_EQ(m.mirror.write(0, c.value), c.ok);
        const auto calls = recorded::calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0]["op"], "DO_WriteAll");
        EXPECT_EQ(calls[0]["card"], 0);
        EXPECT_EQ(calls[0]["value"], c.value);
        EXPECT_EQ(tervex_sim::card(0)->outputs, c.outputsAfter);
        EXPECT_EQ(m.logOf(0), c.logged);
        if (c.ok) {
            EXPECT_EQ(m.written.size(), 1);
            EXPECT_EQ(m.written.value(0), (QVariantList{0, c.value}));
            EXPECT_TRUE(m.writeFailed.isEmpty());
        } else {
            EXPECT_TRUE(m.written.isEmpty());
            EXPECT_EQ(m.writeFailed.value(0), (QVariantList{0, c.value, c.status}));
        }
    }
}

TEST_F(OutputMirrorTest, ARaisingWriteGoesOnWithNothingReported) {
    Mirror &m = load(
        R"({"cards": [{"outputs": 10, "faults": [{"op": "DO_WriteAll", "raise": "bus hung"}]}]})");
    EXPECT_THROW(m.mirror.write(0, 0x01), std::exception);
    EXPECT_TRUE(m.written.isEmpty());
    EXPECT_TRUE(m.writeFailed.isEmpty());
    EXPECT_EQ(m.logOf(0), QStringList{});
    EXPECT_EQ(tervex_sim::card(0)->outputs, 0x0A);
}

} // namespace
