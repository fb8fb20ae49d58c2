/*
 * Turns card requests into calls on wrappers for kernel devices. The watchdog wrapper is built for
 * each card, the others only for parts the configuration names; reading from, writing to or
 * sounding a part that is not there answers NotSupported. readStatus is the exception: it gathers
 * one status word from the watchdog, the GPIO inputs and the hwmon channels, and gives an unwired
 * part a fixed answer instead of an error. Failures travel up as status codes, so a step that does
 * not return Ok ends the request. lockKeys names the devices in a form that two card files can be
 * compared by.
 */
#include "linux_card.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "card_facts.h"
#include "card_status.h"
#include "channel_protocol.h"

namespace tervex_linux {
namespace {

// One device as every card file that names it names it: a character device by its number
// (two nodes of one device are one device), anything else by its path with every link and
// "." or ".." resolved; a path that does not resolve as it is given.
std::string deviceKey(const std::string &path) {
    // stat follows links, so a symlink to a device node is keyed by the device it leads to.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode)) {
        // Major 254 and minor 0 give "char 254:0", which cannot equal an absolute path because of
        // its prefix.
        return "char " + std::to_string(major(info.st_rdev)) + ":" +
               std::to_string(minor(info.st_rdev));
    }
    // With a null buffer realpath allocates the result itself, so it must go back through free,
    // not delete.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

} // namespace

const char *LinuxCard::kind() const {
    return tervex::kKindLinux;
}

// Each wrapper is present exactly when its configuration is. The methods below rely on this: they
// test hwmonConfig_ and then dereference hwmon_ without a test of its own.
LinuxCard::LinuxCard(const LinuxCardConfig &config)
    : hwmonConfig_(config.hwmon), gpioConfig_(config.gpio), pwmConfig_(config.pwm),
      speakerPath_(config.speaker), watchdogPath_(config.watchdog),
      timeoutResets_(config.timeoutResets), watchdog_(config.watchdog) {
    if (config.hwmon) {
        // The wrapper gets only the chip; which channel to read is passed from hwmonConfig_ with
        // each call.
        hwmon_.emplace(config.hwmon->chip);
    }
    if (config.gpio) {
        gpio_.emplace(*config.gpio);
    }
    if (config.pwm) {
        pwm_.emplace(*config.pwm);
    }
    if (config.speaker) {
        speaker_.emplace(*config.speaker);
    }
}

uint32_t LinuxCard::queryId(double /*now*/, uint32_t &id) {
    return watchdog_.firmwareVersion(id);
}

uint32_t LinuxCard::queryName(double /*now*/, std::string &name) {
    return watchdog_.identity(name);
}

// isfinite is needed for infinity, which would pass the comparison; zero is accepted.
uint32_t LinuxCard::setResetDuration(double /*now*/, double seconds) {
    // The reset pulse is the hardware's own; only the argument is checked.
    return std::isfinite(seconds) && seconds >= 0.0 ? tervex::Ok : tervex::BadArgument;
}

uint32_t LinuxCard::start(double now) {
    return watchdog_.start(now);
}

uint32_t LinuxCard::pet(double now) {
    return watchdog_.pet(now);
}

uint32_t LinuxCard::stop(double /*now*/) {
    return watchdog_.stop();
}

// The bits are gathered in a local and stored at the end, so a failure halfway leaves the caller's
// status untouched.
uint32_t LinuxCard::readStatus(double now, uint32_t &status) {
    bool running = false;
    if (const uint32_t result = watchdog_.running(now, running); result != tervex::Ok) {
        return result;
    }
    unsigned bits = tervex::statusBit(running, tervex::RunningBit);
    if (const uint32_t result = sensorBits(bits); result != tervex::Ok) {
        return result;
    }
    status = bits;
    return tervex::Ok;
}

// Adds to the bits already there and never clears one. On failure some bits may have been added,
// so the caller must drop them.
uint32_t LinuxCard::sensorBits(unsigned &bits) {
    if (gpio_) {
        uint8_t levels = 0;
        if (const uint32_t status = gpio_->readInputs(levels); status != tervex::Ok) {
            return status;
        }
        bits |= tervex::isolatedInputBits(levels);
    }
    // One variable serves both checks: temperatureGood and fanGood each set it to false before
    // anything else.
    bool good = false;
    if (const uint32_t status = temperatureGood(good); status != tervex::Ok) {
        return status;
    }
    bits |= tervex::statusBit(good, tervex::TemperatureGoodBit);
    if (const uint32_t status = fanGood(good); status != tervex::Ok) {
        return status;
    }
    bits |= tervex::statusBit(good, tervex::FanGoodBit);
    return supplyBits(bits);
}

// Prefers the chip's own alarms to a measured value. Without a temperature channel the answer is
// Ok with good false, so the status bit stays clear.
uint32_t LinuxCard::temperatureGood(bool &good) {
    good = false;
    if (!hwmonConfig_ || !hwmonConfig_->temperature) {
        return tervex::Ok;
    }
    const auto &channel = *hwmonConfig_->temperature;
    // The first alarm that has a value decides: "max" is asked only when "crit" yields none.
    for (const char *kind : {"crit", "max"}) {
        std::optional<bool> raised;
        if (const uint32_t status = hwmon_->alarm(channel, kind, raised); status != tervex::Ok) {
            return status;
        }
        if (raised) {
            good = !*raised;
            return tervex::Ok;
        }
    }
    // Neither alarm has a value, so the measured temperature is held against the library's limit;
    // a failed read counts as not good.
    double celsius = 0.0;
    const uint32_t status = hwmon_->read(channel, celsius);
    good = status == tervex::Ok && tervex::temperatureGood(celsius);
    return status;
}

// Works like temperatureGood, with a single alarm to ask before falling back to the speed.
uint32_t LinuxCard::fanGood(bool &good) {
    good = false;
    if (!hwmonConfig_ || !hwmonConfig_->fan) {
        return tervex::Ok;
    }
    const auto &channel = *hwmonConfig_->fan;
    std::optional<bool> raised;
    if (const uint32_t status = hwmon_->alarm(channel, "", raised); status != tervex::Ok) {
        return status;
    }
    if (raised) {
        good = !*raised;
        return tervex::Ok;
    }
    // Without an alarm, turning at all is enough: 1 rpm is good, 0 rpm is not.
    double rpm = 0.0;
    const uint32_t status = hwmon_->read(channel, rpm);
    good = status == tervex::Ok && rpm > 0.0;
    return status;
}

uint32_t LinuxCard::supplyBits(unsigned &bits) {
    // The voltage bits are active-low alarms: a supply nobody measures raises neither.
    if (!hwmonConfig_ || !hwmonConfig_->analog[tervex::kSupply12V]) {
        bits |= tervex::statusBit(true, tervex::NoOvervoltageBit) |
                tervex::statusBit(true, tervex::NoUndervoltageBit);
        return tervex::Ok;
    }
    const auto &channel = *hwmonConfig_->analog[tervex::kSupply12V];
    // An empty optional means that the chip has no such alarm, which differs from an alarm that is
    // not raised.
    std::optional<bool> over;
    std::optional<bool> under;
    if (const uint32_t status = hwmon_->alarm(channel, "max", over); status != tervex::Ok) {
        return status;
    }
    if (const uint32_t status = hwmon_->alarm(channel, "min", under); status != tervex::Ok) {
        return status;
    }
    // One reading fills whichever answer is missing. If "max" said false and "min" gave nothing,
    // over stays false and under is judged from the millivolts.
    if (!over || !under) {
        double millivolts = 0.0;
        if (const uint32_t status = hwmon_->read(channel, millivolts); status != tervex::Ok) {
            return status;
        }
        over = over.value_or(tervex::overvoltage(millivolts));
        under = under.value_or(tervex::undervoltage(millivolts));
    }
    // Inverted because a set bit means no alarm.
    bits |= tervex::statusBit(!*over, tervex::NoOvervoltageBit) |
            tervex::statusBit(!*under, tervex::NoUndervoltageBit);
    return tervex::Ok;
}

uint32_t LinuxCard::readTemperature(double /*now*/, double &celsius) {
    if (!hwmonConfig_ || !hwmonConfig_->temperature) {
        return tervex::NotSupported;
    }
    return hwmon_->read(*hwmonConfig_->temperature, celsius);
}

uint32_t LinuxCard::readInputs(double /*now*/, uint8_t &levels) {
    return gpio_ ? gpio_->readInputs(levels) : tervex::NotSupported;
}

uint32_t LinuxCard::writeOutputs(double /*now*/, uint32_t value) {
    return gpio_ ? gpio_->writeOutputs(value) : tervex::NotSupported;
}

// The eight levels are widened to the cell, whose upper 24 bits become zero; on failure the cell
// keeps its value.
uint32_t LinuxCard::readOutputs(double /*now*/, uint32_t &cell) {
    if (!gpio_) {
        return tervex::NotSupported;
    }
    uint8_t levels = 0;
    const uint32_t status = gpio_->readOutputs(levels);
    if (status == tervex::Ok) {
        cell = levels;
    }
    return status;
}

// PwmChip::set checks the channel's range and also answers NotSupported for a channel left unwired
// on a chip that is there.
uint32_t LinuxCard::setPwm(double /*now*/, uint32_t channel, uint8_t duty, int32_t run) {
    return pwm_ ? pwm_->set(channel, duty, run) : tervex::NotSupported;
}

// Touches no device: the flag merely gates readAnalog, and it starts out false.
uint32_t LinuxCard::setAnalogEnabled(double /*now*/, bool enabled) {
    analogEnabled_ = enabled;
    return tervex::Ok;
}

uint32_t LinuxCard::readAnalog(double /*now*/, tervex::AnalogValues &values) {
    // Tested before the flag, so a card without a hwmon chip answers NotSupported whether or not
    // analog reading is enabled.
    if (!hwmonConfig_) {
        return tervex::NotSupported;
    }
    if (!analogEnabled_) {
        return tervex::AdcDisabled;
    }
    tervex::AnalogValues readings{};
    for (std::size_t i = 0; i < readings.size(); ++i) {
        // NaN marks an input without a channel, so it cannot be mistaken for a reading of zero.
        // With only entry 0 wired, the others all come back as NaN.
        readings[i] = std::numeric_limits<double>::quiet_NaN();
        if (const auto &channel = hwmonConfig_->analog[i]) {
            if (const uint32_t status = hwmon_->read(*channel, readings[i]); status != tervex::Ok) {
                return status;
            }
        }
    }
    // Reached only when each wired channel was read, so the caller never gets a partly filled set.
    values = readings;
    return tervex::Ok;
}

// The wrapper brings the tone into the playable range: 0 silences, 5 plays as 21 Hz.
uint32_t LinuxCard::setTone(double /*now*/, uint32_t tone) {
    return speaker_ ? speaker_->setTone(tone) : tervex::NotSupported;
}

uint32_t LinuxCard::vendorWrite(double /*now*/, uint32_t request, uint32_t value, uint32_t index) {
    // The firmware's only request with a kernel counterpart sets the watchdog period.
    if (request == tervex::kPeriodRequest && index == tervex::kPeriodIndex) {
        return watchdog_.setPeriodMs(value);
    }
    // Other requests are accepted without effect.
    return tervex::Ok;
}

// The setting is passed as an optional, so a stated false stays distinct from nothing stated.
uint32_t LinuxCard::timeoutResets(double /*now*/, bool &resets) {
    return watchdog_.timeoutResets(timeoutResets_, resets);
}

uint32_t LinuxCard::bootStatus(double /*now*/, uint32_t &flags) {
    return watchdog_.bootStatus(flags);
}

std::vector<std::string> LinuxCard::lockKeys() const {
    std::string watchdog = watchdog_.deviceNumber();
    // Falls back to the configured path when the watchdog gives no device number.
    std::vector<std::string> keys = {watchdog.empty() ? deviceKey(watchdogPath_) : watchdog};
    const auto wired = [&keys](const std::string &device, const char *part, const auto &list) {
        for (const auto &entry : list) {
            if (entry) {
                keys.push_back(device + " " + part + " " + std::to_string(*entry));
            }
        }
    };
    // Inputs and outputs share the word "line", so a line read by one card and driven by another
    // gives both the same key.
    if (gpioConfig_) {
        const std::string chip = deviceKey(gpioConfig_->chip);
        wired(chip, "line", gpioConfig_->inputs);
        wired(chip, "line", gpioConfig_->outputs);
    }
    // The chip is a sysfs directory, so deviceKey takes its path branch and two links to one chip
    // give one key.
    if (pwmConfig_) {
        wired(deviceKey(pwmConfig_->chip), "channel", pwmConfig_->channels);
    }
    if (speakerPath_) {
        keys.push_back(deviceKey(*speakerPath_));
    }
    return keys;
}

// The wrappers stay in place: a later setTone opens the speaker node again.
void LinuxCard::release() {
    watchdog_.release();
    if (speaker_) {
        speaker_->release();
    }
}

} // namespace tervex_linux
