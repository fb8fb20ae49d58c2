// The "linux" object of a card in the card file. `Check` is the card file's checker: it
// refuses a value (throwing) with its place and reason, and offers objectAt, listAt,
// stringAt, unsignedAt, optionalAt and checkKeys.
#pragma once

#include <array>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "hwmon_channels.h"
#include "linux_card_config.h"

namespace tervex_linux {

namespace card_file {

using nlohmann::json;
using Pointer = json::json_pointer;

inline constexpr uint64_t kLineMax = 65535; // GPIO line offsets and PWM channels
// Four seconds, in nanoseconds.
inline constexpr uint64_t kPeriodMaxNs = 4000000000;

// Relies on refuse() throwing: a refused path would otherwise be returned. Only the leading slash
// is tested, not whether the file exists, and dump() quotes and escapes the text for the message.
template <class Check>
std::string pathAt(const Check &check, const json &value, const Pointer &at) {
    std::string path = check.stringAt(value, at);
    if (!path.starts_with('/')) {
        check.refuse(at, json(path).dump() + " is not an absolute path");
    }
    return path;
}

// channelScale serves here only as the test of the name; its factor is discarded. "temp1" passes,
// while "temp" without a number and "temp1a" are refused.
template <class Check>
std::string channelAt(const Check &check, const json &value, const Pointer &at) {
    std::string channel = check.stringAt(value, at);
    if (!channelScale(channel)) {
        check.refuse(at, json(channel).dump() +
                             " is not a hwmon channel (temp, humidity, in, curr or fan and its "
                             "number)");
    }
    return channel;
}

// A list of exactly `size` entries, each given by `entryAt` or null.
template <class Check, class Entry, std::size_t N, class EntryAt>
void entriesAt(const Check &check, const json &value, const Pointer &at,
               std::array<std::optional<Entry>, N> &entries, EntryAt &&entryAt) {
    const auto &list = check.listAt(value, at);
    // An entry's position in the list gives it its meaning, so a short list is refused rather than
    // padded; a place without a device is written as null.
    if (list.size() != N) {
        check.refuse(at, "expected " + std::to_string(N) + " entries, found " +
                             std::to_string(list.size()));
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (!list[i].is_null()) {
            // `at / i` extends the pointer with the index, so a bad third entry of "analog" is
            // reported at a place ending in /analog/2.
            entries[i] = entryAt(list[i], at / i);
        }
    }
}

// The object of a part made of one chip: only the `known` keys, and "chip" among them.
template <class Check>
const json &chipPartAt(const Check &check, const json &value, const Pointer &at,
                       std::initializer_list<std::string_view> known) {
    // objectAt has to return a reference that outlives this call, as the caller goes on reading
    // through the one returned below.
    const auto &object = check.objectAt(value, at);
    check.checkKeys(object, at, known);
    // The callers read object["chip"] from a const object, which needs the key to exist.
    if (!object.contains("chip")) {
        check.refuse(at / "chip", "missing");
    }
    return object;
}

template <class Check>
HwmonConfig hwmonAt(const Check &check, const json &value, const Pointer &at) {
    const auto &object = chipPartAt(check, value, at, {"chip", "temperature", "fan", "analog"});
    HwmonConfig hwmon;
    hwmon.chip = check.stringAt(object["chip"], at / "chip");
    // The chip may be given by name or by directory, so only emptiness is checked here, not a
    // leading slash.
    if (hwmon.chip.empty()) {
        check.refuse(at / "chip", "is empty");
    }
    // Binds the checker, so that the single channels and the entries of "analog" pass the same
    // test.
    const auto channel = [&](const json &entry, const Pointer &place) {
        return channelAt(check, entry, place);
    };
    if (object.contains("temperature")) {
        hwmon.temperature = channel(object["temperature"], at / "temperature");
    }
    if (object.contains("fan")) {
        hwmon.fan = channel(object["fan"], at / "fan");
    }
    if (object.contains("analog")) {
        entriesAt(check, object["analog"], at / "analog", hwmon.analog, channel);
    }
    return hwmon;
}

template <class Check> GpioConfig gpioAt(const Check &check, const json &value, const Pointer &at) {
    const auto &object = chipPartAt(check, value, at, {"chip", "inputs", "outputs"});
    GpioConfig gpio;
    gpio.chip = pathAt(check, object["chip"], at / "chip");
    std::set<uint32_t> used;
    const auto line = [&](const json &entry, const Pointer &place) {
        // The range check comes before the cast, so that no larger number is cut down to a valid
        // offset.
        const auto offset = static_cast<uint32_t>(check.unsignedAt(entry, place, 0, kLineMax));
        if (!used.insert(offset).second) {
            check.refuse(place, "line " + std::to_string(offset) + " is named twice");
        }
        return offset;
    };
    if (object.contains("inputs")) {
        entriesAt(check, object["inputs"], at / "inputs", gpio.inputs, line);
    }
    if (object.contains("outputs")) {
        entriesAt(check, object["outputs"], at / "outputs", gpio.outputs, line);
    }
    return gpio;
}

template <class Check> PwmConfig pwmAt(const Check &check, const json &value, const Pointer &at) {
    const auto &object = chipPartAt(check, value, at, {"chip", "channels", "period_ns"});
    PwmConfig pwm;
    pwm.chip = pathAt(check, object["chip"], at / "chip");
    if (object.contains("channels")) {
        entriesAt(check, object["channels"], at / "channels", pwm.channels,
                  [&](const json &entry, const Pointer &place) {
                      return static_cast<uint32_t>(check.unsignedAt(entry, place, 0, kLineMax));
                  });
    }
    if (object.contains("period_ns")) {
        // Without the key the default of 1000000 ns, 1 ms, stays; a period of zero is out of
        // range.
        pwm.periodNs = check.unsignedAt(object["period_ns"], at / "period_ns", 1, kPeriodMaxNs);
    }
    return pwm;
}

} // namespace card_file

// Turns the JSON object into a configuration or throws at the first refusal, so a caller gets no
// half-filled one. Unknown keys are checked before the missing watchdog.
template <class Check>
LinuxCardConfig linuxCardAt(const Check &check, const nlohmann::json &value,
                            const nlohmann::json::json_pointer &at) {
    using namespace card_file;
    const auto &object = check.objectAt(value, at);
    check.checkKeys(object, at, {"watchdog", "hwmon", "gpio", "pwm", "speaker"});
    if (!object.contains("watchdog")) {
        check.refuse(at / "watchdog", "missing");
    }
    LinuxCardConfig config;
    config.watchdog = pathAt(check, object["watchdog"], at / "watchdog");
    // A part left out stays nullopt, which differs from an empty object: "hwmon": {} is refused
    // for its missing chip.
    if (object.contains("hwmon")) {
        config.hwmon = hwmonAt(check, object["hwmon"], at / "hwmon");
    }
    if (object.contains("gpio")) {
        config.gpio = gpioAt(check, object["gpio"], at / "gpio");
    }
    if (object.contains("pwm")) {
        config.pwm = pwmAt(check, object["pwm"], at / "pwm");
    }
    if (object.contains("speaker")) {
        config.speaker = pathAt(check, object["speaker"], at / "speaker");
    }
    return config;
}

} // namespace tervex_linux
