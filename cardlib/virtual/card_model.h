// One virtual card: its configuration, watchdog, connector and converter state.
#pragma once

#include <array>
#include <cstdint>

#include "virtual_card_config.h"
#include "virtual_card_view.h"
#include "watchdog_model.h"

namespace tervex_sim {

inline constexpr uint32_t kPwmChannels = TERVEX_PWM_CHANNEL_COUNT;

class CardModel {
public:
    CardModel(int32_t index, CardConfig config);

    const CardConfig &config() const { return config_; }
    Watchdog &watchdog() { return watchdog_; }

    // The input byte as DI_ReadAll reports it, loopback applied.
    uint8_t inputs() const;
    void setConnectorInputs(uint8_t levels);
    // Takes what a person changed at the card, as if a card file had fixed it.
    void apply(const SensedValues &change);
    bool fanGood() const;
    uint8_t outputs() const { return outputs_; }
    void writeOutputs(uint32_t value);
    Status setPwm(uint32_t channel, uint8_t duty, int32_t run);
    void setTone(uint32_t tone) { tone_ = tone; }
    void setAdcEnabled(bool enabled) { adcEnabled_ = enabled; }
    bool adcEnabled() const { return adcEnabled_; }

    double temperature(double now) const;
    AnalogValues analog(double now) const;
    uint8_t statusByte(double now) const;

    CardView view(double now) const;

private:
    int32_t index_;
    CardConfig config_;
    Watchdog watchdog_;
    uint8_t outputs_;
    std::array<PwmChannel, kPwmChannels> pwm_{};
    uint32_t tone_ = 0;
    bool adcEnabled_ = false;
};

} // namespace tervex_sim
