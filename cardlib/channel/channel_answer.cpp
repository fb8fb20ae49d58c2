#include "channel_answer.h"

#include <algorithm>
#include <cstddef>
#include <mutex>

#include <unistd.h>

#include "channel_protocol.h"
#include "json_writer.h"
#include "sensed_json.h"
#include "virtual_card.h"

namespace tervex {

namespace {

using tervex_sim::CardModel;
using tervex_sim::CardView;
using tervex_sim::kSensedFields;
using tervex_sim::SensedValues;
using tervex_sim::virtualModelOf;
using tervex_sim::WatchdogState;

// About what a virtual card adds to a state reply, so that writing one seldom grows the text.
constexpr std::size_t kTypicalCardBytes = 640;

std::string errorReply(std::string text) {
    return traceText({{kKeyError, std::move(text)}});
}

const char *watchdogName(WatchdogState state) {
    switch (state) {
    case WatchdogState::Idle:
        return kWatchdogIdle;
    case WatchdogState::Running:
        return kWatchdogRunning;
    case WatchdogState::Growling:
        return kWatchdogGrowling;
    case WatchdogState::Barked:
        return kWatchdogBarked;
    }
    return "";
}

void writeVirtualCard(JsonWriter &out, int32_t index, const CardModel &model,
                      const CardView &view) {
    out.beginObject();
    out.key(kKeyCard).integer(int64_t{index});
    out.key(kKeyKind).text(kKindVirtual);
    out.key(kKeyName).text(model.config().name);
    out.key(kKeyLed).text(view.led);
    out.key(kKeyWatchdog).text(watchdogName(view.watchdog));
    out.key(kKeyTimeLeft).number(traceTime(view.timeLeft));
    out.key(kKeyPeriodMs).integer(uint64_t{view.periodMs});
    out.key(kKeyResetDuration).number(view.resetDuration);
    out.key(kKeyResetHeld).boolean(view.resetHeld);
    out.key(kKeyPendingAction);
    if (view.pendingAction) {
        out.integer(uint64_t{*view.pendingAction});
    } else {
        out.null();
    }
    // The most recent, so that a card that has run for long still fits its share of the reply.
    const auto &completed = view.completedActions;
    out.key(kKeyCompletedActions).beginArray();
    for (auto action = completed.size() - std::min(completed.size(), kChannelCompletedShown);
         action < completed.size(); ++action) {
        out.integer(uint64_t{completed[action]});
    }
    out.endArray();
    out.key(kKeyCompletedCount).integer(uint64_t{completed.size()});
    out.key(kSensedFields[tervex_sim::SensedInputs].key).integer(uint64_t{view.inputs});
    out.key(kKeyOutputs).integer(uint64_t{view.outputs});
    out.key(kKeyPwm).beginArray();
    for (const auto &channel : view.pwm) {
        out.beginObject();
        out.key(kKeyDuty).integer(uint64_t{channel.duty});
        out.key(kKeyRunning).boolean(channel.running);
        out.endObject();
    }
    out.endArray();
    out.key(kKeyTone).integer(uint64_t{view.tone});
    out.key(kKeyAdcEnabled).boolean(view.adcEnabled);
    out.key(kKeyAnalog).beginArray();
    for (const double reading : view.analog) {
        out.number(reading);
    }
    out.endArray();
    out.key(kSensedFields[tervex_sim::SensedTemperature].key).number(view.temperature);
    out.key(kSensedFields[tervex_sim::SensedFan].key).boolean(view.fanGood);
    out.key(kKeyIrq).boolean(view.irqGenerated);
    out.endObject();
}

// Every card of the table by its number; a card of another kind only names its kind, since what
// it senses is the kernel's and not the library's to show or change.
std::string stateReply(Library &state, double now) {
    std::string text;
    text.reserve(kTypicalCardBytes * (state.cards.size() + 1));
    JsonWriter out(text);
    out.beginObject();
    out.key(kKeyReply).text(kReplyState);
    out.key(kKeyTime).number(traceTime(now));
    out.key(kKeyPid).integer(int64_t{getpid()});
    out.key(kKeyShownCard);
    if (state.shownCard >= 0 && static_cast<std::size_t>(state.shownCard) < state.cards.size()) {
        out.integer(int64_t{state.shownCard});
    } else {
        out.null();
    }
    out.key(kKeyCards).beginArray();
    for (std::size_t i = 0; i < state.cards.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        if (const CardModel *model = virtualModelOf(evaluatedCard(state, index, now))) {
            writeVirtualCard(out, index, *model, model->view(now));
        } else {
            out.beginObject();
            out.key(kKeyCard).integer(int64_t{index});
            out.key(kKeyKind).text(state.cards[i].card->kind());
            out.endObject();
        }
    }
    out.endArray();
    out.endObject();
    return text;
}

// The event line of a change: the card and each value it sets, under its key.
TraceLine changeEvent(int32_t card, const SensedValues &change, double now) {
    TraceLine event = {{kKeyTime, traceTime(now)}, {kKeyEvent, kEventChange}, {kKeyCard, card}};
    tervex_sim::writeSensed(change, event);
    return event;
}

} // namespace

std::optional<std::string> answerWhenFree(Library &state, const ChannelMessage &message) {
    const std::unique_lock lock(state.mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        return std::nullopt;
    }
    return answerChannelMessage(state, message, now());
}

std::string answerChannelMessage(Library &state, const ChannelMessage &message, double now) {
    if (message.kind == ChannelMessage::Kind::State) {
        return stateReply(state, now);
    }
    const auto card = std::to_string(message.card);
    if (static_cast<std::size_t>(message.card) >= state.cards.size()) {
        return errorReply("/card: " + card + " is not a card, the program has " +
                          std::to_string(state.cards.size()));
    }
    CardModel *model = virtualModelOf(evaluatedCard(state, message.card, now));
    if (!model) {
        return errorReply("/card: " + card + " is a " +
                          state.cards[static_cast<std::size_t>(message.card)].card->kind() +
                          " card: only virtual cards take changes");
    }
    model->apply(message.change);
    state.trace.write(changeEvent(message.card, message.change, now));
    return traceText({{kKeyReply, kReplyChanged}, {kKeyCard, message.card}});
}

} // namespace tervex
