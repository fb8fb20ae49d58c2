// The live channel's state reply and event lines: every item of every card as the model has
// it, the LED colours pushed as they change, and where the socket lives and who may use it.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>

#include "BenchCard.h"
#include "CardLibraryFixture.h"
#include "ChannelClient.h"
#include "channel_protocol.h"

namespace {

using namespace tervex_sim;
using nlohmann::json;
using tervex::kChannelCompletedShown;
using ::testing::ElementsAre;

using ChannelState = WithChannel<CardLibraryTest>;

// The expected reply for card 0 at 2 s, which must be kept in step with what setUpBenchCard()
// sets. One second left of a 2000 ms period means that the count began at 1 s and the bark is due
// at 3 s.
json benchCardState() {
    return json::parse(
        R"({"card": 0, "kind": "virtual", "name": "Bench", "led": "green", "watchdog": "running",
        "time_left": 1.0, "period_ms": 2000, "reset_duration": 1.5, "reset_held": false,
        "pending_action": 2, "completed_actions": [], "completed_count": 0, "inputs": 5, "outputs": 21,
        "pwm": [{"duty": 128, "running": false}, {"duty": 128, "running": false},
                {"duty": 77, "running": true}, {"duty": 128, "running": false},
                {"duty": 128, "running": false}],
        "tone": 3, "adc_enabled": true, "analog": [36.5, 41.0, 12100.0, 3310.0, 720.0, 900.0],
        "temperature": 41.5, "fan": false, "irq": false})");
}

TEST_F(ChannelState, EveryItemOfACardAsItRunsBarksAndHoldsTheReset) {
    setUpBenchCard();
    ChannelClient client(channelPath());

    setTime(2.0);
    auto reply = client.ask(R"({"get": "state"})");
    EXPECT_EQ(reply["reply"], "state");
    EXPECT_EQ(reply["t"], 2.0);
    // The library runs inside the test's own process, so the reply carries this process's id.
    EXPECT_EQ(reply["pid"], getpid());
    ASSERT_EQ(reply["cards"].size(), 2u);
    // The objects are compared whole, so a key that is added, missing or renamed in the reply
    // fails here too.
    EXPECT_EQ(reply["cards"][0], benchCardState());

    // Barked at 3 s: the request completed, the reset held for 1.5 s.
    setTime(3.25);
    auto barked = benchCardState();
    // update() replaces the named keys and keeps the rest. It stores the null for "pending_action"
    // as a value; a merge patch would delete the key instead.
    barked.update(json::parse(R"({"led": "red", "watchdog": "barked", "time_left": 0.0,
        "reset_held": true, "pending_action": null, "completed_actions": [2], "completed_count": 1,
        "irq": true})"));
    EXPECT_EQ(client.ask(R"({"get": "state"})")["cards"][0], barked);

    // The hold began at the bark, so it ends at 3 + 1.5 = 4.5 s, and at that exact moment the
    // reset is already released. Nothing else in the state changes.
    setTime(4.5);
    barked["reset_held"] = false;
    EXPECT_EQ(client.ask(R"({"get": "state"})")["cards"][0], barked);
}

// However many requests a card completed, its part of the reply stays small: the most recent are
// listed, all are counted.
TEST_F(ChannelState, ManyCompletedRequestsAreCountedAndTheLatestListed) {
    ChannelClient client(channelPath());
    // Five more than the reply lists, so that the list has to drop some of them.
    const uint32_t requests = kChannelCompletedShown + 5;
    // Even actions leave the timer running; request i asks for action(i).
    const auto action = [](uint32_t request) {
        // Cycles through 0, 2, 4, so neighbouring requests differ and a list shifted by one place
        // would be noticed.
        return 2 * (request % 3);
    };
    double time = 0;
    // Each round asks for an action, starts the watchdog and lets it bark, which completes the
    // request. The 60 s step is far longer than the default period of 4 s.
    for (uint32_t request = 0; request < requests; ++request) {
        ASSERT_EQ(WDG_HandleEvent(0, action(request)), Ok);
        ASSERT_EQ(WDG_Start(0), Ok);
        time += 60;
        setTime(time);
    }
    const auto completed = card(0)->completedActions;
    ASSERT_EQ(completed.size(), requests);
    const auto state = client.ask(R"({"get": "state"})")["cards"][0];
    EXPECT_EQ(state["completed_count"], requests);
    // The reply keeps the model's order, with the oldest of the listed requests first.
    const std::vector<uint32_t> latest(completed.end() - kChannelCompletedShown, completed.end());
    EXPECT_EQ(state["completed_actions"], json(latest));
    // Five requests fall off the front, so the list begins with action(5) = 2 * (5 % 3) = 4. A
    // list of the oldest would begin with action(0) = 0.
    EXPECT_EQ(latest.front(), action(requests - kChannelCompletedShown));
}

TEST_F(ChannelState, ADriftingCardReadsAsTheModelHasIt) {
    ChannelClient client(channelPath());
    setTime(123.4);
    // The reply and the model's view are taken at the same model time, so drifting values can be
    // compared exactly. This also requires the numbers to survive the trip through JSON text
    // unchanged.
    const auto state = client.ask(R"({"get": "state"})")["cards"][1];
    const auto model = card(1);
    ASSERT_TRUE(model);
    EXPECT_EQ(state["name"], "Virtual Tervex WDG card 1 (simulated)");
    EXPECT_EQ(state["outputs"], model->outputs);
    EXPECT_EQ(state["temperature"], model->temperature);
    for (std::size_t i = 0; i < TERVEX_ANALOG_COUNT; ++i) {
        EXPECT_EQ(state["analog"][i], model->analog[i]) << "reading " << i;
    }
    EXPECT_EQ(state["fan"], true);
    EXPECT_EQ(state["adc_enabled"], false);
}

TEST_F(ChannelState, NoCardsIsAnEmptyList) {
    ASSERT_EQ(loadScenario(R"({"cards": []})"), "");
    ChannelClient client(channelPath());
    // An empty array is expected, which is not equal to null, so a client can loop over the cards
    // without a special case.
    EXPECT_EQ(client.ask(R"({"get": "state"})")["cards"], json::array());
}

// The request tools take from the protocol header is the one the library answers with the state.
TEST_F(ChannelState, TheProtocolsStateRequestGetsTheState) {
    // The newline belongs to the request, which is why it can be handed to send() as it is.
    EXPECT_EQ(tervex::channelStateRequest(), "{\"get\":\"state\"}\n");
    ChannelClient client(channelPath());
    client.send(tervex::channelStateRequest());
    const json reply = client.reply();
    EXPECT_EQ(reply["reply"], "state");
    EXPECT_EQ(reply["cards"].size(), 2u);
}

// With the channel listening and nobody connected, the cards and the trace are as without it.
TEST_F(ChannelState, NobodyConnectedChangesNothing) {
    // The same sequence runs twice and must start alike both times: default cards, clock at zero,
    // and an empty trace. The trace is cleared last so that the preparation does not show up in
    // it.
    const auto timingTest = [] {
        loadDefaultCards();
        setTime(0.0);
        clearCalls();
        EXPECT_EQ(WDG_Start(0), Ok);
        setTime(1.0);
        EXPECT_EQ(WDG_Pet(0), Ok);
        // The pet at 1 s puts growl at 4 s and bark at 5 s, so both lie behind this jump and are
        // recorded ahead of the status call that follows.
        setTime(5.5);
        statusByte(0);
        return calls();
    };
    const auto listening = timingTest();
    // An empty path closes the channel, so the second run has no socket at all.
    ASSERT_EQ(setChannelPath(""), "");
    const auto off = timingTest();
    EXPECT_EQ(listening, off);
    // Two empty traces would be equal as well; the count rules that out.
    EXPECT_EQ(off.size(), 9u) << "start, pet, cyan, green, growl, amber, bark, red, status";
}

// A tool sees each LED colour as it begins, cyan on every pet, with the moment it began.
TEST_F(ChannelState, LedColoursArePushedAsEventLines) {
    ChannelClient client(channelPath());
    client.ask(R"({"get": "state"})"); // the connection is taken
    ASSERT_EQ(
        TERVEX_GenericVendorWrite(0, TERVEX_PERIOD_REQUEST, 4000, TERVEX_PERIOD_INDEX, 0, nullptr),
        Ok);
    ASSERT_EQ(WDG_Start(0), Ok);
    setTime(1.0);
    ASSERT_EQ(WDG_Pet(0), Ok);
    setTime(2.0);
    uint32_t status = 0;
    // This call discovers that the flash ended at 1.1 s. The line carries that time, not the 2.0 s
    // at which it was noticed.
    ASSERT_EQ(WDG_ReadStatus(0, &status), Ok);
    setTime(6.0);
    ASSERT_EQ(WDG_ReadStatus(0, &status), Ok);
    // The lines pushed so far come ahead of this reply on the same connection, so once it has been
    // read they are there for events().
    client.ask(R"({"get": "state"})");
    EXPECT_THAT(client.events(), ElementsAre(R"({"t":1.0,"event":"led","card":0,"colour":"cyan"})",
                                             R"({"t":1.1,"event":"led","card":0,"colour":"green"})",
                                             R"({"t":4.0,"event":"growl","card":0})",
                                             R"({"t":4.0,"event":"led","card":0,"colour":"amber"})",
                                             R"({"t":5.0,"event":"bark","card":0})",
                                             R"({"t":5.0,"event":"led","card":0,"colour":"red"})"));
}

// The default place: a socket of this user's alone in a private directory of the runtime
// directory, named by the process; TERVEX_SIM_CHANNEL moves it or switches it off.
class ChannelPlace : public CardLibraryTest {
protected:
    // Points the runtime directory at an empty folder of the test's own, so that the default rule
    // neither meets nor disturbs a socket in the user's real one.
    void SetUp() override {
        CardLibraryTest::SetUp();
        if (const char *runtime = std::getenv("XDG_RUNTIME_DIR")) {
            savedRuntime = runtime;
        }
        // The process id keeps test processes that run at the same time apart.
        runtimeDir = std::filesystem::path(::testing::TempDir()) /
                     ("wdg-runtime-" + std::to_string(getpid()));
        // A folder left by an earlier process with the same id would carry its files into this
        // test.
        std::filesystem::remove_all(runtimeDir);
        std::filesystem::create_directory(runtimeDir);
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        unsetenv("TERVEX_SIM_CHANNEL");
    }
    void TearDown() override {
        // The channel is closed while its folder still exists, so that it can remove its own
        // socket file before the folder goes.
        setChannelPath("");
        std::filesystem::remove_all(runtimeDir);
        if (savedRuntime) {
            setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    std::filesystem::path runtimeDir;
    // Empty when the variable was not set, which lets TearDown tell "unset it again" from "restore
    // an empty value".
    std::optional<std::string> savedRuntime;
};

// Uses lstat so that a symbolic link is reported as a link and not as what it points to. If the
// path is missing the check fails and the zeroed mode is returned, which is no socket either.
mode_t modeOf(const std::filesystem::path &path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

TEST_F(ChannelPlace, DefaultSocketIsPrivateAndNamedByTheProcess) {
    readEnvironment();
    const auto directory = runtimeDir / "wdg-sample";
    const auto socket = directory / ("virtual-card-" + std::to_string(getpid()) + ".sock");
    ASSERT_EQ(channelPath(), socket.string());
    // The mask drops the file type and keeps the permission bits along with set-user-id,
    // set-group-id and sticky, so none of those may be set.
    EXPECT_EQ(modeOf(directory) & 07777, 0700u);
    EXPECT_TRUE(S_ISSOCK(modeOf(socket)));
    EXPECT_EQ(modeOf(socket) & 07777, 0600u);

    setenv("TERVEX_SIM_CHANNEL", "off", 1);
    readEnvironment();
    // Reading the environment again closes a channel that is already open; the variable is not
    // just looked at once.
    EXPECT_EQ(channelPath(), "");
    EXPECT_FALSE(std::filesystem::exists(socket)) << "the socket file goes with the channel";
}

TEST_F(ChannelPlace, VariableChoosesAnotherPath) {
    const auto chosen = runtimeDir / "mine.sock";
    setenv("TERVEX_SIM_CHANNEL", chosen.c_str(), 1);
    readEnvironment();
    EXPECT_EQ(channelPath(), chosen.string());
    ChannelClient client(chosen);
    EXPECT_EQ(client.ask(R"({"get": "state"})")["cards"].size(), 2u);
}

TEST_F(ChannelPlace, DirectoryOthersMayEnterIsNotUsed) {
    const auto directory = runtimeDir / "wdg-sample";
    std::filesystem::create_directory(directory);
    // Set explicitly, because the mode that create_directory() gives depends on the process's
    // umask.
    std::filesystem::permissions(directory, std::filesystem::perms(0755));
    readEnvironment();
    EXPECT_EQ(channelPath(), "") << "the channel stays off";
    // The refused folder must not be left with a socket file in it.
    EXPECT_TRUE(std::filesystem::is_empty(directory));
}

TEST_F(ChannelPlace, FolderThatIsALinkIsNotUsed) {
    const auto elsewhere = runtimeDir / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    // The target has exactly the mode that would be accepted, so the link is the one reason left
    // for refusing.
    std::filesystem::permissions(elsewhere, std::filesystem::perms(0700));
    std::filesystem::create_directory_symlink(elsewhere, runtimeDir / "wdg-sample");
    readEnvironment();
    EXPECT_EQ(channelPath(), "") << "the channel stays off";
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

// A socket bound at `path`, listening or left behind as a program that ended leaves it.
int boundSocket(const std::filesystem::path &path, bool listening) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte less than the array is copied into the zeroed address, so the path stays
    // terminated; a longer path would be cut off.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    if (listening) {
        EXPECT_EQ(listen(fd, 1), 0);
    } else {
        ::close(fd);
    }
    return fd;
}

TEST_F(ChannelPlace, StaleSocketIsReplacedButALiveOneAndOtherFilesAreKept) {
    const auto stale = runtimeDir / "stale.sock";
    boundSocket(stale, false);
    // setChannelPath() returns an empty string on success and the reason as text on failure.
    EXPECT_EQ(setChannelPath(stale), "");
    ChannelClient client(stale);
    EXPECT_EQ(client.ask(R"({"get": "state"})")["reply"], "state");

    const auto live = runtimeDir / "live.sock";
    const int other = boundSocket(live, true);
    EXPECT_EQ(setChannelPath(live), live.string() + " is in use by another program");
    // The channel was open at the stale path until now. A move that fails does not fall back to it
    // but leaves the channel off.
    EXPECT_EQ(channelPath(), "");
    EXPECT_TRUE(S_ISSOCK(modeOf(live)));
    ::close(other);

    const auto file = runtimeDir / "notes.txt";
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before the next line looks at it.
    std::ofstream(file) << "mine";
    EXPECT_EQ(setChannelPath(file), file.string() + " exists and is not a socket");
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

// Closing removes the socket file this process made, and no other: not one that another
// program put at the same path, and not the parent's when a forked child closes.
TEST_F(ChannelPlace, ClosingRemovesOnlyTheSocketFileThisProcessMade) {
    const auto path = runtimeDir / "mine.sock";
    ASSERT_EQ(setChannelPath(path), "");
    // The child inherits the open channel and its path, though it did not make the socket file.
    const pid_t child = fork();
    if (child == 0) {
        // The child's close must report success and yet leave the path in place. The result goes
        // back as the exit code, since a failed expectation in the child would not reach the
        // parent's test. _exit() ends the child without running the exit handlers or flushing the
        // buffers it shares by inheritance.
        _exit(setChannelPath("").empty() && channelPath() == path.string() ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Zero means both that the child ended normally and that its exit code was 0.
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(S_ISSOCK(modeOf(path))) << "the child left the parent's socket file";
    ChannelClient client(path);
    EXPECT_EQ(client.ask(R"({"get": "state"})")["reply"], "state");

    // Now the path is the same but the file behind it is another one, so closing may not decide by
    // the name alone.
    ASSERT_EQ(unlink(path.c_str()), 0);
    const int other = boundSocket(path, true);
    EXPECT_EQ(setChannelPath(""), "");
    EXPECT_TRUE(S_ISSOCK(modeOf(path))) << "another program's socket file is kept";
    ::close(other);
}

TEST_F(ChannelPlace, NoRuntimeDirectoryMeansNoChannel) {
    // SetUp has already unset TERVEX_SIM_CHANNEL, so neither source of a path is left.
    unsetenv("XDG_RUNTIME_DIR");
    readEnvironment();
    EXPECT_EQ(channelPath(), "");
}

TEST_F(ChannelPlace, AnEmptyVariableSwitchesItOffToo) {
    setenv("TERVEX_SIM_CHANNEL", "", 1);
    readEnvironment();
    EXPECT_EQ(channelPath(), "");
    EXPECT_FALSE(std::filesystem::exists(runtimeDir / "wdg-sample")) << "nothing is made";
}

// The one rule the library listens by and a tool looks by: the variable's path, "off" or
// empty for none, else the runtime directory's folder named by the process, else none.
TEST(ChannelPlaceRule, VariableThenRuntimeDirectoryThenNone) {
    using Rule = tervex::ChannelPlace::Rule;
    struct Case {
        const char *chosen;  // TERVEX_SIM_CHANNEL, nullptr: unset
        const char *runtime; // XDG_RUNTIME_DIR, nullptr: unset
        Rule rule;
        std::string path;
    };
    // The switch is case sensitive: "Off" is taken as a path. A chosen path or "off" works without
    // a runtime directory, and an empty XDG_RUNTIME_DIR counts as unset.
    const Case cases[] = {
        {nullptr, "/run/user/1000", Rule::Default,
         "/run/user/1000/wdg-sample/virtual-card-4242.sock"},
        {"/tmp/mine.sock", "/run/user/1000", Rule::Chosen, "/tmp/mine.sock"},
        {"/tmp/mine.sock", nullptr, Rule::Chosen, "/tmp/mine.sock"},
        {"Off", "/run/user/1000", Rule::Chosen, "Off"},
        {"off", "/run/user/1000", Rule::SwitchedOff, ""},
        {"", "/run/user/1000", Rule::SwitchedOff, ""},
        {"off", nullptr, Rule::SwitchedOff, ""},
        {nullptr, "", Rule::NoRuntime, ""},
        {nullptr, nullptr, Rule::NoRuntime, ""},
    };
    for (const Case &c : cases) {
        // The variables and the process id are passed in, so the rule is tested without touching
        // the environment, and 4242 gives a predictable file name.
        const tervex::ChannelPlace place = tervex::channelPlace(c.chosen, c.runtime, 4242);
        // Building a string from a null pointer is undefined, so unset variables get a placeholder
        // in the label.
        const std::string label = std::string(c.chosen ? c.chosen : "(unset)") + " / " +
                                  (c.runtime ? c.runtime : "(unset)");
        EXPECT_EQ(place.rule, c.rule) << label;
        EXPECT_EQ(place.path, c.path) << label;
    }
}

} // namespace
