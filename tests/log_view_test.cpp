// The log view across card changes: whatever happened to a card's log while another card was
// shown, selecting the card shows exactly its stored log, at its end, in the window's font.
#include <functional>
#include <ostream>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

#include "FormDriver.h"
#include "FormFixture.h"

namespace {

const char *const TwoCards = R"({"cards": [{"name": "Alpha"}, {"name": "Bravo"}]})";

// Text typed here belongs to the view alone and must not get into the stored log. Moving the
// cursor to the start also takes it away from the end, which gives the later check of its position
// something to prove.
void typeAtStart(TMainForm &f, const QString &text) {
    f.LogMemo->moveCursor(QTextCursor::Start);
    QTest::keyClicks(f.LogMemo, text);
}

struct Story {
    const char *name;
    std::function<void(TMainForm &)> steps; // ends with card 0 selected
};

const Story Stories[] = {
    {"TypedIntoThenLeftAndBack",
     [](TMainForm &f) {
         typeAtStart(f, QStringLiteral("typed"));
         selectCard(f, 1);
         selectCard(f, 0);
     }},
    {"TypedIntoThenMessagedWhileAway",
     [](TMainForm &f) {
         typeAtStart(f, QStringLiteral("typed"));
         selectCard(f, 1);
         // Card 1 is on show, so this must go into card 0's stored log without appearing in the
         // view.
         f.AddCardLog(0, QStringLiteral("while away"));
         selectCard(f, 0);
     }},
    {"MessagedWhileAwayAfterBeingShown",
     [](TMainForm &f) {
         f.AddCardLog(0, QStringLiteral("first"));
         selectCard(f, 1);
         f.AddCardLog(0, QStringLiteral("while away"));
         f.AddCardLog(1, QStringLiteral("for the shown card"));
         selectCard(f, 0);
     }},
    {"TypedIntoTheOtherCardOnTheWay",
     [](TMainForm &f) {
         selectCard(f, 1);
         typeAtStart(f, QStringLiteral("typed"));
         selectCard(f, 0);
         f.AddCardLog(1, QStringLiteral("for card one"));
         selectCard(f, 1);
         // Checked here because the test body looks at card 0 only.
         EXPECT_EQ(f.LogMemo->toPlainText(), viewOf(f.CardData[1].Log));
         selectCard(f, 0);
     }},
    {"SelectedWithoutTheChangeHandlerThenMessaged",
     [](TMainForm &f) {
         selectCard(f, 1);
         // Sets the combo box directly instead of through selectCard, so the message arrives when
         // the selection has changed but the view may still be card 1's.
         f.CardCombo->setCurrentIndex(0);
         f.AddCardLog(0, QStringLiteral("to the newly selected card"));
     }},
};

// gtest finds this by argument lookup and prints the story's name in failures in place of the raw
// bytes.
void PrintTo(const Story &story, std::ostream *out) {
    *out << story.name;
}

class LogView : public FormFixture, public ::testing::WithParamInterface<Story> {};

TEST_P(LogView, ShowsTheSelectedCardsStoredLogAtItsEnd) {
    TMainForm &f = start(TwoCards);
    GetParam().steps(f);

    ASSERT_EQ(f.selectedCard(), 0);
    EXPECT_EQ(f.LogMemo->toPlainText(), viewOf(f.CardData[0].Log));
    EXPECT_FALSE(f.CardData[0].Log.contains(QStringLiteral("typed")));
    // Qt's character count includes the final paragraph separator, so the last cursor position is
    // one less; an empty document has count 1 and position 0.
    EXPECT_EQ(f.LogMemo->textCursor().position(), f.LogMemo->document()->characterCount() - 1);
    // A document has a default font of its own, which can differ from the widget's.
    EXPECT_EQ(f.LogMemo->document()->defaultFont(), f.LogMemo->font());

    // Messages go on appending to what the view shows.
    f.AddCardLog(0, QStringLiteral("last"));
    EXPECT_EQ(f.LogMemo->toPlainText(), viewOf(f.CardData[0].Log));
}

std::string storyName(const ::testing::TestParamInfo<Story> &story) {
    return story.param.name;
}

INSTANTIATE_TEST_SUITE_P(Stories, LogView, ::testing::ValuesIn(Stories), storyName);

using LogViewRestart = FormFixture;

// Both cards are shown and given a message before the restart, so a view kept from that time would
// be noticed.
TEST_F(LogViewRestart, ShowsTheNewLogsAndForgetsTheOldViews) {
    TMainForm &f = start(TwoCards);
    f.AddCardLog(0, QStringLiteral("before the restart"));
    selectCard(f, 1);
    f.AddCardLog(1, QStringLiteral("before the restart"));

    // Run a second time on the same window, which starts the cards' logs afresh.
    f.FormCreate();
    EXPECT_EQ(f.LogMemo->toPlainText(), viewOf(f.CardData[0].Log));
    selectCard(f, 1);
    EXPECT_EQ(f.LogMemo->toPlainText(), viewOf(f.CardData[1].Log));
    EXPECT_FALSE(f.LogMemo->toPlainText().contains(QStringLiteral("before the restart")));
}

} // namespace
