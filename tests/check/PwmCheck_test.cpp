// The pwm check on virtual cards: each channel started at the profile's duty and stopped; a
// refused call fails naming the channel and the call; a call that raises ends the check with
// every channel it started stopped.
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
