/*
 * Reads a check profile, a JSON file of limits and time-outs, into a Profile, or gives one line of
 * text saying where and why it was refused. readProfile() loads the file within a size limit and
 * passes it to parseProfile(), which parses the JSON and has ProfileReader walk it section by
 * section. A section or key left out keeps the value the Profile started with. The first refusal
 * ends the reading, so no partly read profile is returned. timeoutOf() later looks up a check's
 * time-out by the name of its section.
 */
#include "check/Profile.h"

#include <cmath>
#include <string>
#include <utility>

#include <QFile>

#include "io/PwmSpeaker.h"
#include "json_checks.h"
#include "json_text.h"
#include "tervex.h"

namespace {

using tervex::JsonChecks;
using Json = JsonChecks::Json;
using Pointer = JsonChecks::Pointer;

// A profile is a small file; anything larger is not one.
constexpr qint64 kProfileMaxBytes = qint64{1024} * 1024;
// The longest time-out a check may be given: a day.
constexpr double kLongestTimeout = 86400.0;

// Each section's method writes straight into the Profile being built. A value that will not do is
// refused with its place in the document; that leaves profile() as tervex::Refusal, which
// parseProfile() catches.
class ProfileReader : public JsonChecks {
public:
    using JsonChecks::JsonChecks;

    Profile profile() const {
        const Json &top = objectAt(document(), Pointer());
        // A new section has to be named in this list as well as read below.
        checkKeys(top, Pointer(),
                  {"identity", "timing", "event", "status", "temperature", "analog", "outputs",
                   "pwm", "speaker"});
        Profile profile;
        timeoutOnly(top, "identity", profile.identityTimeoutSeconds);
        timing(top, profile.timing);
        timeoutOnly(top, "event", profile.eventTimeoutSeconds);
        status(top, profile);
        temperature(top, profile.temperature);
        analog(top, profile.analog);
        outputs(top, profile.outputs);
        pwm(top, profile.pwm);
        timeoutOnly(top, "speaker", profile.speakerTimeoutSeconds);
        return profile;
    }

private:
    // The section `name` of the top level, checked for its keys; nullptr where it is left out.
    const Json *section(const Json &top, const char *name,
                        std::initializer_list<std::string_view> keys) const {
        // Leaving a section out is no error: the callers take nullptr as "keep what is there". The
        // pointer otherwise returned points into the document and owns nothing.
        if (!top.contains(name)) {
            return nullptr;
        }
        const Pointer at = Pointer() / name;
        const Json &value = objectAt(top[name], at);
        checkKeys(value, at, keys);
        return &value;
    }

    // A finite number from `low` to `high` at key `key` of `object`, if given.
    void number(const Json &object, const Pointer &at, const char *key, double low, double high,
                double &target) const {
        // A missing key leaves the target untouched, so its default stands.
        if (!object.contains(key)) {
            return;
        }
        const Pointer place = at / key;
        const double value = numberAt(object[key], place);
        // Both bounds are allowed values. The finite test is needed because NaN compares false
        // with either bound and would get through.
        if (!std::isfinite(value) || value < low || value > high) {
            refuse(place, written(object[key], place) + " is out of range " + shown(low) + " to " +
                              shown(high));
        }
        target = value;
    }

    // A time-out in seconds: more than 0, at most a day.
    void timeout(const Json &object, const Pointer &at, double &target) const {
        if (!object.contains("timeout")) {
            return;
        }
        const Pointer place = at / "timeout";
        const double value = numberAt(object["timeout"], place);
        // Zero is refused and 86400 accepted, so this differs from number(), whose lower bound is
        // itself allowed.
        if (!std::isfinite(value) || value <= 0.0 || value > kLongestTimeout) {
            refuse(place, written(object["timeout"], place) +
                              " is not a time-out: more than 0 and at most 86400 seconds");
        }
        target = value;
    }

    // For the sections that hold nothing but a time-out; any further key would need a method of
    // its own, as the other sections have.
    void timeoutOnly(const Json &top, const char *name, double &target) const {
        if (const Json *value = section(top, name, {"timeout"})) {
            timeout(*value, Pointer() / name, target);
        }
    }

    // {"low": L, "high": H}, either left out to leave that side unchecked.
    void range(const Json &object, const Pointer &at, const char *key, Range &target) const {
        if (!object.contains(key)) {
            return;
        }
        const Pointer place = at / key;
        const Json &value = objectAt(object[key], place);
        checkKeys(value, place, {"low", "high"});
        // Read into an empty Range, so a range that is given replaces the old one whole: {"low":
        // 5} leaves the high side unchecked even if the target had a high limit before.
        Range read;
        for (const char *side : {"low", "high"}) {
            if (!value.contains(side)) {
                continue;
            }
            const double limit = numberAt(value[side], place / side);
            if (!std::isfinite(limit)) {
                refuse(place / side, "expected a finite number");
            }
            (std::string_view(side) == "low" ? read.low : read.high) = limit;
        }
        // Compared just when both sides are given. Equal sides are accepted, so {"low": 5, "high":
        // 5} asks for exactly 5, while {"low": 10, "high": 5} is refused.
        if (read.low && read.high && *read.low > *read.high) {
            refuse(place, "low " + written(value["low"], place / "low") + " is above high " +
                              written(value["high"], place / "high"));
        }
        target = read;
    }

    // The numbers are read one by one into limits that already hold defaults, so the order matters
    // for the check of the two spacings against each other.
    void timing(const Json &top, TimingLimits &limits) const {
        const Json *value = section(top, "timing",
                                    {"timeout", "pet_spacing_min", "pet_spacing_max",
                                     "timeout_early", "timeout_late", "timeout_late_linux"});
        if (!value) {
            return;
        }
        const Pointer at = Pointer() / "timing";
        timeout(*value, at, limits.timeoutSeconds);
        number(*value, at, "pet_spacing_min", 0.0, kLongestTimeout, limits.petSpacingMin);
        number(*value, at, "pet_spacing_max", 0.001, kLongestTimeout, limits.petSpacingMax);
        // Done after both keys were read, and on the resulting limits rather than the keys: a
        // profile that gives pet_spacing_min alone is held against the maximum already there. The
        // refusal therefore names the section, not a key.
        if (limits.petSpacingMin > limits.petSpacingMax) {
            refuse(at, "pet_spacing_min " + shown(limits.petSpacingMin) +
                           " is above pet_spacing_max " + shown(limits.petSpacingMax));
        }
        // This one is a percentage, from 0 to 100; the two late limits below are in seconds.
        number(*value, at, "timeout_early", 0.0, 100.0, limits.timeoutEarlyPercent);
        number(*value, at, "timeout_late", 0.0, kLongestTimeout, limits.timeoutLateSeconds);
        number(*value, at, "timeout_late_linux", 0.0, kLongestTimeout,
               limits.timeoutLateSecondsLinux);
    }

    void status(const Json &top, Profile &profile) const {
        const Json *value = section(
            top, "status",
            {"timeout", "temperature_good", "fan_good", "no_overvoltage", "no_undervoltage"});
        if (!value) {
            return;
        }
        const Pointer at = Pointer() / "status";
        timeout(*value, at, profile.statusTimeoutSeconds);
        StatusLimits &limits = profile.status;
        // Pairs each key with the field it sets, through a pointer into the profile. A key must
        // also stand in the section's list above, and one left out keeps its field's value.
        for (const auto &[key, target] : {std::pair{"temperature_good", &limits.temperatureGood},
                                          std::pair{"fan_good", &limits.fanGood},
                                          std::pair{"no_overvoltage", &limits.noOvervoltage},
                                          std::pair{"no_undervoltage", &limits.noUndervoltage}}) {
            if (value->contains(key)) {
                *target = booleanAt((*value)[key], at / key);
            }
        }
    }

    void pwm(const Json &top, PwmLimits &limits) const {
        if (const Json *value = section(top, "pwm", {"timeout", "duty"})) {
            const Pointer at = Pointer() / "pwm";
            timeout(*value, at, limits.timeoutSeconds);
            if (value->contains("duty")) {
                // unsignedAt() is given the speaker's own duty limits, so a profile is held to the
                // range that PwmSpeaker declares.
                limits.duty = static_cast<int>(unsignedAt(
                    (*value)["duty"], at / "duty", PwmSpeaker::kMinDuty, PwmSpeaker::kMaxDuty));
            }
        }
    }

    // "card" is a range, so either side may be left out to go unchecked, and giving it replaces
    // both sides.
    void temperature(const Json &top, TemperatureLimits &limits) const {
        if (const Json *value = section(top, "temperature", {"timeout", "card"})) {
            const Pointer at = Pointer() / "temperature";
            timeout(*value, at, limits.timeoutSeconds);
            range(*value, at, "card", limits.card);
        }
    }

    // The two voltages take a tolerance in percent, one number from 0 to 100; the sensors take a
    // range with a low and a high side.
    void analog(const Json &top, AnalogLimits &limits) const {
        const Json *value =
            section(top, "analog",
                    {"timeout", "voltage_12v_tolerance", "voltage_3v3_tolerance",
                     "internal_temperature", "humidity", "external_temperature", "light"});
        if (!value) {
            return;
        }
        const Pointer at = Pointer() / "analog";
        timeout(*value, at, limits.timeoutSeconds);
        number(*value, at, "voltage_12v_tolerance", 0.0, 100.0, limits.voltage12vTolerancePercent);
        number(*value, at, "voltage_3v3_tolerance", 0.0, 100.0, limits.voltage3v3TolerancePercent);
        range(*value, at, "internal_temperature", limits.internalTemperature);
        range(*value, at, "humidity", limits.humidity);
        range(*value, at, "external_temperature", limits.externalTemperature);
        range(*value, at, "light", limits.light);
    }

    // "loopback": {"<output bit>": <input bit>, ...}, each input fed by one output at most.
    void outputs(const Json &top, OutputLimits &limits) const {
        const Json *value = section(top, "outputs", {"timeout", "loopback"});
        if (!value) {
            return;
        }
        const Pointer at = Pointer() / "outputs";
        timeout(*value, at, limits.timeoutSeconds);
        // A section with just a time-out leaves the loop-back map as it was.
        if (!value->contains("loopback")) {
            return;
        }
        const Pointer mapAt = at / "loopback";
        const Json &map = objectAt((*value)["loopback"], mapAt);
        std::map<int, int> loopback;
        // The map turned round, input to output, kept to find an input that is wired twice and to
        // name the output that has it.
        std::map<int, int> outputOfInput;
        for (const auto &item : map.items()) {
            const Pointer place = mapAt / item.key();
            // JSON keys are text, so the output bit has to be read out of the key, while the input
            // bit is an ordinary number.
            const std::optional<int> output = bitNumber(item.key(), TERVEX_OUTPUT_COUNT);
            if (!output) {
                refuse(place, "an output bit is 0 to " + std::to_string(TERVEX_OUTPUT_COUNT - 1));
            }
            const auto input =
                static_cast<int>(unsignedAt(item.value(), place, 0, TERVEX_INPUT_COUNT - 1));
            // For {"0": 3, "1": 3} the first entry records input 3 as fed by output 0; the second
            // finds it there and is refused at key "1". Two outputs on one input could ask for
            // different levels in the same pattern.
            if (const auto fed = outputOfInput.find(input); fed != outputOfInput.end()) {
                refuse(place, "input bit " + std::to_string(input) +
                                  " is already wired to output bit " + std::to_string(fed->second));
            }
            outputOfInput[input] = *output;
            loopback[*output] = input;
        }
        // Replaces the map as a whole, so an empty "loopback" object turns the loop-back readings
        // off.
        limits.loopback = loopback;
    }

    // A key that is a bit number below `count`, written plainly ("3", not "03" or "+3").
    static std::optional<int> bitNumber(const std::string &key, int count) {
        // Takes a single digit, so with a count of 5 the keys "0" to "4" are accepted and "5" is
        // not. It holds for counts up to 10; a higher bit would need two digits.
        if (key.size() != 1 || key[0] < '0' || key[0] >= '0' + count) {
            return std::nullopt;
        }
        return key[0] - '0';
    }

    // Writes a limit as JSON would, so messages show numbers in the form the profile uses: 0.001
    // or 100.0.
    static std::string shown(double value) { return Json(value).dump(); }
};

// Joins the parts as "<source>: <place>: <reason>", for example "bench.json: /timing/timeout:
// ...". File errors use it too, with words such as "cannot open" in the place.
QString refusal(const QString &source, const std::string &place, const std::string &reason) {
    return source + QStringLiteral(": ") + QString::fromStdString(place) + QStringLiteral(": ") +
           QString::fromStdString(reason);
}

} // namespace

// The names are those of the profile's sections. at() throws std::out_of_range for any other name,
// so a new check needs its entry here before its time-out is asked for.
double Profile::timeoutOf(const QString &check) const {
    const std::map<QString, double> timeouts = {
        {QStringLiteral("identity"), identityTimeoutSeconds},
        {QStringLiteral("timing"), timing.timeoutSeconds},
        {QStringLiteral("event"), eventTimeoutSeconds},
        {QStringLiteral("status"), statusTimeoutSeconds},
        {QStringLiteral("temperature"), temperature.timeoutSeconds},
        {QStringLiteral("analog"), analog.timeoutSeconds},
        {QStringLiteral("outputs"), outputs.timeoutSeconds},
        {QStringLiteral("pwm"), pwm.timeoutSeconds},
        {QStringLiteral("speaker"), speakerTimeoutSeconds},
    };
    return timeouts.at(check);
}

// Text that is not valid JSON and a document with unfit contents are refused in the same form, so
// the caller has one kind of failure to handle. The source is used in the messages alone; nothing
// is opened here.
std::variant<Profile, QString> parseProfile(std::string_view text, const QString &source) {
    tervex::JsonError syntax;
    const auto document = tervex::readJsonText(text, syntax);
    if (!document) {
        return refusal(source, syntax.place, syntax.reason);
    }
    try {
        return ProfileReader(*document).profile();
    } catch (const tervex::Refusal &refused) {
        return refusal(source, refused.place, refused.reason);
    }
}

std::variant<Profile, QString> readProfile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return refusal(path, "cannot open", file.errorString().toStdString());
    }
    // Asks for one byte more than is allowed, which tells a file of exactly 1048576 bytes from a
    // larger one without reading the rest of it.
    const QByteArray text = file.read(kProfileMaxBytes + 1);
    // A failed read can return fewer bytes or none, which would otherwise be taken for a short or
    // empty profile.
    if (file.error() != QFileDevice::NoError) {
        return refusal(path, "cannot read", file.errorString().toStdString());
    }
    if (text.size() > kProfileMaxBytes) {
        return refusal(path, "/",
                       "is more than " + std::to_string(kProfileMaxBytes) + " bytes long");
    }
    // The view borrows the bytes of text, which live until parseProfile() has returned.
    return parseProfile(std::string_view(text.constData(), static_cast<size_t>(text.size())), path);
}
