/*
 * Models one simulated card, whose outputs, PWM channels and connector inputs start from a
 * configuration. Writes only change stored state; the input levels and status byte are worked out
 * afresh on each read, and sensor values come from the configuration, the card index and the time
 * passed in. The watchdog is read here but not advanced, so callers must bring it to the wanted
 * time first.
 */
#include "sim_card.h"

#include <utility>

#include "sim_analog.h"

namespace tervex_sim {
namespace {

constexpr uint8_t kOutputMask = 0x1F;
constexpr uint8_t kInputMask = 0x3F;
constexpr uint8_t kTtlIn0 = 1u << 4;
constexpr uint8_t kTtlIn1 = 1u << 5;
constexpr uint8_t kTtlOut0 = 1u << 0;
constexpr uint8_t kTtlOut1 = 1u << 4;

constexpr double kHotCelsius = 70.0;
constexpr double kOvervoltageMv = 13200.0;
constexpr double kUndervoltageMv = 10800.0;
constexpr std::size_t kSupply12V = 2;

uint8_t bit(bool on, unsigned position) { return static_cast<uint8_t>(on ? 1u << position : 0u); }

} // namespace

// The parameter is moved from, so the later initialisers read config_ instead, which must
// therefore be declared ahead of those members in the class.
CardModel::CardModel(int32_t index, CardConfig config)
    : index_(index), config_(std::move(config)), faults_(config_.faults),
      connectorInputs_(config_.inputs), outputs_(config_.outputs & kOutputMask) {}

uint8_t CardModel::inputs() const {
    uint8_t levels = connectorInputs_ & kInputMask;
    if (config_.loopback) {
        // Both TTL inputs are cleared before the outputs are fed back, so a connector level cannot
        // show through: outputs 0x11 give input bits 0x30.
        levels &= static_cast<uint8_t>(~(kTtlIn0 | kTtlIn1));
        levels = static_cast<uint8_t>(levels | bit(outputs_ & kTtlOut0, 4) |
                                      bit(outputs_ & kTtlOut1, 5));
    }
    return levels;
}

void CardModel::writeOutputs(uint32_t value) { outputs_ = static_cast<uint8_t>(value & kOutputMask); }

Status CardModel::setPwm(uint32_t channel, uint8_t duty, int32_t run) {
    if (channel >= kPwmChannels) {
        return BadArgument;
    }
    pwm_[channel] = {duty, run != 0};
    return Ok;
}

double CardModel::temperature(double now) const { return cardTemperature(config_, index_, now); }

AnalogValues CardModel::analog(double now) const { return analogReadings(config_, index_, now); }

uint8_t CardModel::statusByte(double now) const {
    const uint8_t levels = inputs();
    const double supply = analog(now)[kSupply12V];
    // Isolated in 1 lands on bit 2 and in 0 on bit 3, the reverse of their order in inputs(). Both
    // supply limits are inclusive, while the temperature must stay strictly below its limit. With
    // the watchdog stopped, no IRQ, low inputs, 38 degrees and 12000 mV the result is 0x72.
    return static_cast<uint8_t>(
        bit(watchdog_.running(), 0) | bit(temperature(now) < kHotCelsius, 1) |
           bit(levels & 0x02, 2) | bit(levels & 0x01, 3) | bit(true, 4) |
           bit(supply <= kOvervoltageMv, 5) | bit(supply >= kUndervoltageMv, 6) |
           bit(watchdog_.irqGenerated(), 7));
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
    return view;
}

} // namespace tervex_sim
