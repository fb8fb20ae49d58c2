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

// Runs a table of short stories, each a function that types into the memo, changes cards or adds
// messages through the form, then puts them all through one shared set of checks. The shared
// checks look at card 0, so a story must end with it selected. A separate test calls FormCreate
// again on a form already in use and compares both cards' views with their stored logs.
const char *const TwoCards = R"({"cards": [{"name": "Alpha"}, {"name": "Bravo"}]})";

// Keys go in ahead of any text already in the memo, which leaves the cursor short of the end when
// there is a log; the shared cursor check then shows whether selecting the card moved it back.
void typeAtStart(const FormControls &ui, const QString &text) {
    ui.LogMemo->moveCursor(QTextCursor::Start);
    QTest::keyClicks(ui.LogMemo, text);
}

struct Story {
    const char *name;
    std::function<void(TMainForm &, const FormControls &)> steps; // ends with card 0 selected
};

const Story Stories[] = {
    {"TypedIntoThenLeftAndBack",
     [](TMainForm &f, const FormControls &ui) {
         typeAtStart(ui, QStringLiteral("typed"));
         selectCard(f, 1);
         selectCard(f, 0);
     }},
    {"TypedIntoThenMessagedWhileAway",
     [](TMainForm &f, const FormControls &ui) {
         typeAtStart(ui, QStringLiteral("typed"));
         selectCard(f, 1);
         f.AddCardLog(0, QStringLiteral("while away"));
         selectCard(f, 0);
     }},
    {"MessagedWhileAwayAfterBeingShown",
     [](TMainForm &f, const FormControls &) {
         f.AddCardLog(0, QStringLiteral("first"));
         selectCard(f, 1);
         f.AddCardLog(0, QStringLiteral("while away"));
         f.AddCardLog(1, QStringLiteral("for the shown card"));
         selectCard(f, 0);
     }},
    {"TypedIntoTheOtherCardOnTheWay",
     [](TMainForm &f, const FormControls &ui) {
         selectCard(f, 1);
         typeAtStart(ui, QStringLiteral("typed"));
         selectCard(f, 0);
         f.AddCardLog(1, QStringLiteral("for card one"));
         selectCard(f, 1);
         // Card 1 is compared here, midway, because the shared checks look only at card 0.
         EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(cardLog(f, 1)));
         selectCard(f, 0);
     }},
    {"SelectedWithoutTheChangeHandlerThenMessaged",
     [](TMainForm &f, const FormControls &ui) {
         selectCard(f, 1);
         // The combo box is set directly rather than through selectCard, so the message that
         // follows has to bring the memo to card 0.
         ui.CardCombo->setCurrentIndex(0);
         f.AddCardLog(0, QStringLiteral("to the newly selected card"));
     }},
};

void PrintTo(const Story &story, std::ostream *out) {
    *out << story.name;
}

class LogView : public FormFixture, public ::testing::WithParamInterface<Story> {};

TEST_P(LogView, ShowsTheSelectedCardsStoredLogAtItsEnd) {
    TMainForm &f = start(TwoCards);
    GetParam().steps(f, ui);

    ASSERT_EQ(f.selectedCard(), 0);
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(cardLog(f, 0)));
    EXPECT_FALSE(cardLog(f, 0).contains(QStringLiteral("typed")));
    // characterCount includes the final paragraph separator, so the last cursor position is one
    // less: an empty document counts 1 and its end is position 0.
    EXPECT_EQ(ui.LogMemo->textCursor().position(), ui.LogMemo->document()->characterCount() - 1);
    EXPECT_EQ(ui.LogMemo->document()->defaultFont(), ui.LogMemo->font());

    // Messages go on appending to what the view shows.
    f.AddCardLog(0, QStringLiteral("last"));
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(cardLog(f, 0)));
}

// GoogleTest needs these names unique and made of letters, digits and underscores.
std::string storyName(const ::testing::TestParamInfo<Story> &story) {
    return story.param.name;
}

INSTANTIATE_TEST_SUITE_P(Stories, LogView, ::testing::ValuesIn(Stories), storyName);

using LogViewRestart = FormFixture;

TEST_F(LogViewRestart, ShowsTheNewLogsAndForgetsTheOldViews) {
    TMainForm &f = start(TwoCards);
    f.AddCardLog(0, QStringLiteral("before the restart"));
    selectCard(f, 1);
    f.AddCardLog(1, QStringLiteral("before the restart"));

    f.FormCreate();
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(cardLog(f, 0)));
    selectCard(f, 1);
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(cardLog(f, 1)));
    EXPECT_FALSE(ui.LogMemo->toPlainText().contains(QStringLiteral("before the restart")));
}

} // namespace
