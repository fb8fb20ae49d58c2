// Watchdog event handling: the restart action armed from the radio buttons and the disable
// box, aborting the armed request, and Button1's wait for an event.
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "FormDriver.h"
#include "FormFixture.h"
#include "ProgramTexts.h"

namespace {

// These tests drive the form with real mouse clicks and compare what reached the simulated card
// library with what the form logged. Each test starts a fresh form from a JSON description of its
// cards, takes the log's length as a mark, clicks, then reads the recorded calls, the card's state
// and the messages after the mark. Messages belong to one card's log, so a mark holds only for the
// card selected when it was taken. Clearing the recorded calls just before a click leaves only
// that click's calls to compare.
const char *const TwoCards = R"({"cards": [{"name": "Alpha"}, {"name": "Bravo"}]})";

using texts::Aborted;
using texts::NothingToAbort;
// A using-declaration cannot rename, so a reference supplies the shorter name.
const QString &Armed = texts::HandlerStarted;

struct RestartCase {
    const char *label;
    // A pointer to member, because the case table is built before any fixture or form exists; the
    // test resolves it with ui.*c.radio after start().
    QRadioButton *FormControls::*radio;
    bool disableTimer;
    // The radio button gives 0, 2 or 4 and a ticked disable box adds 1: soft restart with the box
    // ticked is 2 + 1 = 3.
    uint32_t action;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failing case would print as raw bytes.
void PrintTo(const RestartCase &c, std::ostream *out) {
    *out << c.label;
}

class RestartAction : public FormFixture, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartAction, ArmsTheHandlerWithTheChosenCode) {
    const RestartCase &c = GetParam();
    TMainForm &f = start(TwoCards);
    selectCard(f, 1);
    // Taken after selecting card 1, since the shown log changes with the selection.
    const qsizetype mark = shownLog(f).size();
    // Start from another choice, so that each case has to change it by clicking.
    clickBox(c.radio == &FormControls::NoRestartRadio ? ui.SoftRestartRadio : ui.NoRestartRadio);
    // Ticked for every case and unticked again below where the case wants it off, so both states
    // are reached by clicking.
    clickBox(ui.DisableWDGCheck);
    clickBox(ui.*c.radio);
    if (!c.disableTimer) {
        clickBox(ui.DisableWDGCheck);
    }
    // Stops here if the clicks did not produce the wanted setup, so a wrong action code below
    // points to the handler.
    ASSERT_TRUE((ui.*c.radio)->isChecked());
    ASSERT_EQ(ui.DisableWDGCheck->isChecked(), c.disableTimer);

    tervex_sim::clearCalls();
    QTest::mouseClick(ui.WDGEventButton, Qt::LeftButton);

    EXPECT_EQ(ops(), std::vector<std::string>{"WDG_HandleEvent"});
    const auto armed = callsOf("WDG_HandleEvent");
    EXPECT_EQ(armed[0]["card"], 1);
    EXPECT_EQ(armed[0]["action"], c.action);
    EXPECT_EQ(tervex_sim::card(1)->pendingAction, c.action);
    EXPECT_EQ(messagesSince(shownLog(f), mark), QStringList{Armed});
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(cardLog(f, 1)));
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Codes, RestartAction,
    ::testing::Values(RestartCase{"NoRestart", &FormControls::NoRestartRadio, false, 0},
                      RestartCase{"NoRestartDisabled", &FormControls::NoRestartRadio, true, 1},
                      RestartCase{"Soft", &FormControls::SoftRestartRadio, false, 2},
                      RestartCase{"SoftDisabled", &FormControls::SoftRestartRadio, true, 3},
                      RestartCase{"MostlySoft", &FormControls::MostlySoftRestartRadio, false, 4},
                      RestartCase{"MostlySoftDisabled", &FormControls::MostlySoftRestartRadio, true,
                                  5}),
    [](const auto &run) { return std::string(run.param.label); });

using EventHandling = FormFixture;

TEST_F(EventHandling, TheArmedActionIsTheOneChosenAtTheClick) {
    TMainForm &f = start(TwoCards);
    const qsizetype mark = shownLog(f).size();
    clickBox(ui.SoftRestartRadio);
    clickBox(ui.DisableWDGCheck);
    QTest::mouseClick(ui.WDGEventButton, Qt::LeftButton);
    // Changed afterwards: the armed request keeps its action.
    clickBox(ui.MostlySoftRestartRadio);
    // Unticks the box, so the second request carries 4 + 0, not 5.
    clickBox(ui.DisableWDGCheck);
    // A second click asks again; the card refuses a second request, and the log says so.
    QTest::mouseClick(ui.WDGEventButton, Qt::LeftButton);

    const auto armed = callsOf("WDG_HandleEvent");
    ASSERT_EQ(armed.size(), 2u);
    EXPECT_EQ(armed[0]["action"], 3);
    EXPECT_EQ(armed[1]["action"], 4);
    EXPECT_EQ(armed[1]["status"], 4);
    EXPECT_EQ(messagesSince(shownLog(f), mark),
              (QStringList{Armed, texts::callError(4, "WDGHandleEvent")}));

    // The watchdog barks with the request still pending: the card acts on code 3.
    QTest::mouseClick(ui.GoWDGButton, Qt::LeftButton);
    // No timer tick is delivered in between, so the card is never petted and its period has run
    // out by 10 s.
    tervex_sim::setTime(10.0);
    EXPECT_EQ(tervex_sim::card(0)->completedActions, std::vector<uint32_t>{3});
}

TEST_F(EventHandling, RefusedRequestIsLoggedAsTheErrorNotAsStarted) {
    TMainForm &f = start(R"({"cards": [{"faults": [{"op": "WDG_HandleEvent", "status": 95}]}]})");
    const qsizetype mark = shownLog(f).size();
    QTest::mouseClick(ui.WDGEventButton, Qt::LeftButton);
    EXPECT_EQ(messagesSince(shownLog(f), mark),
              QStringList{texts::callError(95, "WDGHandleEvent")});
    EXPECT_FALSE(tervex_sim::card(0)->pendingAction.has_value());
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(cardLog(f, 0)));
}

TEST_F(EventHandling, AbortSaysWhetherARequestWasPending) {
    TMainForm &f = start(TwoCards);
    // Still valid after the visit to card 1, whose line goes to its own log and is missing from
    // the final list.
    const qsizetype mark0 = shownLog(f).size();
    QTest::mouseClick(ui.AbortButton, Qt::LeftButton);
    QTest::mouseClick(ui.WDGEventButton, Qt::LeftButton);

    // A request pending on card 0 is not card 1's to abort.
    selectCard(f, 1);
    const qsizetype mark1 = shownLog(f).size();
    QTest::mouseClick(ui.AbortButton, Qt::LeftButton);
    EXPECT_TRUE(tervex_sim::card(0)->pendingAction.has_value());
    EXPECT_EQ(messagesSince(shownLog(f), mark1), QStringList{NothingToAbort});

    selectCard(f, 0);
    QTest::mouseClick(ui.AbortButton, Qt::LeftButton);
    QTest::mouseClick(ui.AbortButton, Qt::LeftButton);
    EXPECT_FALSE(tervex_sim::card(0)->pendingAction.has_value());
    EXPECT_EQ(messagesSince(shownLog(f), mark0),
              (QStringList{NothingToAbort, Armed, Aborted, NothingToAbort}));

    std::vector<int> cards;
    for (const auto &call : callsOf("WDG_AbortEventRequest")) {
        cards.push_back(call["card"].get<int>());
    }
    // Clicks that found nothing to abort reached the library too, each with the card selected at
    // that moment.
    EXPECT_EQ(cards, (std::vector<int>{0, 1, 0, 0}));
}

TEST_F(EventHandling, Button1WaitsOnTheSelectedCardAndLogsNothing) {
    TMainForm &f = start(TwoCards);
    selectCard(f, 1);
    const QString log = shownLog(f);
    tervex_sim::clearCalls();
    QTest::mouseClick(ui.Button1, Qt::LeftButton);

    EXPECT_EQ(ops(), std::vector<std::string>{"WDG_WaitForEvent"});
    EXPECT_EQ(callsOf("WDG_WaitForEvent")[0]["card"], 1);
    EXPECT_EQ(shownLog(f), log);
}

TEST_F(EventHandling, Button1StaysUsableWithoutCards) {
    TMainForm &f = start(R"({"cards": []})");
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    const QString shown = ui.LogMemo->toPlainText();
    // Clicked through the window, where it lies over the log view.
    const QPoint centre = ui.Button1->geometry().center();
    // Fails if another widget covers the button's centre; a click sent straight to the button
    // would not notice that.
    ASSERT_EQ(f.childAt(centre), ui.Button1);
    QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {}, centre);

    const auto waits = callsOf("WDG_WaitForEvent");
    ASSERT_EQ(waits.size(), 1u);
    // With no card to select, the form passes -1 and still makes the call.
    EXPECT_EQ(waits[0]["card"], -1);
    EXPECT_EQ(ui.LogMemo->toPlainText(), shown);
}

} // namespace
