// The identity check on virtual cards: a sound card passes with its id and name in its steps; a
// card whose queries fail or raise fails naming the call and its status; a card that is not
// there, busy or closed to this user could not be tested.
#include <ostream>
#include <string>

#include <QEventLoop>

#include <gmock/gmock.h>

#include "check/IdentityCheck.h"
#include "tervex_sim.h"
#include "tests/SharedState.h"

namespace {

using testing::HasSubstr;

// Runs the identity check in process against simulated cards and compares its outcome, reason and
// steps with what the card was set up to answer. Each test goes through one helper, which starts a
// check on a card number and hands back the case record, the could-not-test flag and a count of
// finished signals. No event loop is run, so the tests hold only while the check completes inside
// its start call.
struct Ended {
    CaseRecord record;
    bool couldNotTest = false;
    int finished = 0;
};

Ended identityOf(int32_t card) {
    Ended ended;
    IdentityCheck check;
    // Connected before start(), because the signal comes during that call and would otherwise be
    // missed. A count rather than a flag lets the tests catch a second signal.
    QObject::connect(&check, &Check::finished, [&ended] { ++ended.finished; });
    check.start(card, Profile{}, ended.record);
    ended.couldNotTest = check.couldNotTest();
    return ended;
}

using IdentityCheckTest = SharedStateTest;

TEST_F(IdentityCheckTest, ASoundCardPassesWithItsIdAndName) {
    ASSERT_EQ(tervex_sim::loadScenario(R"({"cards": [{}, {"name": "Line 4 card", "id": 3054}]})"),
              "");
    const Ended ended = identityOf(1);
    EXPECT_EQ(ended.finished, 1);
    EXPECT_EQ(ended.record.outcome, Outcome::Pass);
    EXPECT_TRUE(ended.record.reason.isEmpty());
    ASSERT_EQ(ended.record.steps.size(), 2u);
    // The id is logged in hex, padded to eight digits: 3054 = 11 * 256 + 14 * 16 + 14, so 0xbee.
    EXPECT_EQ(ended.record.steps[0].text, QStringLiteral("QueryCardID: 0x00000bee"));
    EXPECT_EQ(ended.record.steps[1].text, QStringLiteral("QueryCardName: \"Line 4 card\""));
    EXPECT_TRUE(ended.record.steps[0].time.isValid());
    EXPECT_FALSE(ended.couldNotTest);

    const IdentityRead read = readIdentity(1);
    ASSERT_TRUE(read.identity);
    EXPECT_EQ(read.identity->card, 1);
    EXPECT_EQ(read.identity->id, 3054u);
    EXPECT_EQ(read.identity->name, QStringLiteral("Line 4 card"));
}

// The card text is a JSON object pasted into the scenario's card list, and the reason need only
// occur somewhere in the recorded one.
struct Broken {
    const char *card; // the scenario's card
    const char *reason;
    bool couldNotTest;
};

void PrintTo(const Broken &broken, std::ostream *out) {
    *out << broken.card;
}

class IdentityFailureTest : public SharedStateTest, public testing::WithParamInterface<Broken> {};

TEST_P(IdentityFailureTest, NamesTheCallAndWhatItGave) {
    ASSERT_EQ(tervex_sim::loadScenario(std::string(R"({"cards": [)") + GetParam().card + "]}"), "");
    const Ended ended = identityOf(0);
    EXPECT_EQ(ended.finished, 1);
    // The same flag picks the outcome: Skip for a card that could not be tested, Fail for one that
    // answered wrongly.
    EXPECT_EQ(ended.record.outcome, GetParam().couldNotTest ? Outcome::Skip : Outcome::Fail);
    EXPECT_THAT(ended.record.reason.toStdString(), HasSubstr(GetParam().reason));
    EXPECT_EQ(ended.couldNotTest, GetParam().couldNotTest);
    ASSERT_FALSE(ended.record.steps.empty());
    // The failure must also be the last step logged, word for word.
    EXPECT_EQ(ended.record.steps.back().text, ended.record.reason);
}

const Broken kBroken[] = {
    {R"({"name_status": 5})", "Error 5 from QueryCardName. (", false},
    {R"({"id_status": 4242})", "Error 4242 from QueryCardID. (", false},
    {R"({"faults": [{"op": "QueryCardName", "raise": "bus stalled"}]})",
     "QueryCardName raised a fault: bus stalled", false},
    {R"({"faults": [{"op": "QueryCardID", "raise": "gone"}]})", "QueryCardID raised a fault: gone",
     false},
    {R"({"name": ""})", "QueryCardName gave an empty name", false},
    // The kernel's EBUSY and EACCES: another program holds the card, or this user may not open it.
    {R"({"id_status": 1016})", "Error 1016 from QueryCardID. (EBUSY", true},
    {R"({"name_status": 1013})", "Error 1013 from QueryCardName. (EACCES", true},
    {R"({"id_status": 1})", "Error 1 from QueryCardID.", true},
};
INSTANTIATE_TEST_SUITE_P(Cases, IdentityFailureTest, testing::ValuesIn(kBroken));

TEST_F(IdentityCheckTest, ACardOutsideTheTableCouldNotBeTested) {
    // With two cards the valid numbers are 0 and 1, so 2 is the first one past the end.
    for (const int32_t card : {2, -1, 1000}) {
        const Ended ended = identityOf(card);
        EXPECT_EQ(ended.record.outcome, Outcome::Skip) << card;
        EXPECT_EQ(ended.record.reason,
                  QStringLiteral("card %1 is not listed: GetNumCards gives 2").arg(card));
        EXPECT_TRUE(ended.couldNotTest);
    }
}

} // namespace
