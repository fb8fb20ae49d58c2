// The pwm check on virtual cards: each channel started at the profile's duty and stopped; a
// refused call fails naming the channel and the call; a channel the card does not have (status
// 1095) is noted and not counted, and a card with none is skipped; a call that raises ends the
// check with every channel it started stopped.
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "check/PwmCheck.h"
#include "tests/fixtures/IoCheckFixture.h"

namespace {

using nlohmann::json;
using testing::HasSubstr;

using PwmCheckTest = IoCheckFixture;

std::vector<std::string> pwmCalls() {
    return sent({"DO_SetPWM", "Speaker_SetFreq"}, {"card", "channel", "duty", "run"});
}

// Each channel started at `duty` and stopped, on card `card`.
std::vector<std::string> everyChannel(int card, int duty) {
    std::vector<std::string> lines;
    for (int channel = 0; channel < TERVEX_PWM_CHANNEL_COUNT; ++channel) {
        const std::string at = "DO_SetPWM " + std::to_string(card) + " " + std::to_string(channel);
        lines.push_back(at + " " + std::to_string(duty) + " -1");
        lines.push_back(at + " 128 0");
    }
    return lines;
}

TEST_F(PwmCheckTest, EachChannelIsStartedAtTheProfilesDutyAndStopped) {
    for (const int duty : {128, 1, 254}) {
        SCOPED_TRACE(duty);
        freshCase();
        Profile profile;
        profile.pwm.duty = duty;
        PwmCheck check;
        runCheck(check, json::array({json::object(), json::object()}), 1, profile);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(record.outcome, Outcome::Pass) << message();
        EXPECT_EQ(pwmCalls(), everyChannel(1, duty));
        const Measurement *stopped = measurement(QStringLiteral("channels_stopped"));
        ASSERT_NE(stopped, nullptr);
        EXPECT_EQ(stopped->value, 5.0);
    }
}

TEST_F(PwmCheckTest, ARefusedStartFailsNamingTheChannel) {
    PwmCheck check;
    runCheck(
        check,
        json::array(
            {{{"faults", {{{"op", "DO_SetPWM"}, {"status", 22}, {"after", 4}, {"times", 1}}}}}}));
    EXPECT_EQ(record.outcome, Outcome::Fail);
    EXPECT_THAT(message(), HasSubstr("channels_started 4 not within 5 .. 5"));
    EXPECT_THAT(message(),
                HasSubstr("DO_SetPWM refused to start channel 2: Error 22 from DOSetPWM. ("));
    EXPECT_EQ(pwmCalls(), everyChannel(0, 128));
}

struct NotOnCardCase {
    const char *name;
    json fault;
    Outcome outcome;
    const char *message; // in caseMessage; "" for a pass
    double started;
    double limit; // the channels the card has, which every one of them must reach
    const char *stoppedAgain = nullptr; // the end's stop of a channel whose stop was refused
};

// The calls go start 0, stop 0, start 1, ... stop 4: `after` skips that many.
TEST_F(PwmCheckTest, AChannelTheCardDoesNotHaveIsNotedAndNotCounted) {
    const std::vector<NotOnCardCase> cases{
        {"channel 4 not on the card",
         {{"op", "DO_SetPWM"}, {"status", 1095}, {"after", 8}},
         Outcome::Pass,
         "",
         4,
         4},
        {"channels 3 and 4 not on the card, channel 0 refused",
         json::array({{{"op", "DO_SetPWM"}, {"status", 22}, {"times", 1}},
                      {{"op", "DO_SetPWM"}, {"status", 1095}, {"after", 6}}}),
         Outcome::Fail, "channels_started 2 not within 3 .. 3", 2, 3},
        // A channel that started is on the card: its stop answering 1095 is a refusal.
        {"a stop answers 1095",
         {{"op", "DO_SetPWM"}, {"status", 1095}, {"after", 1}, {"times", 1}},
         Outcome::Fail,
         "DO_SetPWM refused to stop channel 0: Error 1095",
         5,
         5,
         "DO_SetPWM 0 0 128 0"},
    };
    for (const NotOnCardCase &c : cases) {
        SCOPED_TRACE(c.name);
        freshCase();
        PwmCheck check;
        const json faults = c.fault.is_array() ? c.fault : json::array({c.fault});
        runCheck(check, json::array({{{"faults", faults}}}));
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(record.outcome, c.outcome) << message();
        if (c.outcome == Outcome::Pass) {
            EXPECT_EQ(message(), "");
        } else {
            EXPECT_THAT(message(), HasSubstr(c.message));
        }
        const Measurement *started = measurement(QStringLiteral("channels_started"));
        ASSERT_NE(started, nullptr);
        EXPECT_EQ(started->value, c.started);
        EXPECT_EQ(started->low, c.limit);
        auto calls = everyChannel(0, 128);
        if (c.stoppedAgain) {
            calls.emplace_back(c.stoppedAgain);
        }
        EXPECT_EQ(pwmCalls(), calls);
    }
}

TEST_F(PwmCheckTest, ACardWithoutPwmChannelsIsSkippedSayingSo) {
    PwmCheck check;
    runCheck(check, json::array({{{"faults", {{{"op", "DO_SetPWM"}, {"status", 1095}}}}}}));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(record.outcome, Outcome::Skip);
    EXPECT_FALSE(check.couldNotTest());
    EXPECT_THAT(message(), HasSubstr("this card has no PWM channels: DO_SetPWM answers Error 1095 "
                                     "from DOSetPWM. (EOPNOTSUPP"));
    EXPECT_TRUE(record.measurements.empty());
}

TEST_F(PwmCheckTest, ACallThatRaisesEndsWithEveryStartedChannelStopped) {
    PwmCheck check;
    runCheck(
        check,
        json::array(
            {{{"faults",
               {{{"op", "DO_SetPWM"}, {"raise", "bus error"}, {"after", 3}, {"times", 1}}}}}}));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(record.outcome, Outcome::Fail);
    EXPECT_THAT(message(), HasSubstr("raised: "));
    // Channel 1's stop raised; the end stops it again.
    EXPECT_EQ(pwmCalls(), (std::vector<std::string>{"DO_SetPWM 0 0 128 -1", "DO_SetPWM 0 0 128 0",
                                                    "DO_SetPWM 0 1 128 -1", "DO_SetPWM 0 1 128 0",
                                                    "DO_SetPWM 0 1 128 0"}));
}

} // namespace

// A stop the end cannot make leaves the channel running: the check's end says which, and why.
TEST_F(PwmCheckTest, AStopTheEndCannotMakeIsItsUnsafeEnd) {
    const std::vector<UnsafeEndCase> cases{
        {"the stop refused twice",
         json::array({{{"op", "DO_SetPWM"}, {"status", 16}, {"after", 1}, {"times", 1}},
                      {{"op", "DO_SetPWM"}, {"status", 16}, {"after", 10}}}),
         "DO_SetPWM refused to stop channel 0: Error 16 from DOSetPWM. (",
         "PWM channel 0 may still run: DO_SetPWM refused the stop: Error 16 from DOSetPWM. (not "
         "a status the card library documents)"},
        {"a start that raises, then a refused stop",
         json::array({{{"op", "DO_SetPWM"}, {"raise", "bus error"}, {"after", 2}, {"times", 1}},
                      {{"op", "DO_SetPWM"}, {"status", 16}, {"after", 3}}}),
         "raised: bus error",
         "PWM channel 1 may still run: DO_SetPWM refused the stop: Error 16 from DOSetPWM. (not "
         "a status the card library documents)"},
        // Each stop of the end is tried, also after one that raised.
        {"a refused stop, then a start and both stops of the end raise",
         json::array({{{"op", "DO_SetPWM"}, {"status", 16}, {"after", 1}, {"times", 1}},
                      {{"op", "DO_SetPWM"}, {"raise", "bus error"}, {"after", 2}}}),
         "raised: bus error; the safe end raised: bus error",
         "PWM channel 0 may still run: raised: bus error; PWM channel 1 may still run: raised: "
         "bus error"},
        {"a start and the stop raise",
         json::array({{{"op", "DO_SetPWM"}, {"raise", "bus error"}, {"after", 2}}}),
         "raised: bus error; the safe end raised: bus error",
         "PWM channel 1 may still run: raised: bus error"},
    };
    expectUnsafeEnds<PwmCheck>(cases);
}
