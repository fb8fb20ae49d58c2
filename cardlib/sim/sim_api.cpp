// The C functions of tervex.h, each one traced call on the virtual card it names.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <variant>

#include "sim_library.h"
#include "tervex.h"
#include "tervex_sim.h"

namespace {

using namespace tervex_sim;

using Inputs = std::initializer_list<std::pair<const char *, TraceLine>>;

constexpr uint32_t kPeriodRequest = 0x40;
constexpr uint32_t kPeriodIndex = 0x55;

// The line is written before the throw, so the trace shows the fault even though the call never
// returns a status. Callers hold the library's mutex, and their lock_guard releases it as the
// exception unwinds.
[[noreturn]] void raise(Library &state, TraceLine line, const std::string &text) {
    line["fault"] = text;
    state.trace.write(std::move(line));
    throw Fault(text);
}

// Runs `body` on the card at the current time: the card's due events are traced first, then
// chaos or the scenario's fault rules may take the call over, and the call's line ends with
// its status. `body` writes the out-arguments only on success and adds each of them to the
// line; `out` names them for chaos.
template <class Body>
uint32_t cardCall(Op op, int32_t card, Inputs inputs, const OutArguments &out, Body &&body) {
    auto &state = library();
    // The lock is held to the end of the call, so calls on different cards also run one after
    // another and their trace lines do not mix. The time is read after the lock is taken, so a
    // call that had to wait is evaluated at the time it really runs.
    const std::lock_guard lock(state.mutex);
    const double time = now();
    TraceLine line = {{"t", traceTime(time)}, {"op", opName(op)}, {"card", card}};
    // The inputs go into the line before anything can fail, so refused and faulted calls record
    // their arguments too.
    for (const auto &[name, value] : inputs) {
        line[name] = value;
    }
    // This stays the answer when no model has that number and chaos leaves the call alone.
    uint32_t status = NoSuchCard;
    CardModel *model = evaluateCard(state, card, time);
    // Chaos is drawn before the model is checked, so it can also answer for a card that does not
    // exist. Without a chaos object the effect is None.
    switch (state.chaos ? state.chaos->next() : Chaos::Effect::None) {
    case Chaos::Effect::Fault:
        line["chaos"] = "fault";
        raise(state, std::move(line), state.chaos->faultText());
    case Chaos::Effect::Hostile:
        line["chaos"] = "hostile";
        // The out-arguments are filled by chaos here and body does not run, so the call has no
        // effect on the card.
        state.chaos->writeHostile(out, line);
        status = state.chaos->status();
        break;
    case Chaos::Effect::Status:
        line["chaos"] = "status";
        status = state.chaos->status();
        break;
    case Chaos::Effect::None:
        if (!model) {
            break;
        }
        // Fault rules belong to the model, so they come after the null test, and they are
        // consulted only for calls that chaos left alone. A rule's effect is either a text, which
        // raises, or a number, which becomes the status while body is skipped.
        if (const FaultRule *rule = model->faults().nextCall(op)) {
            if (const auto *text = std::get_if<std::string>(&rule->effect)) {
                raise(state, std::move(line), *text);
            }
            status = std::get<uint32_t>(rule->effect);
        } else {
            status = body(*model, time, line);
        }
        break;
    }
    line["status"] = status;
    state.trace.write(std::move(line));
    return status;
}

// For calls that need only the watchdog and have no out-arguments: the empty braces leave chaos
// nothing to write to, and the trace line is not passed on.
template <class Action> uint32_t watchdogCall(Op op, int32_t card, Inputs inputs, Action &&action) {
    return cardCall(op, card, inputs, {},
                    [&](CardModel &model, double time, TraceLine &) -> uint32_t {
                        return action(model.watchdog(), time);
                    });
}

} // namespace

extern "C" {

// There is no card to evaluate here, so this does not go through cardCall and no due events are
// traced. It takes the same lock and writes the same kind of line, with "result" in place of
// "status".
int32_t GetNumCards(void) {
    auto &state = library();
    const std::lock_guard lock(state.mutex);
    TraceLine line = {{"t", traceTime(now())}, {"op", "GetNumCards"}};
    auto count = static_cast<int32_t>(state.cards.size());
    if (state.chaos) {
        // Only a fault is acted on. After any other effect the call goes on, and count decides
        // which number to report.
        if (state.chaos->next() == Chaos::Effect::Fault) {
            line["chaos"] = "fault";
            raise(state, std::move(line), state.chaos->faultText());
        }
        // The line is marked only when the number really differs from the true one.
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
    // The designated members tell chaos where the result goes and under which key it is traced;
    // "id" must match the key that the body writes.
    return cardCall(Op::QueryCardID, card, {}, {.cell = id, .cellKey = "id"},
                    [&](CardModel &model, double, TraceLine &line) -> uint32_t {
                        // The null test sits inside the body, so a call with a null pointer is
                        // still traced and still subject to chaos and fault rules.
                        if (!id) {
                            return BadArgument;
                        }
                        // A configured status other than 0 is returned as it is, and the caller's
                        // variable stays untouched.
                        if (model.config().idStatus != 0) {
                            return model.config().idStatus;
                        }
                        *id = model.config().id;
                        line["id"] = *id;
                        return Ok;
                    });
}

uint32_t QueryCardName(int32_t card, int32_t *length, char *name) {
    return cardCall(Op::QueryCardName, card,
                    {{"length", length ? TraceLine(*length) : TraceLine()}},
                    {.length = length, .name = name},
                    [&](CardModel &model, double, TraceLine &line) -> uint32_t {
                        // A negative length must be caught here, since the cast to size_t below
                        // would make it huge and the copy would overrun the buffer.
                        if (!length || !name || *length < 0) {
                            return BadArgument;
                        }
                        if (model.config().nameStatus != 0) {
                            return model.config().nameStatus;
                        }
                        const auto &full = model.config().name;
                        // Scenario names are at most TERVEX_NAME_BUFFER_SIZE bytes long.
                        const auto count = std::min(full.size(), static_cast<std::size_t>(*length));
                        std::memcpy(name, full.data(), count);
                        // The terminator is written only where there is room. A 10-byte name with
                        // length 16 gives 10 bytes, a zero and a length of 10; with length 10 or 4
                        // the buffer is filled without a terminator, so callers must go by the
                        // returned length.
                        if (count < static_cast<std::size_t>(*length)) {
                            name[count] = '\0';
                        }
                        *length = static_cast<int32_t>(count);
                        // Traces the bytes handed out, which may be fewer than the configured name
                        // has.
                        line["name"] = full.substr(0, count);
                        return Ok;
                    });
}

// NOLINTNEXTLINE(readability-non-const-parameter): the signature is tervex.h's
uint32_t WDG_SetResetDuration(int32_t card, double *duration) {
    // The duration is only read through the pointer, never written back. Null is traced as a JSON
    // null and answered with BadArgument.
    return watchdogCall(Op::WDG_SetResetDuration, card,
                        {{"duration", duration ? traceNumber(*duration) : TraceLine()}},
                        [&](Watchdog &watchdog, double) -> uint32_t {
                            return duration ? watchdog.setResetDuration(*duration) : BadArgument;
                        });
}

uint32_t WDG_Start(int32_t card) {
    // The model's start reports nothing, so this answers Ok whatever state the watchdog was in.
    return watchdogCall(Op::WDG_Start, card, {}, [](Watchdog &watchdog, double time) -> uint32_t {
        watchdog.start(time);
        return Ok;
    });
}

uint32_t WDG_Pet(int32_t card) {
    return watchdogCall(Op::WDG_Pet, card, {},
                        [](Watchdog &watchdog, double time) { return watchdog.pet(time); });
}

uint32_t WDG_Stop(int32_t card) {
    return watchdogCall(Op::WDG_Stop, card, {},
                        [](Watchdog &watchdog, double) { return watchdog.stop(); });
}

uint32_t WDG_ReadStatus(int32_t card, uint32_t *status) {
    return cardCall(Op::WDG_ReadStatus, card, {}, {.cell = status},
                    [&](CardModel &model, double time, TraceLine &line) -> uint32_t {
                        // A null pointer is refused before the model is asked for anything.
                        if (!status) {
                            return BadArgument;
                        }
                        *status = model.statusByte(time);
                        line["cell"] = *status;
                        return Ok;
                    });
}

uint32_t WDG_ReadTemp(int32_t card, double *temperature) {
    // One double is described as an array of length 1, so chaos handles it through the same
    // members as the analog values. "temp" is the key the body uses as well.
    return cardCall(Op::WDG_ReadTemp, card, {},
                    {.numbers = temperature, .numberCount = 1, .numbersKey = "temp"},
                    [&](CardModel &model, double time, TraceLine &line) -> uint32_t {
                        if (!temperature) {
                            return BadArgument;
                        }
                        *temperature = model.temperature(time);
                        line["temp"] = traceNumber(*temperature);
                        return Ok;
                    });
}

uint32_t WDG_HandleEvent(int32_t card, uint32_t action) {
    // The action is passed on unchecked; the watchdog model judges it and its answer becomes the
    // status.
    return watchdogCall(Op::WDG_HandleEvent, card, {{"action", action}},
                        [&](Watchdog &watchdog, double) { return watchdog.handleEvent(action); });
}

uint32_t WDG_WaitForEvent(int32_t card) {
    // This runs with the library's mutex held, so the model's waitForEvent must not block: no
    // other call, WDG_AbortEventRequest included, could get in to end the wait.
    return watchdogCall(Op::WDG_WaitForEvent, card, {},
                        [](Watchdog &watchdog, double) { return watchdog.waitForEvent(); });
}

uint32_t WDG_AbortEventRequest(int32_t card) {
    return watchdogCall(Op::WDG_AbortEventRequest, card, {},
                        [](Watchdog &watchdog, double) { return watchdog.abortEventRequest(); });
}

uint32_t DI_ReadAll(int32_t card, uint8_t *levels) {
    return cardCall(Op::DI_ReadAll, card, {}, {.byte = levels},
                    [&](CardModel &model, double, TraceLine &line) -> uint32_t {
                        if (!levels) {
                            return BadArgument;
                        }
                        *levels = model.inputs();
                        line["byte"] = *levels;
                        return Ok;
                    });
}

uint32_t DO_WriteAll(int32_t card, uint32_t value) {
    // The whole 32-bit value is traced and handed to the model; nothing is masked here.
    return cardCall(Op::DO_WriteAll, card, {{"value", value}}, {},
                    [&](CardModel &model, double, TraceLine &) -> uint32_t {
                        model.writeOutputs(value);
                        return Ok;
                    });
}

uint32_t DO_ReadbackAll(int32_t card, uint32_t *cell) {
    return cardCall(Op::DO_ReadbackAll, card, {}, {.cell = cell},
                    [&](CardModel &model, double, TraceLine &line) -> uint32_t {
                        if (!cell) {
                            return BadArgument;
                        }
                        *cell = model.outputs();
                        line["cell"] = *cell;
                        return Ok;
                    });
}

uint32_t DO_SetPWM(int32_t card, uint32_t channel, uint8_t duty, int32_t run) {
    // Channel, duty and run are traced as given, and the range checks are left to the model, whose
    // status is returned.
    return cardCall(Op::DO_SetPWM, card, {{"channel", channel}, {"duty", duty}, {"run", run}}, {},
                    [&](CardModel &model, double, TraceLine &) -> uint32_t {
                        return model.setPwm(channel, duty, run);
                    });
}

uint32_t AI_Enable(int32_t card) {
    // Sets the flag that AI_ReadAll tests. Enabling twice is not an error.
    return cardCall(Op::AI_Enable, card, {}, {},
                    [](CardModel &model, double, TraceLine &) -> uint32_t {
                        model.setAdcEnabled(true);
                        return Ok;
                    });
}

uint32_t AI_Disable(int32_t card) {
    return cardCall(Op::AI_Disable, card, {}, {},
                    [](CardModel &model, double, TraceLine &) -> uint32_t {
                        model.setAdcEnabled(false);
                        return Ok;
                    });
}

uint32_t AI_ReadAll(int32_t card, double values[TERVEX_ANALOG_COUNT]) {
    return cardCall(Op::AI_ReadAll, card, {},
                    {.numbers = values, .numberCount = TERVEX_ANALOG_COUNT},
                    [&](CardModel &model, double time, TraceLine &line) -> uint32_t {
                        // The pointer is tested before the converter, so a null array is
                        // BadArgument even while the converter is off.
                        if (!values) {
                            return BadArgument;
                        }
                        if (!model.adcEnabled()) {
                            return AdcDisabled;
                        }
                        const auto readings = model.analog(time);
                        // The parameter is a plain pointer despite its written size, so nothing
                        // here checks the room: the caller must supply TERVEX_ANALOG_COUNT doubles
                        // and the model must return no more than that.
                        std::copy(readings.begin(), readings.end(), values);
                        // The reference points into the line, so no other key may be added to it
                        // before the loop has finished.
                        auto &written = line["values"] = TraceLine::array();
                        for (const double reading : readings) {
                            written.push_back(traceNumber(reading));
                        }
                        return Ok;
                    });
}

uint32_t Speaker_SetFreq(int32_t card, uint32_t tone) {
    // The trace keeps the tone as the caller gave it, before the model sees it.
    return cardCall(Op::Speaker_SetFreq, card, {{"tone", tone}}, {},
                    [&](CardModel &model, double, TraceLine &) -> uint32_t {
                        model.setTone(tone);
                        return Ok;
                    });
}

uint32_t TERVEX_GenericVendorWrite(int32_t card, uint32_t request, uint32_t value, uint32_t index,
                                   uint32_t length, void *data) {
    return watchdogCall(
        Op::TERVEX_GenericVendorWrite, card,
        {{"request", request}, {"value", value}, {"index", index}, {"length", length}},
        [&](Watchdog &watchdog, double) -> uint32_t {
            // Only the pointer is tested; the bytes behind it are neither read nor traced. A
            // length of 0 allows a null pointer.
            if (length != 0 && !data) {
                return BadArgument;
            }
            // The firmware's only request the model acts on sets the watchdog period.
            if (request == kPeriodRequest && index == kPeriodIndex) {
                return watchdog.setPeriodMs(value);
            }
            // A request the model does not act on still succeeds, and the trace line is its only
            // effect.
            return Ok;
        });
}

} // extern "C"
