#include "channel_answer.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <vector>

#include <unistd.h>

#include "card_file.h"
#include "channel_protocol.h"
#include "sensed_json.h"
#include "virtual_card.h"

namespace tervex {

// The reply limit tools read by is sized for a table as full as a card file may make it.
static_assert(kChannelMaxCards == kScenarioMaxCards);

namespace {

using tervex_sim::CardModel;
using tervex_sim::CardView;
using tervex_sim::kSensedFields;
using tervex_sim::SensedValues;
using tervex_sim::virtualModelOf;
using tervex_sim::WatchdogState;

TraceLine errorReply(std::string text) {
    return {{kKeyError, std::move(text)}};
}

const char *watchdogName(WatchdogState state) {
    switch (state) {
    case WatchdogState::Idle:
        return "idle";
    case WatchdogState::Running:
        return "running";
    case WatchdogState::Growling:
        return "growling";
    case WatchdogState::Barked:
        return "barked";
    }
    return "";
}

std::vector<uint32_t> lastCompleted(const std::vector<uint32_t> &completed) {
    const auto shown = std::min(completed.size(), kChannelCompletedShown);
    return {completed.end() - static_cast<std::ptrdiff_t>(shown), completed.end()};
}

TraceLine virtualCardState(int32_t index, const CardModel &model, const CardView &view) {
    TraceLine pwm = TraceLine::array();
    for (const auto &channel : view.pwm) {
        pwm.push_back({{"duty", channel.duty}, {"running", channel.running}});
    }
    TraceLine analog = TraceLine::array();
    for (const double reading : view.analog) {
        analog.push_back(traceNumber(reading));
    }
    return {{"card", index},
            {"kind", "virtual"},
            {"name", model.config().name},
            {"led", view.led},
            {"watchdog", watchdogName(view.watchdog)},
            {"time_left", traceTime(view.timeLeft)},
            {"period_ms", view.periodMs},
            {"reset_duration", traceNumber(view.resetDuration)},
            {"reset_held", view.resetHeld},
            {"pending_action", view.pendingAction ? TraceLine(*view.pendingAction) : TraceLine()},
            {"completed_actions", lastCompleted(view.completedActions)},
            {"completed_count", view.completedActions.size()},
            {kSensedFields[tervex_sim::SensedInputs].key, view.inputs},
            {"outputs", view.outputs},
            {"pwm", pwm},
            {"tone", view.tone},
            {"adc_enabled", view.adcEnabled},
            {"analog", analog},
            {kSensedFields[tervex_sim::SensedTemperature].key, traceNumber(view.temperature)},
            {kSensedFields[tervex_sim::SensedFan].key, view.fanGood},
            {"irq", view.irqGenerated}};
}

// Every card of the table by its number; a card of another kind only names its kind, since what
// it senses is the kernel's and not the library's to show or change.
TraceLine stateReply(Library &state, double now) {
    TraceLine cards = TraceLine::array();
    for (std::size_t i = 0; i < state.cards.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        if (const CardModel *model = virtualModelOf(evaluatedCard(state, index, now))) {
            cards.push_back(virtualCardState(index, *model, model->view(now)));
        } else {
            cards.push_back({{"card", index}, {"kind", state.cards[i].card->kind()}});
        }
    }
    return {{kKeyReply, kReplyState},
            {kKeyTime, traceTime(now)},
            {kKeyPid, static_cast<int64_t>(getpid())},
            {kKeyCards, std::move(cards)}};
}

// The event line of a change: the card and each value it sets, under its key.
TraceLine changeEvent(int32_t card, const SensedValues &change, double now) {
    TraceLine event = {{"t", traceTime(now)}, {"event", "change"}, {"card", card}};
    tervex_sim::writeSensed(change, event);
    return event;
}

} // namespace

std::optional<TraceLine> answerWhenFree(Library &state, const ChannelMessage &message) {
    const std::unique_lock lock(state.mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        return std::nullopt;
    }
    return answerChannelMessage(state, message, now());
}

TraceLine answerChannelMessage(Library &state, const ChannelMessage &message, double now) {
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
    return {{kKeyReply, kReplyChanged}, {kKeyCard, message.card}};
}

} // namespace tervex
