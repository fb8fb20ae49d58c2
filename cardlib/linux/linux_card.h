// A card made of kernel devices: the watchdog, and as named a hwmon chip, GPIO lines, a PWM
// chip and the speaker. Building one opens nothing; each device is opened on first use.
#pragma once

#include <memory>
#include <optional>

#include "card.h"
#include "gpio_lines.h"
#include "hwmon_chip.h"
#include "kernel_watchdog.h"
#include "linux_card_config.h"
#include "pwm_chip.h"
#include "speaker_device.h"

namespace tervex_linux {

class LinuxCard final : public tervex::Card {
public:
    explicit LinuxCard(const LinuxCardConfig &config);

    const char *kind() const override;
    // The kernel tells user space nothing that a card would report as an event, nor about a
    // watchdog interrupt: events and event requests are left to the card's defaults (none, and
    // not supported).
    uint32_t queryId(double now, uint32_t &id) override;
    uint32_t queryName(double now, std::string &name) override;
    uint32_t setResetDuration(double now, double seconds) override;
    uint32_t start(double now) override;
    uint32_t pet(double now) override;
    uint32_t stop(double now) override;
    uint32_t readStatus(double now, uint32_t &status) override;
    uint32_t readTemperature(double now, double &celsius) override;
    uint32_t readInputs(double now, uint8_t &levels) override;
    uint32_t writeOutputs(double now, uint32_t value) override;
    uint32_t readOutputs(double now, uint32_t &cell) override;
    uint32_t setPwm(double now, uint32_t channel, uint8_t duty, int32_t run) override;
    uint32_t setAnalogEnabled(double now, bool enabled) override;
    uint32_t readAnalog(double now, tervex::AnalogValues &values) override;
    uint32_t setTone(double now, uint32_t tone) override;
    uint32_t vendorWrite(double now, uint32_t request, uint32_t value, uint32_t index) override;
    // As the card file says, else as the watchdog's driver shows.
    uint32_t timeoutResets(double now, bool &resets) override;
    uint32_t bootStatus(double now, uint32_t &flags) override;
    // The watchdog, each GPIO line and PWM channel the card file wires, and the speaker. The
    // hwmon chip is only read, which harms no other reader.
    std::vector<std::string> lockKeys() const override;
    // Disarms the watchdog if it is armed and silences the speaker if it sounds.
    void release() override;

private:
    // Status byte bits from the hwmon channels and the isolated inputs.
    uint32_t sensorBits(unsigned &bits);
    uint32_t temperatureGood(bool &good);
    uint32_t fanGood(bool &good);
    uint32_t supplyBits(unsigned &bits);

    std::optional<HwmonConfig> hwmonConfig_;
    std::optional<GpioConfig> gpioConfig_;
    std::optional<PwmConfig> pwmConfig_;
    std::optional<std::string> speakerPath_;
    std::string watchdogPath_;
    std::optional<bool> timeoutResets_;
    KernelWatchdog watchdog_;
    std::optional<HwmonChip> hwmon_;
    std::optional<GpioLines> gpio_;
    std::optional<PwmChip> pwm_;
    std::optional<SpeakerDevice> speaker_;
    bool analogEnabled_ = false;
};

} // namespace tervex_linux
