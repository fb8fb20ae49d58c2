/*
 * Puts the card model behind the card interface: an operation goes to the model or its watchdog,
 * and the answer comes back as a status, with out-arguments written only on success. Time enters
 * solely as `now`. Watchdog time-outs take effect in advanceTo, not in the operations, so a caller
 * advances to `now` before an operation to have it meet the state due by then, and again
 * afterwards to collect an LED change the operation caused.
 */
#include "virtual_card.h"

#include "card_facts.h"
#include "channel_protocol.h"

namespace tervex_sim {
namespace {

const char *eventName(WatchdogEvent::Kind kind) {
    switch (kind) {
    case WatchdogEvent::Kind::Growl:
        return tervex::kEventGrowl;
    case WatchdogEvent::Kind::Bark:
        return tervex::kEventBark;
    case WatchdogEvent::Kind::RequestCompleted:
        return tervex::kEventRequestCompleted;
    case WatchdogEvent::Kind::Led:
        return tervex::kEventLed;
    }
    return "";
}

} // namespace

const char *VirtualCard::kind() const {
    return tervex::kKindVirtual;
}

std::vector<tervex::CardEvent> VirtualCard::advanceTo(double now) {
    std::vector<tervex::CardEvent> events;
    for (const auto &event : model_.watchdog().advanceTo(now)) {
        // The event keeps the time at which it fell due, which may lie before `now`. The action is
        // passed on only for a completed request: 0 is a valid action (do not restart), so a plain
        // 0 on a growl or bark would read as one.
        events.push_back({eventName(event.kind), event.time,
                          event.kind == WatchdogEvent::Kind::RequestCompleted
                              ? std::optional(event.action)
                              : std::nullopt,
                          std::string(event.led)});
    }
    return events;
}

uint32_t VirtualCard::queryId(double /*now*/, uint32_t &id) {
    // A configured failure returns before `id` is touched, which keeps the rule that errors leave
    // out-arguments unchanged; queryName does the same.
    if (model_.config().idStatus != 0) {
        return model_.config().idStatus;
    }
    id = model_.config().id;
    return Ok;
}

uint32_t VirtualCard::queryName(double /*now*/, std::string &name) {
    if (model_.config().nameStatus != 0) {
        return model_.config().nameStatus;
    }
    name = model_.config().name;
    return Ok;
}

uint32_t VirtualCard::setResetDuration(double /*now*/, double seconds) {
    return model_.watchdog().setResetDuration(seconds);
}

uint32_t VirtualCard::start(double now) {
    // Starting has no failing case: an armed, growling or barked watchdog simply begins a new
    // count.
    model_.watchdog().start(now);
    return Ok;
}

uint32_t VirtualCard::pet(double now) {
    return model_.watchdog().pet(now);
}

uint32_t VirtualCard::stop(double /*now*/) {
    return model_.watchdog().stop();
}

uint32_t VirtualCard::readStatus(double now, uint32_t &status) {
    // The assignment replaces the whole 32-bit cell, so the bits above the status byte become 0.
    status = model_.statusByte(now);
    return Ok;
}

uint32_t VirtualCard::readTemperature(double now, double &celsius) {
    celsius = model_.temperature(now);
    return Ok;
}

uint32_t VirtualCard::handleEvent(double /*now*/, uint32_t action) {
    return model_.watchdog().handleEvent(action);
}

uint32_t VirtualCard::waitForEvent(double /*now*/) {
    return model_.watchdog().waitForEvent();
}

uint32_t VirtualCard::abortEventRequest(double /*now*/) {
    return model_.watchdog().abortEventRequest();
}

uint32_t VirtualCard::readInputs(double /*now*/, uint8_t &levels) {
    levels = model_.inputs();
    return Ok;
}

uint32_t VirtualCard::writeOutputs(double /*now*/, uint32_t value) {
    model_.writeOutputs(value);
    return Ok;
}

uint32_t VirtualCard::readOutputs(double /*now*/, uint32_t &cell) {
    cell = model_.outputs();
    return Ok;
}

uint32_t VirtualCard::setPwm(double /*now*/, uint32_t channel, uint8_t duty, int32_t run) {
    return model_.setPwm(channel, duty, run);
}

uint32_t VirtualCard::setAnalogEnabled(double /*now*/, bool enabled) {
    model_.setAdcEnabled(enabled);
    return Ok;
}

uint32_t VirtualCard::readAnalog(double now, tervex::AnalogValues &values) {
    // Analog readings need the converter up, while readTemperature answers without it.
    if (!model_.adcEnabled()) {
        return AdcDisabled;
    }
    values = model_.analog(now);
    return Ok;
}

uint32_t VirtualCard::setTone(double /*now*/, uint32_t tone) {
    model_.setTone(tone);
    return Ok;
}

uint32_t VirtualCard::vendorWrite(double /*now*/, uint32_t request, uint32_t value,
                                  uint32_t index) {
    // The firmware's only request the model acts on sets the watchdog period.
    if (request == tervex::kPeriodRequest && index == tervex::kPeriodIndex) {
        // A period of 0 comes back as BadArgument; an accepted one leaves a running count as it
        // is.
        return model_.watchdog().setPeriodMs(value);
    }
    // Any other request succeeds without effect.
    return Ok;
}

uint32_t VirtualCard::timeoutResets(double /*now*/, bool &resets) {
    resets = false;
    return Ok;
}

uint32_t VirtualCard::bootStatus(double /*now*/, uint32_t &flags) {
    flags = 0;
    return Ok;
}

} // namespace tervex_sim
