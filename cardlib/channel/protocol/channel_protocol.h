// The live channel's protocol, as the card library serves it and tools speak it: where the
// socket is found, the folder rule both sides apply, the longest lines each side sends and the
// messages' keys. It needs no part of the library, so that a tool (the front panel) reads it alone.
#pragma once

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

namespace tervex {

// The folder under $XDG_RUNTIME_DIR, and the socket's name around the program's process id.
inline constexpr char kChannelFolder[] = "wdg-sample";
inline constexpr char kChannelPrefix[] = "virtual-card-";
inline constexpr char kChannelSuffix[] = ".sock";

// The longest line a tool sends (a request), not counting its line end (LF, or CR LF). A
// longer line is refused whole, with channelLineTooLong().
inline constexpr std::size_t kChannelLineMaxBytes = 4096;

// The most cards a program's table holds, and so a state reply lists: the card file refuses a
// longer list, and a tool refuses a reply with more.
inline constexpr std::size_t kChannelMaxCards = 1024;

// The longest line the library sends (a reply or an event), not counting its line end: a state
// reply tells every card of the table, so it grows with them, some 600 bytes a virtual card.
// Sized for a table as full as kChannelMaxCards at kChannelCardMaxBytes a card, with a name of the
// longest kind written out in escapes, plus the reply's own keys. A tool reads lines up to this
// long.
inline constexpr std::size_t kChannelCardMaxBytes = 4096;
inline constexpr std::size_t kChannelReplyMaxBytes =
    kChannelMaxCards * kChannelCardMaxBytes + kChannelLineMaxBytes;

// A state reply lists a virtual card's most recent completed event requests, at most this many
// (oldest first), and counts them all under "completed_count": however long a card runs, its
// part of the reply stays within kChannelCardMaxBytes.
inline constexpr std::size_t kChannelCompletedShown = 16;

// The one refusal of every line over the limit, however it arrived.
inline std::string channelLineTooLong() {
    return "/: is longer than " + std::to_string(kChannelLineMaxBytes) +
           " bytes, the longest line allowed";
}

// Requests: {"get": "state"} and {"card": N, "set": {...}}.
inline constexpr char kKeyGet[] = "get";
inline constexpr char kGetState[] = "state";
inline constexpr char kKeyCard[] = "card";
inline constexpr char kKeySet[] = "set";
// The state request as a tool writes it, with its line end.
inline std::string channelStateRequest() {
    return std::string("{\"") + kKeyGet + "\":\"" + kGetState + "\"}\n";
}
// Lines from the library: a reply ({"reply": "state" | "changed", ...}), a refusal
// ({"error": text}) or an event pushed as it happens ({"event": kind, ...}).
inline constexpr char kKeyReply[] = "reply";
inline constexpr char kReplyState[] = "state";
inline constexpr char kReplyChanged[] = "changed";
inline constexpr char kKeyError[] = "error";
inline constexpr char kKeyEvent[] = "event";
// The state reply's own keys beside the cards.
inline constexpr char kKeyTime[] = "t";
inline constexpr char kKeyPid[] = "pid";
inline constexpr char kKeyCards[] = "cards";
// The card the program's window shows, null while it has said none.
inline constexpr char kKeyShownCard[] = "shown_card";

// Each card of the state reply has its number (kKeyCard) and its kind; a card of another kind
// than a virtual one has nothing more.
inline constexpr char kKeyKind[] = "kind";
inline constexpr char kKindVirtual[] = "virtual";
inline constexpr char kKindLinux[] = "linux";
// A virtual card's keys beside them (what it senses has its keys in the virtual card's table of
// sensed fields).
inline constexpr char kKeyName[] = "name";
inline constexpr char kKeyLed[] = "led";
inline constexpr char kKeyWatchdog[] = "watchdog";
inline constexpr char kKeyTimeLeft[] = "time_left";
inline constexpr char kKeyPeriodMs[] = "period_ms";
inline constexpr char kKeyResetDuration[] = "reset_duration";
inline constexpr char kKeyResetHeld[] = "reset_held";
inline constexpr char kKeyPendingAction[] = "pending_action";
inline constexpr char kKeyCompletedActions[] = "completed_actions";
inline constexpr char kKeyCompletedCount[] = "completed_count";
inline constexpr char kKeyOutputs[] = "outputs";
inline constexpr char kKeyPwm[] = "pwm"; // a list of {kKeyDuty, kKeyRunning}, one a channel
inline constexpr char kKeyDuty[] = "duty";
inline constexpr char kKeyRunning[] = "running";
inline constexpr char kKeyTone[] = "tone";
inline constexpr char kKeyAdcEnabled[] = "adc_enabled";
inline constexpr char kKeyAnalog[] = "analog";
inline constexpr char kKeyIrq[] = "irq";

// The colours of a virtual card's LED (kKeyLed, and the LED events).
inline constexpr char kLedGreen[] = "green"; // idle or running
inline constexpr char kLedCyan[] = "cyan";   // the flash after a pet
inline constexpr char kLedAmber[] = "amber"; // growling
inline constexpr char kLedRed[] = "red";     // barked
inline constexpr std::array<std::string_view, 4> kLedColours = {kLedGreen, kLedCyan, kLedAmber,
                                                                kLedRed};

// The states of a virtual card's watchdog (kKeyWatchdog).
inline constexpr char kWatchdogIdle[] = "idle";
inline constexpr char kWatchdogRunning[] = "running";
inline constexpr char kWatchdogGrowling[] = "growling";
inline constexpr char kWatchdogBarked[] = "barked";
inline constexpr std::array<std::string_view, 4> kWatchdogStates = {
    kWatchdogIdle, kWatchdogRunning, kWatchdogGrowling, kWatchdogBarked};

// Events, as the trace writes them and the channel sends them: {"t": seconds, "event": name,
// "card": N, ...}, an LED event with its colour, a completed request with its action, a change
// with the values it set.
inline constexpr char kEventGrowl[] = "growl";
inline constexpr char kEventBark[] = "bark";
inline constexpr char kEventRequestCompleted[] = "request_completed";
inline constexpr char kEventLed[] = "led";
inline constexpr char kEventChange[] = "change";
inline constexpr char kKeyColour[] = "colour";
inline constexpr char kKeyAction[] = "action";

// Why `folder` may not hold a channel of user `uid`, or "" when it may: it must be a
// directory itself (not a symbolic link to one), owned by `uid`, that nobody else may enter
// or list (no permission bits for group and others). The library creates its socket only in
// such a folder, and a tool connects to a socket only there.
inline std::string channelFolderProblem(const std::string &folder, uid_t uid) {
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) {
        return folder + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & 077) != 0) {
        return folder + " is not a directory of user " + std::to_string(uid) +
               "'s alone (mode 0700)";
    }
    return {};
}

// "$runtime/wdg-sample": the folder the channels of `runtime`'s user are in.
inline std::string channelFolderIn(const std::string &runtime) {
    return runtime + "/" + kChannelFolder;
}

// "virtual-card-<pid>.sock": the socket of the program with process id `pid`.
inline std::string channelSocketName(long pid) {
    return kChannelPrefix + std::to_string(pid) + kChannelSuffix;
}

// The variable that says where a program's channel is, its word for no channel, and the
// variable of the runtime directory the channel is in by default.
inline constexpr char kChannelVariable[] = "TERVEX_SIM_CHANNEL";
inline constexpr char kChannelOff[] = "off";
inline constexpr char kRuntimeVariable[] = "XDG_RUNTIME_DIR";

// Where a program's channel is, and the rule that put it there.
struct ChannelPlace {
    enum class Rule {
        Chosen,      // TERVEX_SIM_CHANNEL names the path
        SwitchedOff, // TERVEX_SIM_CHANNEL is "off" or empty
        Default,     // in the runtime directory's folder, named by the process id
        NoRuntime,   // neither variable: off
    };
    Rule rule = Rule::NoRuntime;
    std::string path; // empty while off
};

// The place of the channel of process `pid` whose TERVEX_SIM_CHANNEL is `chosen` and whose
// XDG_RUNTIME_DIR is `runtime` (nullptr: the variable is unset). The library listens there and
// a tool looks for a program's channel there: both decide it here.
inline ChannelPlace channelPlace(const char *chosen, const char *runtime, long pid) {
    if (chosen != nullptr) {
        const std::string_view path = chosen;
        if (path.empty() || path == kChannelOff) {
            return {ChannelPlace::Rule::SwitchedOff, {}};
        }
        return {ChannelPlace::Rule::Chosen, std::string(path)};
    }
    if (runtime == nullptr || *runtime == '\0') {
        return {ChannelPlace::Rule::NoRuntime, {}};
    }
    return {ChannelPlace::Rule::Default, channelFolderIn(runtime) + "/" + channelSocketName(pid)};
}

} // namespace tervex
