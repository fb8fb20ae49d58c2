/*
 * Keeps the state of one simulated card and answers reads from it. What the card senses sits in
 * config_.sensed, which setConnectorInputs and apply overwrite, so a change shows in the next
 * inputs, fanGood, statusByte or view. Time-dependent results take the caller's `now`. Nothing
 * here advances the watchdog, so the caller does that before asking for a status byte or a view.
 */
#include "card_model.h"

#include <algorithm>
#include <utility>

#include "analog_model.h"
#include "card_facts.h"

namespace tervex_sim {
namespace {

using namespace tervex;

// Loopback wires TTL out 0 (output bit 0) to TTL in 0 (input bit 4), TTL out 1 (bit 4) to bit 5.
constexpr unsigned kTtlInputs = 0x30;
constexpr unsigned kTtlOut0 = 1u << 0;
constexpr unsigned kTtlOut1 = 1u << 4;

unsigned bit(bool on, unsigned position) {
    return on ? 1u << position : 0u;
}

} // namespace

// outputs_ reads config_, not the moved-from parameter. This works because config_ is declared
// before outputs_ in the class, and members are initialised in declaration order.
CardModel::CardModel(int32_t index, CardConfig config)
    : index_(index), config_(std::move(config)), outputs_(config_.outputs) {}

uint8_t CardModel::inputs() const {
    unsigned levels = static_cast<unsigned>(config_.sensed[SensedInputs].value_or(0)) & kInputMask;
    if (config_.loopback) {
        // Loopback replaces bits 4 and 5 rather than adding to them: levels 0x2F with outputs 0x01
        // give 0x0F | 0x10 = 0x1F, so an input 5 raised at the connector reads low while output
        // bit 4 is off.
        levels = (levels & ~kTtlInputs) | bit(outputs_ & kTtlOut0, 4) | bit(outputs_ & kTtlOut1, 5);
    }
    return static_cast<uint8_t>(levels);
}

void CardModel::writeOutputs(uint32_t value) {
    outputs_ = static_cast<uint8_t>(value & kOutputMask);
}

void CardModel::setConnectorInputs(uint8_t levels) {
    config_.sensed[SensedInputs] = levels;
}

void CardModel::apply(const SensedValues &change) {
    for (std::size_t i = 0; i < change.size(); ++i) {
        // An empty entry means unchanged, so a change can replace a fixed value but cannot set a
        // field back to drifting.
        if (change[i]) {
            config_.sensed[i] = change[i];
        }
    }
}

bool CardModel::fanGood() const {
    return config_.sensed[SensedFan].value_or(1) != 0;
}

Status CardModel::setPwm(uint32_t channel, uint8_t duty, int32_t run) {
    // Checked before pwm_ is indexed; a refused call leaves the duty and run state as they were.
    if (channel >= kPwmChannels) {
        return BadArgument;
    }
    pwm_[channel] = {duty, run != 0};
    return Ok;
}

double CardModel::temperature(double now) const {
    return cardTemperature(config_, index_, now);
}

AnalogValues CardModel::analog(double now) const {
    return analogReadings(config_, index_, now);
}

// Bits: 0 running, 1 temperature good, 2 isolated in 1, 3 isolated in 0, 4 fan good, 5 no
// overvoltage, 6 no undervoltage, 7 IRQ generated.
uint8_t CardModel::statusByte(double now) const {
    const uint8_t levels = inputs();
    // Taken from the model whether or not the converter is enabled, so the supply bits do not
    // depend on adcEnabled_.
    const double supply = analog(now)[kSupply12V];
    return static_cast<uint8_t>(statusBit(watchdog_.running(), RunningBit) |
                                statusBit(temperatureGood(temperature(now)), TemperatureGoodBit) |
                                isolatedInputBits(levels) | statusBit(fanGood(), FanGoodBit) |
                                statusBit(!overvoltage(supply), NoOvervoltageBit) |
                                statusBit(!undervoltage(supply), NoUndervoltageBit) |
                                statusBit(watchdog_.irqGenerated(), IrqGeneratedBit));
}

CardView CardModel::view(double now) const {
    CardView view;
    view.watchdog = watchdog_.state();
    view.periodMs = watchdog_.periodMs();
    view.resetDuration = watchdog_.resetDuration();
    view.led = std::string(watchdog_.led(now));
    view.irqGenerated = watchdog_.irqGenerated();
    view.pendingAction = watchdog_.pendingAction();
    view.completedActions = watchdog_.completedActions();
    view.inputs = inputs();
    view.outputs = outputs_;
    for (uint32_t channel = 0; channel < kPwmChannels; ++channel) {
        view.pwm[channel] = pwm_[channel];
    }
    view.tone = tone_;
    view.adcEnabled = adcEnabled_;
    view.timeLeft = watchdog_.timeLeft(now);
    view.resetHeld = watchdog_.resetHeld(now);
    view.temperature = temperature(now);
    const auto readings = analog(now);
    std::copy(readings.begin(), readings.end(), view.analog);
    view.fanGood = fanGood();
    return view;
}

} // namespace tervex_sim
