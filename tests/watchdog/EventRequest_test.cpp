// The event request without a window: the action armed, the aborts, the wait and the close-time
// abort of every card, with what reaches the card, what the logs say and what is told.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/CardNames.h"
#include "procedures/CardCall.h"
#include "procedures/CardLogs.h"
#include "tervex.h"
#include "tervex_sim.h"
#include "tests/LibraryState.h"
#include "tests/ProgramTexts.h"
#include "tests/RecordedCalls.h"
#include "watchdog/EventRequest.h"

namespace {

// Runs an event request against simulated cards and compares four views of each run: the calls
// that reached the library, the cards' logs, the signals sent and the action left pending on a
// card. The fixture turns calls, logs and signals into lines of text, so a case is a list of
// expected strings in order. One parameterised test follows the action codes from choice to card;
// the other plays lists of actions from a table. A card file has to be loaded before the first
// action, because loading also sets up a log per card.
const char *const TwoCards = R"({"cards": [{"name": "Alpha"}, {"name": "Bravo"}]})";

// Google Test builds a new object for every case, so told and logged start empty and no case sees
// another's lines.
class EventRequestFixture : public LibraryStateTest {
protected:
    EventRequestFixture() {
        // Puts the space in front of the number, so that the pieces join as "armed 1 4".
        const auto card = [](int32_t number) {
            return " " + std::to_string(number);
        };
        // The slot runs after the constructor has returned, so [=] copies the local helper `card`
        // into it; a capture by reference would dangle.
        QObject::connect(&request, &EventRequest::armed, [=, this](int32_t c, uint32_t action) {
            told.push_back("armed" + card(c) + " " + std::to_string(action));
        });
        // The action comes before the status: "armRefused 0 4 4" is action 4 refused on card 0
        // with status 4.
        QObject::connect(&request, &EventRequest::armRefused,
                         [=, this](int32_t c, uint32_t action, uint32_t status) {
                             told.push_back("armRefused" + card(c) + " " + std::to_string(action) +
                                            " " + std::to_string(status));
                         });
        QObject::connect(&request, &EventRequest::aborted,
                         [=, this](int32_t c) { told.push_back("aborted" + card(c)); });
        QObject::connect(&request, &EventRequest::nothingToAbort,
                         [=, this](int32_t c) { told.push_back("nothingToAbort" + card(c)); });
        QObject::connect(&request, &EventRequest::waited, [=, this](int32_t c, uint32_t status) {
            told.push_back("waited" + card(c) + " " + std::to_string(status));
        });
        // Writes the same form as line() below, so a case can give its expected log as line(0,
        // text).
        QObject::connect(&logs, &CardLogs::appended, [this](int32_t c, const QString &message) {
            logged.push_back(std::to_string(c) + ": " + message.toStdString());
        });
    }

    void load(const char *scenario) {
        // An empty answer means the card file was taken; any other text fails the test and leaves
        // load() before the logs are reset.
        ASSERT_EQ(tervex_sim::loadScenario(scenario), "");
        logs.reset(cardCount());
        // Cleared last, so that nothing recorded while loading and counting the cards stands ahead
        // of the case's own calls.
        tervex_sim::clearCalls();
    }

    // "<op> <card>" of each call (GetNumCards has no card) that reached the library, " <action>"
    // added for an arming.
    static std::vector<std::string> calls() {
        std::vector<std::string> lines;
        for (const auto &call : recorded::calls()) {
            if (!call.contains("op")) {
                continue;
            }
            std::string line = call["op"].get<std::string>();
            if (call.contains("card")) {
                // dump() writes a JSON number as its digits, so op "WDG_HandleEvent" with card 0
                // and action 3 becomes "WDG_HandleEvent 0 3".
                line += " " + call["card"].dump();
            }
            if (call.contains("action")) {
                line += " " + call["action"].dump();
            }
            lines.push_back(line);
        }
        return lines;
    }

    // Declared before request, which is built from it: members are initialised in the order of
    // their declaration.
    CardLogs logs;
    EventRequest request{logs};
    std::vector<std::string> told;
    std::vector<std::string> logged;
};

std::string line(int card, const QString &text) {
    return std::to_string(card) + ": " + text.toStdString();
}

// Each restart choice alone and with the timer disabled: the code the card's handler gets.
struct ActionCase {
    size_t choice; // in kRestartChoices
    bool disableTimer;
    // Disabling the timer adds 1 to the choice's own code: "Mostly Soft" gives 4, and 5 with the
    // timer disabled.
    uint32_t code;
};

class ArmedAction : public EventRequestFixture, public ::testing::WithParamInterface<ActionCase> {};

// The number that actionCode() makes must turn up unchanged in the library call, on the card and
// in the signal, while the log line does not carry it.
TEST_P(ArmedAction, IsTheChoicesCodeAndReachesTheSelectedCard) {
    const ActionCase &c = GetParam();
    load(TwoCards);
    // at() throws for an index past the choices, so a wrong case fails instead of reading beyond
    // the list.
    const uint32_t code = EventRequest::actionCode(kRestartChoices.at(c.choice), c.disableTimer);
    EXPECT_EQ(code, c.code);
    request.arm(1, code);

    EXPECT_EQ(calls(), std::vector<std::string>{"WDG_HandleEvent 1 " + std::to_string(c.code)});
    EXPECT_EQ(tervex_sim::card(1)->pendingAction, c.code);
    // Card 1 is armed because 0 is also the number a lost card argument might become; an untouched
    // card 0 shows that the one passed was used.
    EXPECT_FALSE(tervex_sim::card(0)->pendingAction.has_value());
    EXPECT_EQ(told, std::vector<std::string>{"armed 1 " + std::to_string(c.code)});
    EXPECT_EQ(logged, std::vector<std::string>{line(1, texts::HandlerStarted)});
}

// kRestartChoices: "Mostly Soft" 4, "Soft" 2, "Do Not Restart" 0.
INSTANTIATE_TEST_SUITE_P(Codes, ArmedAction,
                         ::testing::Values(ActionCase{2, false, 0}, ActionCase{2, true, 1},
                                           ActionCase{1, false, 2}, ActionCase{1, true, 3},
                                           ActionCase{0, false, 4}, ActionCase{0, true, 5}));

enum class Do { Arm, Abort, Wait, AbortAll };

// Abort and Wait do not use the action, and AbortAll uses neither field; the defaults let a case
// leave them out, as in {Do::AbortAll}.
struct Action {
    Do what;
    int32_t card = 0;
    uint32_t action = 0;
};

// One case of the table: a card file, what is done, and what reached the cards, was logged and
// told; the request each card holds afterwards.
struct Scenario {
    const char *label;
    const char *cards;
    std::vector<Action> actions;
    std::vector<std::string> calls;
    std::vector<std::string> logged;
    std::vector<std::string> told;
    // The position in the list is the card's number. An empty list, as in the waiting cases,
    // checks no card.
    std::vector<std::optional<uint32_t>> pending; // per card of the file
    // Empty means that no exception is expected, so cases that do not raise leave it out.
    std::string fault = {};                       // raised out of the last action
};

// Google Test finds this function by the argument's namespace when it prints a parameter; without
// it a failing case would show the object's bytes.
void PrintTo(const Scenario &c, std::ostream *out) {
    *out << c.label;
}

class EventScenario : public EventRequestFixture, public ::testing::WithParamInterface<Scenario> {};

TEST_P(EventScenario, ReachesTheCardsAndLogsWhatTheyAnswered) {
    const Scenario &c = GetParam();
    load(c.cards);
    std::string fault;
    // The actions share one request and one set of cards, so a later one meets what the earlier
    // ones left: in "ArmedTwice" the second arming finds action 3 pending.
    for (const Action &action : c.actions) {
        // Each action has its own try, so those after a raising one still run; if two raised, the
        // later text would be kept.
        try {
            switch (action.what) {
            case Do::Arm:
                request.arm(action.card, action.action);
                break;
            case Do::Abort:
                request.abort(action.card);
                break;
            case Do::Wait:
                request.wait(action.card);
                break;
            case Do::AbortAll:
                // Asks for the number of cards and then aborts on each in turn, so three cards
                // give GetNumCards and three aborts, card 1 included although it holds no request.
                request.abortAll();
                break;
            }
        } catch (const std::exception &raised) {
            fault = raised.what();
        }
    }
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(logged, c.logged);
    EXPECT_EQ(told, c.told);
    // Checked in every case, so an exception that the case did not announce fails here with its
    // text.
    EXPECT_EQ(fault, c.fault);
    for (size_t card = 0; card < c.pending.size(); ++card) {
        EXPECT_EQ(tervex_sim::card(static_cast<int32_t>(card))->pendingAction, c.pending[card])
            << "card " << card;
    }
}

// The labels become test names, so each must be unique and use just letters, digits and
// underscores. A fault in a card file makes the named call answer with a status or raise;
// "ArmingRaises" still expects the call in the record, but no log line and no signal.
INSTANTIATE_TEST_SUITE_P(
    Cards, EventScenario,
    ::testing::Values(
        // A second request while one is pending: the card refuses it, the first stays.
        Scenario{"ArmedTwice",
                 TwoCards,
                 {{Do::Arm, 0, 3}, {Do::Arm, 0, 4}},
                 {"WDG_HandleEvent 0 3", "WDG_HandleEvent 0 4"},
                 {line(0, texts::HandlerStarted), line(0, texts::callError(4, "WDGHandleEvent"))},
                 {"armed 0 3", "armRefused 0 4 4"},
                 {3u, std::nullopt}},
        Scenario{"RefusedArming",
                 R"({"cards": [{"faults": [{"op": "WDG_HandleEvent", "status": 95}]}]})",
                 {{Do::Arm, 0, 2}},
                 {"WDG_HandleEvent 0 2"},
                 {line(0, texts::callError(95, "WDGHandleEvent"))},
                 {"armRefused 0 2 95"},
                 {std::nullopt}},
        Scenario{"ArmingRaises",
                 R"({"cards": [{"faults": [{"op": "WDG_HandleEvent", "raise": "irq lost"}]}]})",
                 {{Do::Arm, 0, 2}},
                 {"WDG_HandleEvent 0 2"},
                 {},
                 {},
                 {std::nullopt},
                 "irq lost"},
        // A request pending on card 0 is not card 1's to abort; aborted once, none is left.
        Scenario{
            "AbortsOnlyTheCardsOwnRequest",
            TwoCards,
            {{Do::Abort, 0}, {Do::Arm, 0, 5}, {Do::Abort, 1}, {Do::Abort, 0}, {Do::Abort, 0}},
            {"WDG_AbortEventRequest 0", "WDG_HandleEvent 0 5", "WDG_AbortEventRequest 1",
             "WDG_AbortEventRequest 0", "WDG_AbortEventRequest 0"},
            {line(0, texts::NothingToAbort), line(0, texts::HandlerStarted),
             line(1, texts::NothingToAbort), line(0, texts::Aborted),
             line(0, texts::NothingToAbort)},
            {"nothingToAbort 0", "armed 0 5", "nothingToAbort 1", "aborted 0", "nothingToAbort 0"},
            {std::nullopt, std::nullopt}},
        // The wait logs nothing, whatever the card answers; without cards it is card -1's.
        Scenario{"WaitsWithoutLogging",
                 TwoCards,
                 {{Do::Wait, 1}},
                 {"WDG_WaitForEvent 1"},
                 {},
                 {"waited 1 " + std::to_string(TERVEX_NO_EVENT)},
                 {}},
        Scenario{"WaitsWithoutCards",
                 R"({"cards": []})",
                 {{Do::Wait, NoCard}},
                 {"WDG_WaitForEvent -1"},
                 {},
                 {"waited -1 " + std::to_string(TERVEX_NO_SUCH_CARD)},
                 {}},
        // On closing: every card's request, each aborted silently.
        Scenario{"AbortAllOnClosing",
                 R"({"cards": [{}, {}, {}]})",
                 {{Do::Arm, 0, 1}, {Do::Arm, 2, 4}, {Do::AbortAll}},
                 {"WDG_HandleEvent 0 1", "WDG_HandleEvent 2 4", "GetNumCards",
                  "WDG_AbortEventRequest 0", "WDG_AbortEventRequest 1", "WDG_AbortEventRequest 2"},
                 {line(0, texts::HandlerStarted), line(2, texts::HandlerStarted)},
                 {"armed 0 1", "armed 2 4"},
                 {std::nullopt, std::nullopt, std::nullopt}},
        Scenario{"AbortAllWithoutCards",
                 R"({"cards": []})",
                 {{Do::AbortAll}},
                 {"GetNumCards"},
                 {},
                 {},
                 {}}),
    [](const auto &run) { return std::string(run.param.label); });

} // namespace
