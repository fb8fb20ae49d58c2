// wdg-check's profile: every limit settable, the rest left at defaults a sound card passes, and
// a bad profile refused naming its place and what was expected, as a card file is.
#include <ostream>
#include <string>
#include <variant>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include "check/CheckNames.h"
#include "check/Profile.h"

namespace {

using testing::HasSubstr;

// Unwraps a profile that the test expects to be taken. A refusal is recorded with ADD_FAILURE,
// which does not stop the test, and a default Profile is returned, so the caller's later
// expectations still run, then against defaults. When one of these tests fails in many places, the
// "refused: " line is the one to read first.
Profile accepted(const std::string &text) {
    auto read = parseProfile(text, QStringLiteral("p.json"));
    if (const QString *refusal = std::get_if<QString>(&read)) {
        ADD_FAILURE() << "refused: " << refusal->toStdString();
        return {};
    }
    return std::get<Profile>(read);
}

// One refused text and the whole refusal it must give. The refusal is compared for equality, so a
// change of wording in the parser has to be made here too. Both pointers refer to string literals,
// which outlive the tests.
struct BadProfile {
    const char *text;
    const char *refusal;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadProfile. It makes a failing case show its JSON text; without it the parameter would be
// printed as raw bytes.
void PrintTo(const BadProfile &profile, std::ostream *out) {
    *out << profile.text;
}

class BadProfileTest : public testing::TestWithParam<BadProfile> {};

TEST_P(BadProfileTest, IsRefusedNamingThePlaceAndTheReason) {
    const auto read = parseProfile(GetParam().text, QStringLiteral("p.json"));
    // This has to be an ASSERT: if the text were accepted, std::get<QString> on the next line
    // would throw instead of reporting which text got through.
    ASSERT_TRUE(std::holds_alternative<QString>(read)) << GetParam().text;
    EXPECT_EQ(std::get<QString>(read).toStdString(), GetParam().refusal);
}

// A refusal is the file name, the path of keys to the fault, and the reason. A number out of range
// is quoted as the file spells it (-1.50, 1e9). A rule between two keys is reported at the object
// that holds them, and a key left out counts with its default: pet_spacing_min 2 alone is refused
// because pet_spacing_max is still 1.5. The keys of loopback are matched by spelling, so "01" is
// refused although 1 is an output bit, and no two outputs may share an input.
const BadProfile kBadProfiles[] = {
    {"[]", "p.json: /: expected an object, found a list"},
    {R"({"timming": {}})", "p.json: /timming: unknown key"},
    {R"({"timing": {"pet_spacing": 1}})", "p.json: /timing/pet_spacing: unknown key"},
    {R"({"timing": 5})", "p.json: /timing: expected an object, found 5"},
    {R"({"timing": {"timeout": "30"}})",
     "p.json: /timing/timeout: expected a number, found a string"},
    {R"({"identity": {"timeout": 0}})",
     "p.json: /identity/timeout: 0 is not a time-out: more than 0 and at most 86400 seconds"},
    {R"({"speaker": {"timeout": -1.50}})",
     "p.json: /speaker/timeout: -1.50 is not a time-out: more than 0 and at most 86400 seconds"},
    {R"({"pwm": {"timeout": 1e9}})",
     "p.json: /pwm/timeout: 1e9 is not a time-out: more than 0 and at most 86400 seconds"},
    {R"({"timing": {"timeout_early": 101}})",
     "p.json: /timing/timeout_early: 101 is out of range 0.0 to 100.0"},
    {R"({"timing": {"timeout_late_linux": -2}})",
     "p.json: /timing/timeout_late_linux: -2 is out of range 0.0 to 86400.0"},
    {R"({"timing": {"pet_spacing_max": 0}})",
     "p.json: /timing/pet_spacing_max: 0 is out of range 0.001 to 86400.0"},
    {R"({"timing": {"pet_spacing_min": -0.5}})",
     "p.json: /timing/pet_spacing_min: -0.5 is out of range 0.0 to 86400.0"},
    {R"({"timing": {"pet_spacing_min": 1.2, "pet_spacing_max": 1.1}})",
     "p.json: /timing: pet_spacing_min 1.2 is above pet_spacing_max 1.1"},
    {R"({"timing": {"pet_spacing_min": 2}})",
     "p.json: /timing: pet_spacing_min 2.0 is above pet_spacing_max 1.5"},
    {R"({"analog": {"voltage_12v_tolerance": 150}})",
     "p.json: /analog/voltage_12v_tolerance: 150 is out of range 0.0 to 100.0"},
    {R"({"analog": {"humidity": {"low": 80, "high": 20}}})",
     "p.json: /analog/humidity: low 80 is above high 20"},
    {R"({"analog": {"light": [0, 5000]}})",
     "p.json: /analog/light: expected an object, found a list"},
    {R"({"temperature": {"card": {"low": 0, "mid": 30}}})",
     "p.json: /temperature/card/mid: unknown key"},
    {R"({"temperature": {"card": {"high": null}}})",
     "p.json: /temperature/card/high: expected a number, found null"},
    {R"({"outputs": {"loopback": {"5": 1}}})",
     "p.json: /outputs/loopback/5: an output bit is 0 to 4"},
    {R"({"outputs": {"loopback": {"01": 1}}})",
     "p.json: /outputs/loopback/01: an output bit is 0 to 4"},
    {R"({"outputs": {"loopback": {"0": 6}}})",
     "p.json: /outputs/loopback/0: 6 is out of range 0 to 5"},
    {R"({"outputs": {"loopback": {"0": 1.5}}})",
     "p.json: /outputs/loopback/0: expected an integer, found 1.5"},
    {R"({"outputs": {"loopback": {"0": 4, "3": 4}}})",
     "p.json: /outputs/loopback/3: input bit 4 is already wired to output bit 0"},
    {R"({"outputs": {"loopback": [[0, 4]]}})",
     "p.json: /outputs/loopback: expected an object, found a list"},
    {R"({"status": {}, "status": {"timeout": 1}})", "p.json: /status: is given twice"},
    {R"({"status": {"fan_good": 0}})", "p.json: /status/fan_good: expected true or false, found 0"},
    {R"({"status": {"fan": false}})", "p.json: /status/fan: unknown key"},
    {R"({"pwm": {"duty": 0}})", "p.json: /pwm/duty: 0 is out of range 1 to 254"},
    {R"({"pwm": {"duty": 255}})", "p.json: /pwm/duty: 255 is out of range 1 to 254"},
};
// Makes a separate test of each row, so one bad row does not hide the rest, and a new case needs
// only a new row in the table.
INSTANTIATE_TEST_SUITE_P(Cases, BadProfileTest, testing::ValuesIn(kBadProfiles));

TEST(ProfileTest, TextThatIsNoJsonIsRefusedWithItsPlace) {
    const auto read =
        parseProfile("{\"timing\": {\n  \"timeout\": 30,\n}", QStringLiteral("p.json"));
    ASSERT_TRUE(std::holds_alternative<QString>(read));
    // Only the place is pinned; the text after it is left free.
    EXPECT_THAT(std::get<QString>(read).toStdString(),
                testing::StartsWith("p.json: line 3, column 1: "));
}

TEST(ProfileTest, DefaultsAreLimitsASoundCardPasses) {
    // An empty object goes through the parser, so these are the values a user gets from a file
    // that sets nothing, not merely those of a Profile constructed in code.
    const Profile profile = accepted("{}");
    EXPECT_EQ(profile.timing.timeoutEarlyPercent, 5.0);
    EXPECT_EQ(profile.timing.timeoutLateSeconds, 1.0);
    EXPECT_EQ(profile.timing.timeoutLateSecondsLinux, 2.0);
    EXPECT_EQ(profile.timing.petSpacingMin, 0.5);
    EXPECT_EQ(profile.timing.petSpacingMax, 1.5);
    EXPECT_EQ(profile.analog.voltage12vTolerancePercent, 5.0);
    EXPECT_EQ(profile.analog.voltage3v3TolerancePercent, 5.0);
    EXPECT_EQ(profile.analog.humidity.low, 0.0);
    EXPECT_EQ(profile.analog.humidity.high, 100.0);
    EXPECT_EQ(profile.temperature.card.low, 0.0);
    EXPECT_EQ(profile.temperature.card.high, 70.0);
    EXPECT_TRUE(profile.outputs.loopback.empty());
    EXPECT_EQ(profile.status, (StatusLimits{true, true, true, true}));
    EXPECT_EQ(profile.pwm.duty, 128);
    // The timing test takes its 4 s period, five pets and the wait: well within its time-out.
    EXPECT_GE(profile.timeoutOf(QStringLiteral("timing")), 4.0 + 5.0 + 4.0 + 2.0);
    // Walks the program's own list of checks, so a check added there without a time-out above 0
    // fails here by name.
    for (const QString &check : allCheckNames()) {
        EXPECT_GT(profile.timeoutOf(check), 0.0) << check.toStdString();
    }
}

// The limits given here differ from the defaults pinned in the test above, so a key that is
// accepted but never stored shows up as its default. Keep that true when adding a key: a value
// equal to the default would prove nothing.
TEST(ProfileTest, EveryLimitIsTakenFromTheFile) {
    const Profile profile = accepted(R"({
        "identity": {"timeout": 1},
        "timing": {"timeout": 20, "pet_spacing_min": 0.8, "pet_spacing_max": 1.2,
                   "timeout_early": 2.5, "timeout_late": 0.5, "timeout_late_linux": 3},
        "event": {"timeout": 12},
        "status": {"timeout": 2, "temperature_good": false, "fan_good": false,
                   "no_overvoltage": false, "no_undervoltage": false},
        "temperature": {"timeout": 3, "card": {"low": 10, "high": 60}},
        "analog": {"timeout": 4, "voltage_12v_tolerance": 2, "voltage_3v3_tolerance": 3,
                   "internal_temperature": {"low": 5, "high": 50},
                   "humidity": {"low": 20, "high": 80},
                   "external_temperature": {"low": 100, "high": 2000},
                   "light": {"high": 4000}},
        "outputs": {"timeout": 6, "loopback": {"0": 4, "4": 5}},
        "pwm": {"timeout": 7, "duty": 40},
        "speaker": {"timeout": 8}
    })");
    // The nine time-outs differ from one another, so a section whose time-out lands in another
    // check's field is caught as well. They are read back by check name through timeoutOf, which
    // ties each name to its section of the file.
    const std::pair<const char *, double> timeouts[] = {
        {"identity", 1}, {"timing", 20}, {"event", 12}, {"status", 2}, {"temperature", 3},
        {"analog", 4},   {"outputs", 6}, {"pwm", 7},    {"speaker", 8}};
    for (const auto &[check, seconds] : timeouts) {
        EXPECT_EQ(profile.timeoutOf(QString::fromLatin1(check)), seconds) << check;
    }
    // Exact comparison of doubles works here because the decimal in the file and the literal in
    // the test round to the same value; a limit that was scaled or converted on the way in might
    // need a tolerance.
    EXPECT_EQ(profile.timing.petSpacingMin, 0.8);
    EXPECT_EQ(profile.timing.petSpacingMax, 1.2);
    EXPECT_EQ(profile.timing.timeoutEarlyPercent, 2.5);
    EXPECT_EQ(profile.timing.timeoutLateSeconds, 0.5);
    EXPECT_EQ(profile.timing.timeoutLateSecondsLinux, 3.0);
    EXPECT_EQ(profile.temperature.card.low, 10.0);
    EXPECT_EQ(profile.temperature.card.high, 60.0);
    EXPECT_EQ(profile.analog.voltage12vTolerancePercent, 2.0);
    EXPECT_EQ(profile.analog.voltage3v3TolerancePercent, 3.0);
    EXPECT_EQ(profile.analog.internalTemperature.low, 5.0);
    EXPECT_EQ(profile.analog.internalTemperature.high, 50.0);
    EXPECT_EQ(profile.analog.humidity.low, 20.0);
    EXPECT_EQ(profile.analog.humidity.high, 80.0);
    EXPECT_EQ(profile.analog.externalTemperature.low, 100.0);
    EXPECT_EQ(profile.analog.externalTemperature.high, 2000.0);
    // A side left out of a range is not checked.
    EXPECT_EQ(profile.analog.light.low, std::nullopt);
    EXPECT_EQ(profile.analog.light.high, 4000.0);
    // JSON keys are strings, the map's are integers: "0": 4 becomes {0, 4}, output bit 0 wired to
    // input bit 4.
    EXPECT_EQ(profile.outputs.loopback, (std::map<int, int>{{0, 4}, {4, 5}}));
    EXPECT_EQ(profile.status, (StatusLimits{false, false, false, false}));
    EXPECT_EQ(profile.pwm.duty, 40);
}

TEST(ProfileTest, WhatIsLeftOutKeepsItsDefault) {
    // Sets one key of a section, to show that naming the section does not reset its other keys,
    // and that timeout_late does not carry over to timeout_late_linux, which stays at its own
    // default.
    const Profile profile = accepted(R"({"timing": {"timeout_late": 1.5}})");
    // Comparing with a default Profile rather than with numbers keeps this test valid when a
    // default is changed.
    const Profile defaults;
    EXPECT_EQ(profile.timing.timeoutLateSeconds, 1.5);
    EXPECT_EQ(profile.timing.timeoutLateSecondsLinux, defaults.timing.timeoutLateSecondsLinux);
    EXPECT_EQ(profile.timing.timeoutSeconds, defaults.timing.timeoutSeconds);
    EXPECT_EQ(profile.analog.humidity.high, defaults.analog.humidity.high);
}

TEST(ProfileTest, AFileIsReadAndAMissingOneRefusedWithTheSystemsReason) {
    // The folder and what is in it are removed when this goes out of scope, also when an ASSERT
    // leaves the test early.
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("limits.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"status": {"timeout": 9}})");
    // QFile buffers what is written, so the file must be closed before readProfile opens it by
    // path; otherwise it could be found empty.
    file.close();
    const auto read = readProfile(path);
    ASSERT_TRUE(std::holds_alternative<Profile>(read));
    EXPECT_EQ(std::get<Profile>(read).statusTimeoutSeconds, 9.0);

    // Nothing creates this name in the fresh folder, so the open is sure to fail.
    const QString missing = folder.filePath(QStringLiteral("none.json"));
    const auto refused = readProfile(missing);
    ASSERT_TRUE(std::holds_alternative<QString>(refused));
    // The system's reason follows the prefix and varies with the platform, so only the path and
    // "cannot open" are compared.
    EXPECT_THAT(std::get<QString>(refused).toStdString(),
                testing::StartsWith(missing.toStdString() + ": cannot open: "));

    // Refused names the file's own path, as the card file's refusals do.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The same key as before, now with its number in quotes: the file opens and parses as JSON,
    // and the refusal comes from the type of the value.
    file.write(R"({"status": {"timeout": "9"}})");
    file.close();
    const auto bad = readProfile(path);
    ASSERT_TRUE(std::holds_alternative<QString>(bad));
    EXPECT_EQ(std::get<QString>(bad),
              path + QStringLiteral(": /status/timeout: expected a number, found a string"));
}

// The example profiles are profiles; the one that lists every key gives the defaults, so that
// the documented defaults are those of the program.
TEST(ProfileTest, TheExampleProfilesAreAccepted) {
    const QDir examples(QStringLiteral(WDG_SOURCE_DIR "/examples/profiles"));
    const QStringList names = examples.entryList({QStringLiteral("*.json")}, QDir::Files);
    // Guards the loop below: entryList gives an empty list for a folder that does not exist, and
    // the loop would then pass without reading anything.
    EXPECT_TRUE(names.contains(QStringLiteral("defaults.json")));
    for (const QString &name : names) {
        const auto read = readProfile(examples.filePath(name));
        // The streamed std::get<QString> is evaluated only when the expectation fails, which is
        // when the variant holds the refusal; evaluated on an accepted profile it would throw.
        EXPECT_TRUE(std::holds_alternative<Profile>(read)) << std::get<QString>(read).toStdString();
    }
    const auto defaults = readProfile(examples.filePath(QStringLiteral("defaults.json")));
    ASSERT_TRUE(std::holds_alternative<Profile>(defaults));
    // Compares whole profiles, so changing a default in the program means changing defaults.json
    // with it.
    EXPECT_EQ(std::get<Profile>(defaults), Profile{});
}

} // namespace
