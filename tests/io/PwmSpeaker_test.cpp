// PWM and speaker on their own: what each call sends to the card it is given, what the card then
// runs, what is reported, and what a refused or raising call leaves in the card's log.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QSignalSpy>

#include "io/PwmSpeaker.h"
#include "procedures/CardLogs.h"
#include "tervex.h"
#include "tervex_sim.h"
#include "tests/LibraryState.h"
#include "tests/RecordedCalls.h"
#include "tests/SpyLines.h"

namespace {

using nlohmann::json;

// Runs PWM and tone calls on simulated cards and turns what follows into plain text lines that can
// be compared whole. A test calls load() first, which installs the cards, sizes the logs to match
// and empties the call trace. It then acts on pwm and reads the outcome through sent(),
// reported(), the logs or the simulated card. One pwm, with its logs and spies, serves a whole
// test, so a test that loads more than once has to clear the spies itself.
class PwmSpeakerTest : public LibraryStateTest {
protected:
    void load(const json &cards) {
        // An empty string means the scenario was accepted. A failed assertion here leaves only
        // load(), and the calling test carries on.
        ASSERT_EQ(tervex_sim::loadScenario(json{{"cards", cards}}.dump()), "");
        logs.reset(static_cast<int32_t>(cards.size()));
        // Dropping the calls recorded so far leaves sent() with only what the test itself causes.
        tervex_sim::clearCalls();
    }

    // Every signal, by name, as one list for the case to compare.
    std::vector<std::string> reported() const {
        // Lines are grouped by signal, starts before stops before tones, so the order between
        // different signals is not checked. Within one signal the order of emission stays.
        std::vector<std::string> seen;
        addSpyLines(seen, "channelStarted", started);
        addSpyLines(seen, "channelStopped", stopped);
        addSpyLines(seen, "toneSet", toneSet);
        return seen;
    }

    // The calls that reached the card, their fields as the trace names them.
    static std::vector<std::string> sent() {
        std::vector<std::string> lines;
        for (const CallLine &call : recorded::calls()) {
            const std::string op = call["op"];
            // Calls with any other op add no line, so a comparison with sent() would not notice
            // them.
            if (op == "DO_SetPWM") {
                lines.push_back(op + " card " + call["card"].dump() + " channel " +
                                call["channel"].dump() + " duty " + call["duty"].dump() + " run " +
                                call["run"].dump());
            } else if (op == "Speaker_SetFreq") {
                lines.push_back(op + " card " + call["card"].dump() + " tone " +
                                call["tone"].dump());
            }
        }
        return lines;
    }

    // Members are built in this order: pwm needs logs to exist, and the spies need pwm. They are
    // destroyed in reverse.
    CardLogs logs;
    PwmSpeaker pwm{logs};
    QSignalSpy started{&pwm, &PwmSpeaker::channelStarted};
    QSignalSpy stopped{&pwm, &PwmSpeaker::channelStopped};
    QSignalSpy toneSet{&pwm, &PwmSpeaker::toneSet};
};

struct Case {
    const char *name;
    json card; // card 1 of two; the calls go to card 1
    std::function<void(PwmSpeaker &)> act;
    std::vector<std::string> sent;
    // The fields are card, channel, duty and status for a start, card, channel and status for a
    // stop, and card, tone and status for a tone.
    std::vector<std::string> reported;
    const char *log; // card 1's log afterwards
};

TEST_F(PwmSpeakerTest, EachCallReachesTheCardItIsGivenAndItsStatusIsReported) {
    // The rules match by op alone and carry no count: the one DO_SetPWM rule refuses both the
    // start on channel 1 and the stop on channel 4 with 22.
    const json refusing = {
        {"faults",
         {{{"op", "DO_SetPWM"}, {"status", 22}}, {{"op", "Speaker_SetFreq"}, {"status", 95}}}}};
    // A refusal is an ordinary return: the signal still goes out with the status as its last
    // field, and one log entry follows. The last case shows that the channel is not checked before
    // the call: channels run from 0 to 4, yet 5 is sent on and comes back with status 5.
    const std::vector<Case> cases{
        {"start at the slider's start",
         json::object(),
         [](PwmSpeaker &p) { p.startChannel(1, 0, 128); },
         {"DO_SetPWM card 1 channel 0 duty 128 run -1"},
         {"channelStarted 1 0 128 0"},
         ""},
        {"start at the lowest and the highest duty",
         json::object(),
         [](PwmSpeaker &p) {
             // The expected lines pin these bounds at 1 and 254, one inside each end of a byte.
             p.startChannel(1, 3, PwmSpeaker::MinDuty);
             p.startChannel(1, 4, PwmSpeaker::MaxDuty);
         },
         {"DO_SetPWM card 1 channel 3 duty 1 run -1", "DO_SetPWM card 1 channel 4 duty 254 run -1"},
         {"channelStarted 1 3 1 0", "channelStarted 1 4 254 0"},
         ""},
        {"stop after a start at another duty",
         json::object(),
         [](PwmSpeaker &p) {
             // Starting at 254 shows that the stop does not carry the duty over: it sends 128 with
             // run 0.
             p.startChannel(1, 2, 254);
             p.stopChannel(1, 2);
         },
         {"DO_SetPWM card 1 channel 2 duty 254 run -1",
          "DO_SetPWM card 1 channel 2 duty 128 run 0"},
         {"channelStarted 1 2 254 0", "channelStopped 1 2 0"},
         ""},
        {"each tone, then off",
         json::object(),
         [](PwmSpeaker &p) {
             for (const uint32_t tone : {PwmSpeaker::ToneFastest, PwmSpeaker::Tone2k,
                                         PwmSpeaker::Tone100, PwmSpeaker::ToneOff}) {
                 p.setTone(1, tone);
             }
         },
         {"Speaker_SetFreq card 1 tone 65279", "Speaker_SetFreq card 1 tone 2000",
          "Speaker_SetFreq card 1 tone 100", "Speaker_SetFreq card 1 tone 0"},
         {"toneSet 1 65279 0", "toneSet 1 2000 0", "toneSet 1 100 0", "toneSet 1 0 0"},
         ""},
        {"refused start, stop and tone",
         refusing,
         [](PwmSpeaker &p) {
             p.startChannel(1, 1, 40);
             p.stopChannel(1, 4);
             p.setTone(1, PwmSpeaker::Tone100);
         },
         {"DO_SetPWM card 1 channel 1 duty 40 run -1", "DO_SetPWM card 1 channel 4 duty 128 run 0",
          "Speaker_SetFreq card 1 tone 100"},
         {"channelStarted 1 1 40 22", "channelStopped 1 4 22", "toneSet 1 100 95"},
         "Error 22 from DOSetPWM.\r\n\r\nError 22 from DOSetPWM.\r\n\r\n"
         "Error 95 from SpeakerSetFreq.\r\n\r\n"},
        {"a channel the card does not have",
         json::object(),
         [](PwmSpeaker &p) { p.startChannel(1, TERVEX_PWM_CHANNEL_COUNT, 128); },
         {"DO_SetPWM card 1 channel 5 duty 128 run -1"},
         {"channelStarted 1 5 128 5"},
         "Error 5 from DOSetPWM.\r\n\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetLibraryState();
        // The spies outlive each case, so without clearing them reported() would also list the
        // signals of earlier cases.
        started.clear();
        stopped.clear();
        toneSet.clear();
        load(json::array({json::object(), c.card}));
        c.act(pwm);
        EXPECT_EQ(sent(), c.sent);
        EXPECT_EQ(reported(), c.reported);
        EXPECT_EQ(logs.records()[1].Log, QString::fromLatin1(c.log));
        // A null QString compares equal to an empty one, so this holds for a log that was reset
        // and never written.
        EXPECT_EQ(logs.records()[0].Log, QString());
        // Card 0 runs nothing of it.
        const auto other = tervex_sim::card(0);
        ASSERT_TRUE(other);
        for (const auto &channel : other->pwm) {
            EXPECT_FALSE(channel.running);
        }
        EXPECT_EQ(other->tone, 0u);
    }
}

// What the card runs afterwards, read from the card itself.
TEST_F(PwmSpeakerTest, TheCardRunsWhatWasStartedAndStopsWhatWasStopped) {
    load(json::array({json::object(), json::object()}));
    for (uint32_t channel = 0; channel < TERVEX_PWM_CHANNEL_COUNT; ++channel) {
        // The duties 10 to 14 differ by channel, so a duty sent to the wrong channel would show.
        pwm.startChannel(1, channel, static_cast<uint8_t>(10 + channel));
    }
    pwm.stopChannel(1, 2);
    pwm.setTone(1, PwmSpeaker::Tone2k);
    const auto card = tervex_sim::card(1);
    ASSERT_TRUE(card);
    for (uint32_t channel = 0; channel < TERVEX_PWM_CHANNEL_COUNT; ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(card->pwm[channel].running, channel != 2);
        // Channel 2 was started at 12 but holds 128, the duty its stop sent; the others keep their
        // own, such as 13 on channel 3.
        EXPECT_EQ(card->pwm[channel].duty, channel == 2 ? 128u : 10 + channel);
    }
    EXPECT_EQ(card->tone, 2000u);
    EXPECT_EQ(logs.records()[1].Log, QString());
}

TEST_F(PwmSpeakerTest, ARaisingCallLeavesItAndReportsAndLogsNothing) {
    load(json::array({{{"faults",
                        {{{"op", "DO_SetPWM"}, {"raise", "bus lost"}},
                         {{"op", "Speaker_SetFreq"}, {"raise", "speaker gone"}}}}}}));
    // The fault arrives with its own type, not wrapped or turned into a status. One DO_SetPWM rule
    // raises for both the start and the stop.
    EXPECT_THROW(pwm.startChannel(0, 0, 128), tervex_sim::Fault);
    EXPECT_THROW(pwm.stopChannel(0, 0), tervex_sim::Fault);
    EXPECT_THROW(pwm.setTone(0, PwmSpeaker::ToneFastest), tervex_sim::Fault);
    EXPECT_EQ(reported(), std::vector<std::string>{});
    EXPECT_EQ(logs.records()[0].Log, QString());
    // A call that raises is still in the trace, which proves that each one reached the library
    // before its fault came back.
    EXPECT_EQ(sent(), (std::vector<std::string>{"DO_SetPWM card 0 channel 0 duty 128 run -1",
                                                "DO_SetPWM card 0 channel 0 duty 128 run 0",
                                                "Speaker_SetFreq card 0 tone 65279"}));
}

} // namespace
