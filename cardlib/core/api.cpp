// The C functions of tervex.h, each one traced call on the card it names, of whatever kind.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <variant>

#include "card.h"
#include "card_status.h"
#include "library.h"
#include "tervex.h"
#include "tervex_extras.h"

namespace {

using namespace tervex;

using Inputs = std::initializer_list<std::pair<const char *, TraceLine>>;
using tervex::Card;

// What a card whose lock another process holds still answers: what it is, read without
// driving any of its devices, and the lock itself.
bool answeredWhileLockedOut(Op op) {
    // The switch fails closed: an operation not listed is refused while the card is locked out.
    // TervexCard_Lock has to be listed, or a refused card could not retry, since the body that
    // clears lockRefused would not run again; TervexCard_Unlock clears it too.
    switch (op) {
    case Op::QueryCardID:
    case Op::QueryCardName:
    case Op::TervexCard_TimeoutResets:
    case Op::TervexCard_BootStatus:
    case Op::TervexCard_Lock:
    case Op::TervexCard_Unlock:
        return true;
    default:
        return false;
    }
}

// Writes the line before throwing, so the trace keeps the call that ends in an exception. Such a
// line carries "fault" and no "status", and the closing evaluateCard of cardCall is skipped.
// Callers hold the library mutex in a lock_guard, which the unwinding releases.
[[noreturn]] void raise(Library &state, TraceLine line, const std::string &text) {
    line["fault"] = text;
    state.trace.write(std::move(line));
    throw Fault(text);
}

// Runs `body` on the card at the current time: the card's due events are traced first, then
// chaos or the scenario's fault rules may take the call over, the call's line ends with its
// status, and what the call changed at the LED follows it. `body` writes the out-arguments only
// on success and adds each of them to the line; `out` names them for chaos.
template <class Body>
uint32_t cardCall(Op op, int32_t card, Inputs inputs, const OutArguments &out, Body &&body) {
    auto &state = library();
    // Held until the call returns, so `body` may touch any card slot without further locking. It
    // also means that a body that takes long holds up every other call that goes through here,
    // whichever card it names.
    const std::lock_guard lock(state.mutex);
    // Read once, after the mutex is taken: the trace line, both evaluateCard passes and the body
    // share this one instant, and time spent waiting for the mutex is not counted as part of the
    // call.
    const double time = now();
    TraceLine line = {{"t", traceTime(time)}, {"op", opName(op)}, {"card", card}};
    // Inputs are recorded before anything decides the outcome, so refused, faulted and chaos calls
    // show them as well. The list's storage belongs to the caller's expression and must not be
    // kept beyond this call.
    for (const auto &[name, value] : inputs) {
        line[name] = value;
    }
    // Stands unless something below replaces it, which is how a card without a slot gets its
    // answer.
    uint32_t status = NoSuchCard;
    CardSlot *slot = evaluateCard(state, card, time);
    // Chaos plays a card that misbehaves; the lock is the station's, which no card answers.
    const bool chaosTakes = op != Op::TervexCard_Lock && op != Op::TervexCard_Unlock;
    // Chaos is asked before the slot is looked at, so it may answer even for a card that does not
    // exist. For Lock and Unlock next() is not called at all, so they do not advance chaos.
    switch (state.chaos && chaosTakes ? state.chaos->next() : ChaosHook::Effect::None) {
    case ChaosHook::Effect::Fault:
        line["chaos"] = "fault";
        // raise() does not return, so this case cannot run on into the hostile one.
        raise(state, std::move(line), state.chaos->faultText());
    case ChaosHook::Effect::Hostile:
        line["chaos"] = "hostile";
        // The body is not run, so the card never sees this call. `out` holds the caller's pointers
        // as they were passed, null ones included, because the null checks are in the bodies.
        state.chaos->writeHostile(out, line);
        status = state.chaos->status();
        break;
    case ChaosHook::Effect::Status:
        line["chaos"] = "status";
        status = state.chaos->status();
        break;
    case ChaosHook::Effect::None:
        if (!slot) {
            break;
        }
        // The lockout comes before the fault rules: a call refused here does not reach nextCall().
        // For example, after a TervexCard_Lock that failed, WDG_Pet returns the EBUSY status
        // without reaching the card, while QueryCardID still goes on to the rules and the body.
        if (slot->lockRefused && !answeredWhileLockedOut(op)) {
            status = TERVEX_KERNEL_ERROR(EBUSY);
        } else if (const FaultRule *rule = slot->faults.nextCall(op)) {
            // A rule's effect is either a text, which becomes a thrown Fault, or a status returned
            // in place of the card's own. Either way the body does not run.
            if (const auto *text = std::get_if<std::string>(&rule->effect)) {
                raise(state, std::move(line), *text);
            }
            status = std::get<uint32_t>(rule->effect);
        } else {
            status = body(*slot->card, time, line);
        }
        break;
    }
    line["status"] = status;
    state.trace.write(std::move(line));
    // Comes after the write so that changes caused by the call are traced below its line. It uses
    // the same `time` as the first pass, so no later moment is brought in.
    evaluateCard(state, card, time);
    return status;
}

// A call without out-arguments.
template <class Action> uint32_t plainCall(Op op, int32_t card, Inputs inputs, Action &&action) {
    // The empty OutArguments leave chaos nothing of the caller's to write to. Capturing `action`
    // by reference is sound because cardCall runs the body before it returns.
    return cardCall(op, card, inputs, {}, [&](Card &target, double time, TraceLine &) -> uint32_t {
        return action(target, time);
    });
}

// What chaos may write in place of a call's one out-value, named `key` in the trace line as
// the call itself names it.
OutArguments chaosTarget(uint32_t *out, const char *key) {
    // The overloads are picked by the pointer's type, which lets readCall stay one template. A new
    // value type for readCall needs its own overload here.
    return {.cell = out, .cellKey = key};
}
OutArguments chaosTarget(uint8_t *out, const char * /*key: always "byte"*/) {
    return {.byte = out};
}
// A single double is passed as an array of one, the form AI_ReadAll uses for its whole set of
// readings.
OutArguments chaosTarget(double *out, const char *key) {
    return {.numbers = out, .numberCount = 1, .numbersKey = key};
}

// A call that reads one value of the card into `*out`: a null `out` is a bad argument, and
// `*out` and the line's `key` are written only on success.
template <class Value>
uint32_t readCall(Op op, int32_t card, Value *out, const char *key,
                  uint32_t (Card::*read)(double, Value &)) {
    // The null check sits inside the body, so a call with a null `out` is still traced, and the
    // earlier outcomes win over it: on a card that does not exist the answer is NoSuchCard, not
    // BadArgument.
    return cardCall(op, card, {}, chaosTarget(out, key),
                    [&](Card &target, double time, TraceLine &line) -> uint32_t {
                        if (!out) {
                            return BadArgument;
                        }
                        // The card fills a local, so a read that fails part way leaves the
                        // caller's variable as it was.
                        Value value{};
                        const uint32_t status = (target.*read)(time, value);
                        if (status == Ok) {
                            *out = value;
                            if constexpr (std::is_floating_point_v<Value>) {
                                line[key] = traceNumber(value);
                            } else {
                                line[key] = value;
                            }
                        }
                        return status;
                    });
}

} // namespace

extern "C" {

// Names no card, so it does not go through cardCall and has to take the mutex, ask chaos and write
// its trace line itself.
int32_t GetNumCards(void) {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    TraceLine line = {{"t", traceTime(now())}, {"op", "GetNumCards"}};
    auto count = static_cast<int32_t>(state.cards.size());
    if (state.chaos) {
        // Only the fault effect is told apart here. After any other effect, None included, count()
        // decides whether the number is changed.
        if (state.chaos->next() == ChaosHook::Effect::Fault) {
            line["chaos"] = "fault";
            raise(state, std::move(line), state.chaos->faultText());
        }
        // The line is marked only when the number really differs, so an unmarked line shows the
        // true count.
        if (const int32_t hostile = state.chaos->count(count); hostile != count) {
            line["chaos"] = "count";
            count = hostile;
        }
    }
    line["result"] = count;
    state.trace.write(std::move(line));
    return count;
}

uint32_t QueryCardID(int32_t card, uint32_t *id) {
    return readCall(Op::QueryCardID, card, id, "id", &Card::queryId);
}

uint32_t QueryCardName(int32_t card, int32_t *length, char *name) {
    // `length` works both ways: the room in `name` on entry, the characters written on return. Its
    // entry value is traced before the body checks it, hence the null test here.
    return cardCall(Op::QueryCardName, card,
                    {{"length", length ? TraceLine(*length) : TraceLine()}},
                    {.length = length, .name = name},
                    [&](Card &target, double time, TraceLine &line) -> uint32_t {
                        if (!length || !name || *length < 0) {
                            return BadArgument;
                        }
                        std::string full;
                        const uint32_t status = target.queryName(time, full);
                        if (status != Ok) {
                            return status;
                        }
                        // A larger length is cut to TERVEX_NAME_BUFFER_SIZE, so no more than that
                        // is ever written. The cast is sound because negative lengths were refused
                        // above.
                        const auto room = std::min(static_cast<std::size_t>(*length),
                                                   std::size_t{TERVEX_NAME_BUFFER_SIZE});
                        const auto count = std::min(full.size(), room);
                        std::memcpy(name, full.data(), count);
                        // The terminator is written only if it fits, so callers must go by the
                        // returned length. An 11-character name with length 8 gives 8 characters,
                        // no terminator and length 8; with room for 12 it gives all 11, a
                        // terminator at index 11 and length 11. A length of 0 writes nothing to
                        // `name`.
                        if (count < room) {
                            name[count] = '\0';
                        }
                        *length = static_cast<int32_t>(count);
                        line["name"] = full.substr(0, count);
                        return Ok;
                    });
}

// NOLINTNEXTLINE(readability-non-const-parameter): the signature is tervex.h's
uint32_t WDG_SetResetDuration(int32_t card, double *duration) {
    // The duration comes through a pointer but is only read. As it goes through plainCall, chaos
    // is not given it as a place to write.
    return plainCall(Op::WDG_SetResetDuration, card,
                     {{"duration", duration ? traceNumber(*duration) : TraceLine()}},
                     [&](Card &target, double time) -> uint32_t {
                         return duration ? target.setResetDuration(time, *duration) : BadArgument;
                     });
}

uint32_t WDG_Start(int32_t card) {
    return plainCall(Op::WDG_Start, card, {},
                     [](Card &target, double time) { return target.start(time); });
}

uint32_t WDG_Pet(int32_t card) {
    return plainCall(Op::WDG_Pet, card, {},
                     [](Card &target, double time) { return target.pet(time); });
}

uint32_t WDG_Stop(int32_t card) {
    return plainCall(Op::WDG_Stop, card, {},
                     [](Card &target, double time) { return target.stop(time); });
}

uint32_t WDG_ReadStatus(int32_t card, uint32_t *status) {
    // The value is traced as "cell" because cardCall later stores the call's own result under
    // "status" and would overwrite it.
    return readCall(Op::WDG_ReadStatus, card, status, "cell", &Card::readStatus);
}

uint32_t WDG_ReadTemp(int32_t card, double *temperature) {
    return readCall(Op::WDG_ReadTemp, card, temperature, "temp", &Card::readTemperature);
}

uint32_t WDG_HandleEvent(int32_t card, uint32_t action) {
    return plainCall(Op::WDG_HandleEvent, card, {{"action", action}},
                     [&](Card &target, double time) { return target.handleEvent(time, action); });
}

uint32_t WDG_WaitForEvent(int32_t card) {
    return plainCall(Op::WDG_WaitForEvent, card, {},
                     [](Card &target, double time) { return target.waitForEvent(time); });
}

uint32_t WDG_AbortEventRequest(int32_t card) {
    return plainCall(Op::WDG_AbortEventRequest, card, {},
                     [](Card &target, double time) { return target.abortEventRequest(time); });
}

uint32_t DI_ReadAll(int32_t card, uint8_t *levels) {
    return readCall(Op::DI_ReadAll, card, levels, "byte", &Card::readInputs);
}

uint32_t DO_WriteAll(int32_t card, uint32_t value) {
    return plainCall(Op::DO_WriteAll, card, {{"value", value}},
                     [&](Card &target, double time) { return target.writeOutputs(time, value); });
}

uint32_t DO_ReadbackAll(int32_t card, uint32_t *cell) {
    return readCall(Op::DO_ReadbackAll, card, cell, "cell", &Card::readOutputs);
}

uint32_t DO_SetPWM(int32_t card, uint32_t channel, uint8_t duty, int32_t run) {
    return plainCall(
        Op::DO_SetPWM, card, {{"channel", channel}, {"duty", duty}, {"run", run}},
        [&](Card &target, double time) { return target.setPwm(time, channel, duty, run); });
}

uint32_t AI_Enable(int32_t card) {
    return plainCall(Op::AI_Enable, card, {},
                     [](Card &target, double time) { return target.setAnalogEnabled(time, true); });
}

uint32_t AI_Disable(int32_t card) {
    return plainCall(Op::AI_Disable, card, {}, [](Card &target, double time) {
        return target.setAnalogEnabled(time, false);
    });
}

uint32_t AI_ReadAll(int32_t card, double values[TERVEX_ANALOG_COUNT]) {
    // Unlike chaosTarget, this names no key for the numbers. The array parameter is really a
    // pointer, so the caller must supply TERVEX_ANALOG_COUNT elements; the compiler does not check
    // it.
    return cardCall(Op::AI_ReadAll, card, {},
                    {.numbers = values, .numberCount = TERVEX_ANALOG_COUNT},
                    [&](Card &target, double time, TraceLine &line) -> uint32_t {
                        if (!values) {
                            return BadArgument;
                        }
                        // Read into a local first, so the caller gets the complete set or nothing.
                        tervex::AnalogValues readings{};
                        const uint32_t status = target.readAnalog(time, readings);
                        if (status != Ok) {
                            return status;
                        }
                        std::copy(readings.begin(), readings.end(), values);
                        auto &written = line["values"] = TraceLine::array();
                        for (const double reading : readings) {
                            written.push_back(traceNumber(reading));
                        }
                        return Ok;
                    });
}

uint32_t Speaker_SetFreq(int32_t card, uint32_t tone) {
    return plainCall(Op::Speaker_SetFreq, card, {{"tone", tone}},
                     [&](Card &target, double time) { return target.setTone(time, tone); });
}

uint32_t TERVEX_GenericVendorWrite(int32_t card, uint32_t request, uint32_t value, uint32_t index,
                                   uint32_t length, void *data) {
    // `data` is only checked against `length`: null is accepted when the length is 0. Neither is
    // handed to vendorWrite, and the trace records the length but not the bytes.
    return plainCall(Op::TERVEX_GenericVendorWrite, card,
                     {{"request", request}, {"value", value}, {"index", index}, {"length", length}},
                     [&](Card &target, double time) -> uint32_t {
                         if (length != 0 && !data) {
                             return BadArgument;
                         }
                         return target.vendorWrite(time, request, value, index);
                     });
}

uint32_t TervexCard_TimeoutResets(int32_t card, int32_t *resets) {
    // Not a readCall, because the card answers with a bool while the caller gets an int32_t of 1
    // or 0. No out-argument is named, so hostile chaos leaves `resets` alone.
    return cardCall(Op::TervexCard_TimeoutResets, card, {}, {},
                    [&](Card &target, double time, TraceLine &line) -> uint32_t {
                        if (!resets) {
                            return BadArgument;
                        }
                        bool value = false;
                        const uint32_t status = target.timeoutResets(time, value);
                        if (status == Ok) {
                            *resets = value ? 1 : 0;
                            line["resets"] = *resets;
                        }
                        return status;
                    });
}

uint32_t TervexCard_BootStatus(int32_t card, uint32_t *flags) {
    return readCall(Op::TervexCard_BootStatus, card, flags, "flags", &Card::bootStatus);
}

uint32_t TervexCard_Lock(int32_t card, char *holder, int32_t *length) {
    auto &state = library();
    return cardCall(Op::TervexCard_Lock, card, {}, {},
                    [&](Card &target, double /*time*/, TraceLine &line) -> uint32_t {
                        // The two pointers go together: both null means the caller does not want
                        // the name, and one without the other is refused. This returns before the
                        // lock is tried, so a bad argument leaves lockRefused unchanged.
                        if ((holder || length) && (!holder || !length || *length < 0)) {
                            return BadArgument;
                        }
                        // The index needs no check of its own, since the body runs only after
                        // cardCall has found a slot for this card.
                        CardSlot &slot = state.cards[static_cast<std::size_t>(card)];
                        std::string holding;
                        // Locking again while the lock is held gives Ok at once, as does a card
                        // with no lock keys. `holding` is filled only when another process has one
                        // of the keys.
                        const uint32_t status =
                            slot.lock.take(state.lockFolder, target.lockKeys(), holding);
                        // Any failure shuts the card, not just EBUSY: a lock folder that cannot be
                        // opened does so too. The next successful Lock opens it again.
                        slot.lockRefused = status != Ok;
                        if (!holding.empty()) {
                            line["holder"] = holding;
                        }
                        // Written on failure as well, because a refusal is when the name matters.
                        // "wdg-check (pid 1234)" has 20 characters: a length of 8 yields
                        // "wdg-chec" without a terminator and length 8, while 32 yields all 20 and
                        // a terminator. Once the lock is taken the name is empty and the length 0.
                        if (length) {
                            const auto count =
                                std::min(holding.size(), static_cast<std::size_t>(*length));
                            std::memcpy(holder, holding.data(), count);
                            if (count < static_cast<std::size_t>(*length)) {
                                holder[count] = '\0';
                            }
                            *length = static_cast<int32_t>(count);
                        }
                        return status;
                    });
}

uint32_t TervexCard_Unlock(int32_t card) {
    auto &state = library();
    return plainCall(Op::TervexCard_Unlock, card, {}, [&](Card &target, double /*time*/) {
        CardSlot &slot = state.cards[static_cast<std::size_t>(card)];
        // The devices are left safe before another process may take them.
        target.release();
        // Does nothing when no lock is held, so unlocking twice still returns Ok.
        slot.lock.release();
        // Cleared whether or not a lock was held, so a card whose last Lock failed takes calls
        // again after this.
        slot.lockRefused = false;
        return Ok;
    });
}

} // extern "C"
