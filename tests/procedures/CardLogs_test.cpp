// The card logs: the table's records, the line rules, the introduction and the logging of a
// failed card library call, with what the views are told.
#include <vector>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "procedures/CardLogs.h"
#include "tervex.h"
#include "tests/LibraryState.h"
#include "tests/RecordedCalls.h"

namespace {

// These tests check that CardLogs keeps one log text per card and tells its views of each change
// through two signals. The fixture attaches a spy to each signal before a test begins, so the
// table's first reset is already recorded. Each test sizes the table with reset, then writes
// messages or introductions and compares the stored text with what was signalled. The last test
// sends a real library call through loggedCall and also checks the recorded calls.
class CardLogsTest : public LibraryStateTest {
protected:
    CardLogs logs;
    // The spies connect to logs as they are constructed, so logs must stay declared above them.
    QSignalSpy appended{&logs, &CardLogs::appended};
    QSignalSpy rewritten{&logs, &CardLogs::rewritten};
};

TEST_F(CardLogsTest, EachMessageIsFollowedByABlankLineInItsCardsLogOnly) {
    logs.reset(2);
    logs.AddCardLog(1, QStringLiteral("first"));
    logs.AddCardLog(1, QString());
    logs.AddCardLog(1, QStringLiteral("two\r\nlines"));
    // Each message gains \r\n\r\n: the empty second one adds only that, which gives four line ends
    // in a row after "first".
    EXPECT_EQ(logs.records()[1].Log, QStringLiteral("first\r\n\r\n\r\n\r\ntwo\r\nlines\r\n\r\n"));
    EXPECT_EQ(logs.records()[0].Log, QString());
    ASSERT_EQ(appended.size(), 3);
    EXPECT_EQ(appended[0], (QVariantList{1, QStringLiteral("first")}));
    // The signal carries the message as it was passed in, without the blank line that the stored
    // log gains.
    EXPECT_EQ(appended[2], (QVariantList{1, QStringLiteral("two\r\nlines")}));
}

TEST_F(CardLogsTest, ACardOutsideTheTableHasNoLogAndNothingIsTold) {
    logs.reset(2);
    // With two cards, -1 and 2 lie just outside either end. The lowest int is written as a
    // subtraction because 2147483648 does not fit an int, and the list needs one element type.
    for (const int32_t card : {-1, 2, 3, 1002, -2147483647 - 1}) {
        logs.AddCardLog(card, QStringLiteral("lost"));
        logs.introduce(card);
        EXPECT_EQ(logs.record(card), nullptr) << card;
    }
    EXPECT_EQ(appended.size(), 0);
    EXPECT_EQ(rewritten.size(), 1); // the reset's own
    for (const TCardData &record : logs.records()) {
        EXPECT_EQ(record.Log, QString());
    }
}

TEST_F(CardLogsTest, AResetStartsEveryLogAfreshAndANegativeCountIsNone) {
    logs.reset(3);
    logs.introduce(0);
    logs.AddCardLog(2, QStringLiteral("old"));
    logs.reset(2);
    ASSERT_EQ(logs.records().size(), 2u);
    EXPECT_EQ(logs.records()[0].Log, QString());
    logs.reset(-4);
    EXPECT_TRUE(logs.records().empty());
    // Card -1 in the signal stands for the whole table; introduce names the single card it
    // rewrote.
    EXPECT_EQ(rewritten.back(), QVariantList{-1});
}

TEST_F(CardLogsTest, TheIntroductionStartsACardsLogAndMessagesFollowIt) {
    logs.reset(1);
    logs.introduce(0);
    logs.AddCardLog(0, QStringLiteral("next"));
    const QString &log = logs.records()[0].Log;
    EXPECT_TRUE(log.startsWith(QStringLiteral("TERVEX provides special functions for watchdog "
                                              "cards.\r\n\r\nClick \"Handle Watchdog IRQ\"")));
    EXPECT_TRUE(log.endsWith(
        QStringLiteral("to write to the card's various digital outputs.\r\n\r\nnext\r\n\r\n")));
    EXPECT_EQ(rewritten.back(), QVariantList{0});
}

struct CallCase {
    const char *name;
    int32_t card;
    const char *logged; // nothing for a success
};

TEST_F(CardLogsTest, AFailedCallIsLoggedByItsNameWithoutUnderscores) {
    const std::vector<CallCase> cases{
        {"success", 0, ""},
        {"no such card", 1, "Error 1 from WDGReadStatus.\r\n\r\n"},
    };
    for (const CallCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts over, since exactly one recorded call is expected below.
        resetLibraryState();
        logs.reset(2);
        uint32_t cell = 0;
        // Card 1 is in the logs' table, but the library lists one card only.
        ASSERT_EQ(tervex_sim::loadScenario(R"({"cards":[{}]})"), "");
        const bool ok = logs.loggedCall("WDG_ReadStatus", WDG_ReadStatus, c.card, &cell);
        EXPECT_EQ(ok, *c.logged == '\0');
        EXPECT_EQ(logs.records()[static_cast<size_t>(c.card)].Log, QString::fromLatin1(c.logged));
        const auto calls = recorded::callsOf("WDG_ReadStatus");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0]["card"], c.card);
    }
}

} // namespace
