// The Linux card as a kind of the card file: a card with a "linux" object naming its devices.
#include "linux_card_kind.h"

#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "card_kind.h"
#include "hwmon_channels.h"
#include "linux_card.h"

namespace tervex_linux {
namespace {

using nlohmann::json;
using Pointer = json::json_pointer;
using tervex::CardDescription;
using tervex::JsonChecks;

// Serves as the kind's name, as the key in the card file and as a step in the error paths.
constexpr char kKey[] = "linux";

constexpr uint64_t kLineMax = 65535; // GPIO line offsets and PWM channels
// Four seconds. PwmChip casts the period to int64_t, which this bound fits easily.
constexpr uint64_t kPeriodMaxNs = 4000000000;

// An empty string is refused too, as it does not start with a slash. Going through json puts the
// path in the message quoted and escaped.
std::string pathAt(const JsonChecks &check, const json &value, const Pointer &at) {
    std::string path = check.stringAt(value, at);
    if (!path.starts_with('/')) {
        check.refuse(at, json(path).dump() + " is not an absolute path");
    }
    return path;
}

// Accepts a name only if channelScale knows it, so a misspelt channel is refused while the card
// file is read, not at the first reading.
std::string channelAt(const JsonChecks &check, const json &value, const Pointer &at) {
    std::string channel = check.stringAt(value, at);
    if (!channelScale(channel)) {
        check.refuse(at, json(channel).dump() +
                             " is not a hwmon channel (temp, humidity, in, curr or fan and its "
                             "number)");
    }
    return channel;
}

// A list of exactly `size` entries, each given by `entryAt` or null.
template <class Entry, std::size_t N, class EntryAt>
void entriesAt(const JsonChecks &check, const json &value, const Pointer &at,
               std::array<std::optional<Entry>, N> &entries, EntryAt &&entryAt) {
    const auto &list = check.listAt(value, at);
    // The loop below indexes the list up to N, so it counts on refuse not returning when the
    // length is wrong.
    if (list.size() != N) {
        check.refuse(at, "expected " + std::to_string(N) + " entries, found " +
                             std::to_string(list.size()));
    }
    for (std::size_t i = 0; i < N; ++i) {
        // Null leaves the entry empty but keeps its place: [0, null, 1, null, null] wires card
        // channel 0 to chip channel 0 and card channel 2 to chip channel 1.
        if (!list[i].is_null()) {
            entries[i] = entryAt(list[i], at / i);
        }
    }
}

// The object of a part made of one chip: only the `known` keys, and "chip" among them.
const json &chipPartAt(const JsonChecks &check, const json &value, const Pointer &at,
                       std::initializer_list<std::string_view> known) {
    const auto &object = check.objectAt(value, at);
    check.checkKeys(object, at, known);
    // The callers read object["chip"] straight away, and operator[] on a const json requires the
    // key to exist. The same holds for the contains tests before the optional keys.
    if (!object.contains("chip")) {
        check.refuse(at / "chip", "missing");
    }
    return object;
}

HwmonConfig hwmonAt(const JsonChecks &check, const json &value, const Pointer &at) {
    const auto &object = chipPartAt(check, value, at, {"chip", "temperature", "fan", "analog"});
    HwmonConfig hwmon;
    // Read as a plain string, not through pathAt: the hwmon chip need not be given as an absolute
    // path.
    hwmon.chip = check.stringAt(object["chip"], at / "chip");
    if (hwmon.chip.empty()) {
        check.refuse(at / "chip", "is empty");
    }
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

GpioConfig gpioAt(const JsonChecks &check, const json &value, const Pointer &at) {
    const auto &object = chipPartAt(check, value, at, {"chip", "inputs", "outputs"});
    GpioConfig gpio;
    gpio.chip = pathAt(check, object["chip"], at / "chip");
    // Shared by both lists, so a line named as an input and again as an output is refused, as is a
    // repeat within one list.
    std::set<uint32_t> used;
    const auto line = [&](const json &entry, const Pointer &place) {
        // The range check comes first, so the cast to 32 bits loses nothing.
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

PwmConfig pwmAt(const JsonChecks &check, const json &value, const Pointer &at) {
    const auto &object = chipPartAt(check, value, at, {"chip", "channels", "period_ns"});
    PwmConfig pwm;
    pwm.chip = pathAt(check, object["chip"], at / "chip");
    if (object.contains("channels")) {
        entriesAt(check, object["channels"], at / "channels", pwm.channels,
                  [&](const json &entry, const Pointer &place) {
                      return static_cast<uint32_t>(check.unsignedAt(entry, place, 0, kLineMax));
                  });
    }
    // Left out, the period keeps the default of PwmConfig. The lower bound of 1 keeps out a zero
    // period. With 1000000 ns, a duty of 128 later becomes 1000000 * 128 / 255 = 501960 ns.
    if (object.contains("period_ns")) {
        pwm.periodNs = check.unsignedAt(object["period_ns"], at / "period_ns", 1, kPeriodMaxNs);
    }
    return pwm;
}

// Only the watchdog is required. A part left out stays an empty optional, and LinuxCard then
// builds no wrapper for it. Unknown keys are refused before the missing watchdog is looked for.
LinuxCardConfig linuxCardAt(const JsonChecks &check, const json &value, const Pointer &at) {
    const auto &object = check.objectAt(value, at);
    check.checkKeys(object, at, {"watchdog", "timeout_resets", "hwmon", "gpio", "pwm", "speaker"});
    if (!object.contains("watchdog")) {
        check.refuse(at / "watchdog", "missing");
    }
    LinuxCardConfig config;
    config.watchdog = pathAt(check, object["watchdog"], at / "watchdog");
    // Has three outcomes: true, false, or empty when the key is absent, which leaves the answer to
    // the watchdog's driver.
    if (object.contains("timeout_resets")) {
        config.timeoutResets = check.booleanAt(object["timeout_resets"], at / "timeout_resets");
    }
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

// The cast must name exactly the type that read stores, or any_cast throws bad_any_cast. Casting
// to a reference avoids a copy here; LinuxCard copies what it keeps.
std::unique_ptr<tervex::Card> make(const std::any &config, int32_t /*index*/) {
    return std::make_unique<LinuxCard>(std::any_cast<const LinuxCardConfig &>(config));
}

// Checks the card's description and pairs the resulting configuration with make, which builds the
// card from it later; no device is opened here.
CardDescription read(const JsonChecks &checks, const json &card, const Pointer &at,
                     int32_t /*index*/) {
    checks.checkKeys(card, at, {kKey}, tervex::kCardKeys);
    // The card must have the "linux" key by now, since operator[] on a const json does not cope
    // with a missing one.
    return {linuxCardAt(checks, card[kKey], at / kKey), &make, {}};
}

} // namespace

// A const at namespace scope is local to its source file unless declared extern before, so the
// include of linux_card_kind.h is what makes this row visible to the library's table.
const tervex::CardKind kLinuxCardKind = {kKey, &read};

} // namespace tervex_linux
