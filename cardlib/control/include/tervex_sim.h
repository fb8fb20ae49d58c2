// Control interface of the card library and its virtual cards, for tests and tools in the same
// process. The program itself never includes this header: it sees only tervex.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card_status.h"
#include "library_fault.h" // Fault: raised inside a library call (a "raise" rule, chaos)
#include "tervex.h"
#include "virtual_card_view.h"

#pragma GCC visibility push(default)
namespace tervex_sim {

// ---- clock ---------------------------------------------------------------------------
// Seconds since the library was loaded (monotonic), or the manual clock while it is on.
double now();
// Switches to a manual clock that stands at `seconds` until set or advanced.
void useManualClock(double seconds = 0.0);
// Back to the monotonic clock.
void useRealClock();
// Both put the clock in manual mode (advance starts from the current time if it was real).
void setTime(double seconds);
void advance(double seconds);

// ---- scenario ------------------------------------------------------------------------
// Replaces all cards with the scenario in `json`. Returns an empty string on success,
// else the refusal message ("<source>: <place>: <reason>"); a refused scenario leaves no cards.
std::string loadScenario(std::string_view json, std::string_view source = "<scenario>");
// Two healthy cards, as without TERVEX_SIM_CONFIG.
void loadDefaultCards();
// The refusal message of the scenario named by TERVEX_SIM_CONFIG, empty when it was accepted.
std::string configError();
// Reads TERVEX_SIM_CONFIG and TERVEX_SIM_TRACE again, as on first use: replaces the cards,
// sets configError() and the trace file.
void readEnvironment();

// ---- recorded calls ------------------------------------------------------------------
// While recording is on, every call and card event is kept as its trace line: the JSON text
// the trace file receives, without the line break.
void recordCalls(bool on);
std::vector<std::string> calls();
// The recorded lines whose "op" (or "event") equals `name`; every line for an empty name.
std::vector<std::string> callsOf(std::string_view name);
void clearCalls();
// Writes trace lines to `path` from now on (empty: stop tracing).
void setTracePath(const std::string &path);
// Keeps the cards' lock files in `folder` from now on (empty: the default folder, as without
// TERVEX_LOCK_DIR); a lock already held stays where it is.
void setLockFolder(const std::string &folder);

// ---- direct access to a card's model -------------------------------------------------
// State of `card` at the current time; std::nullopt for a card number outside the table and
// for a card that is not virtual.
std::optional<CardView> card(int32_t card);
// Sets the input byte (isolated and TTL inputs) of a card, as a signal at the connector.
void setInputs(int32_t card, uint8_t levels);

// ---- live channel ---------------------------------------------------------------------
// A Unix socket on which tools in other processes read the virtual cards' state and change what
// they sense (TERVEX_SIM_CHANNEL, docs/channel.md). A thread of the library answers them,
// under the library's lock.
// The path the channel listens at, empty while it is off.
std::string channelPath();
// Listens at `path` from now on (empty: off); "" on success, else why it cannot listen.
std::string setChannelPath(const std::string &path);
// Accepts connections of this user id only (by default the process's own effective one).
void setChannelUser(uint32_t uid);

// ---- chaos: a hostile library for robustness tests ------------------------------------
// While chaos is set, every call (card numbers outside the table included) first draws
// from a generator seeded with the seed: the same seed and the same sequence of calls give
// the same results, so a failing seed replays. Each share is the part of calls, 0 to 1,
// that the library takes over; the rest behave as without chaos.
struct ChaosRates {
    double fault = 0.02;   // raise a Fault
    double hostile = 0.10; // write hostile values into every out-argument, random status
    double status = 0.10;  // return a random status (0 included) and write nothing
    double count = 0.10;   // GetNumCards: a hostile count instead of the table's size
};

// What chaos did since it was last set.
struct ChaosCounts {
    uint64_t calls = 0; // calls made while chaos was set
    uint64_t faults = 0;
    uint64_t hostile = 0;
    uint64_t statuses = 0;
    uint64_t counts = 0;
};

// Hostile values never reach past the caller's buffers: QueryCardName may report any length
// but writes at most the buffer size the caller passed in *length (and at most
// TERVEX_NAME_BUFFER_SIZE bytes).
void setChaos(uint64_t seed, ChaosRates rates = {});
void clearChaos();
ChaosCounts chaosCounts();

} // namespace tervex_sim
#pragma GCC visibility pop

// Refusal message of the TERVEX_SIM_CONFIG scenario, "" when it was accepted. A program may
// look this symbol up at run time to show the message; other card libraries lack it.
extern "C" TERVEX_API const char *TervexSim_ConfigError(void);

// Takes the oldest problem with the TERVEX_SIM_TRACE file that has not been taken yet
// ("<path>: <what>", such as a FIFO without a reader, a reader that has gone or one that
// does not keep up), or NULL when there is none. Each problem is given once; the text stays
// valid until the next call. A program may look this symbol up at run time and ask now and
// then, since problems also arise later; other card libraries lack it.
extern "C" TERVEX_API const char *TervexSim_NextTraceProblem(void);

// The program's window shows card `card` from now on (-1: none). The live channel's state reply
// passes it on, so that a front panel can show the same card. A program may look this symbol
// up at run time and call it at each change of card; other card libraries lack it.
extern "C" TERVEX_API void TervexSim_ShowCard(int32_t card);
