// The speaker check on virtual cards: each tone set and silenced; a refused call fails naming the
// tone; a card whose first call says it has no speaker (status 1095) is skipped saying so; a call
// that raises ends the check with the speaker silenced.
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "check/SpeakerCheck.h"
#include "tests/fixtures/IoCheckFixture.h"

namespace {

using nlohmann::json;
using testing::HasSubstr;

using SpeakerCheckTest = IoCheckFixture;

std::vector<std::string> tones() {
    return sent({"Speaker_SetFreq", "DO_SetPWM"}, {"card", "tone"});
}

TEST_F(SpeakerCheckTest, EachToneIsSetAndSilenced) {
    SpeakerCheck check;
    runCheck(check, json::array({json::object(), json::object()}), 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(record.outcome, Outcome::Pass) << message();
    EXPECT_EQ(tones(), (std::vector<std::string>{"Speaker_SetFreq 1 65279", "Speaker_SetFreq 1 0",
                                                 "Speaker_SetFreq 1 2000", "Speaker_SetFreq 1 0",
                                                 "Speaker_SetFreq 1 100", "Speaker_SetFreq 1 0"}));
}

TEST_F(SpeakerCheckTest, ARefusedToneFailsNamingIt) {
    SpeakerCheck check;
    runCheck(check,
             json::array(
                 {{{"faults",
                    {{{"op", "Speaker_SetFreq"}, {"status", 95}, {"after", 2}, {"times", 1}}}}}}));
    EXPECT_EQ(record.outcome, Outcome::Fail);
    EXPECT_THAT(message(), HasSubstr("tones_set 2 not within 3 .. 3"));
    EXPECT_THAT(message(),
                HasSubstr("Speaker_SetFreq refused tone 2000: Error 95 from SpeakerSetFreq. ("));
}

TEST_F(SpeakerCheckTest, ACallThatRaisesEndsWithTheSpeakerSilenced) {
    SpeakerCheck check;
    runCheck(check, json::array({{{"faults",
                                   {{{"op", "Speaker_SetFreq"},
                                     {"raise", "bus error"},
                                     {"after", 2},
                                     {"times", 1}}}}}}));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(record.outcome, Outcome::Fail);
    EXPECT_THAT(message(), HasSubstr("raised: "));
    EXPECT_EQ(tones(), (std::vector<std::string>{"Speaker_SetFreq 0 65279", "Speaker_SetFreq 0 0",
                                                 "Speaker_SetFreq 0 2000", "Speaker_SetFreq 0 0"}));
}

// The first call says so: nothing more is sent. A speaker that took a tone is there, so a
// later 1095 is a refusal like any other.
TEST_F(SpeakerCheckTest, ACardWithoutASpeakerIsSkippedSayingSo) {
    SpeakerCheck check;
    runCheck(check, json::array({{{"faults", {{{"op", "Speaker_SetFreq"}, {"status", 1095}}}}}}));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(record.outcome, Outcome::Skip);
    EXPECT_FALSE(check.couldNotTest());
    EXPECT_THAT(message(), HasSubstr("this card has no speaker: Speaker_SetFreq answers Error "
                                     "1095 from SpeakerSetFreq. (EOPNOTSUPP"));
    EXPECT_EQ(tones(), std::vector<std::string>{"Speaker_SetFreq 0 65279"});
    EXPECT_TRUE(record.measurements.empty());

    freshCase();
    SpeakerCheck later;
    runCheck(
        later,
        json::array({{{"faults", {{{"op", "Speaker_SetFreq"}, {"status", 1095}, {"after", 2}}}}}}));
    EXPECT_EQ(record.outcome, Outcome::Fail);
    EXPECT_THAT(message(), HasSubstr("Speaker_SetFreq refused tone 2000: Error 1095"));
    EXPECT_THAT(message(), HasSubstr("tones_set 1 not within 3 .. 3"));
}

} // namespace

// A silence the end cannot make leaves the speaker sounding: the check's end says so, and why.
TEST_F(SpeakerCheckTest, ASilenceTheEndCannotMakeIsItsUnsafeEnd) {
    const std::vector<UnsafeEndCase> cases{
        {"the last silence refused, and again at the end",
         json::array({{{"op", "Speaker_SetFreq"}, {"status", 16}, {"after", 5}}}),
         "Speaker_SetFreq refused tone 0: Error 16 from SpeakerSetFreq. (",
         "the speaker may still sound: Speaker_SetFreq refused the silence: Error 16 from "
         "SpeakerSetFreq. (not a status the card library documents)"},
        {"a tone that raises, then a refused silence",
         json::array(
             {{{"op", "Speaker_SetFreq"}, {"raise", "bus error"}, {"after", 2}, {"times", 1}},
              {{"op", "Speaker_SetFreq"}, {"status", 16}, {"after", 3}}}),
         "raised: bus error",
         "the speaker may still sound: Speaker_SetFreq refused the silence: Error 16 from "
         "SpeakerSetFreq. (not a status the card library documents)"},
        {"a tone and the silence raise",
         json::array({{{"op", "Speaker_SetFreq"}, {"raise", "bus error"}, {"after", 2}}}),
         "raised: bus error; the safe end raised: bus error",
         "the speaker may still sound: raised: bus error"},
    };
    expectUnsafeEnds<SpeakerCheck>(cases);
}
