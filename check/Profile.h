// The limits of every check, from a JSON profile (--profile FILE) or the defaults, which a sound
// card passes. Readings are in the units the card library gives them: °C, %RH and mV.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>

#include <QString>

#include "io/PwmSpeaker.h"

// A reading's limits; either side left empty is not checked.
struct Range {
    std::optional<double> low;
    std::optional<double> high;
    bool operator==(const Range &) const = default;
};

struct TimingLimits {
    double timeoutSeconds = 30.0;
    // The shortest and the longest time between two pets (and from the start to the first) that
    // still count as a second apart.
    double petSpacingMin = 0.5;
    double petSpacingMax = 1.5;
    // The time-out after the last pet is seen no earlier than the period less this percentage,
    double timeoutEarlyPercent = 5.0;
    // and no later than the period plus this many seconds,
    double timeoutLateSeconds = 1.0;
    // or, on a Linux card, plus this many: its library reports the time-out a second after the
    // kernel's watchdog fired, the grace in which it tells a time-out from a late pet.
    double timeoutLateSecondsLinux = 2.0;
    bool operator==(const TimingLimits &) const = default;
};

struct AnalogLimits {
    double timeoutSeconds = 5.0;
    // Percent either side of 12000 mV and of 3300 mV.
    double voltage12vTolerancePercent = 5.0;
    double voltage3v3TolerancePercent = 5.0;
    Range internalTemperature{0.0, 70.0};   // °C
    Range humidity{0.0, 100.0};             // %RH
    Range externalTemperature{0.0, 5000.0}; // mV of the sensor's channel
    Range light{0.0, 5000.0};               // mV
    bool operator==(const AnalogLimits &) const = default;
};

// The status byte's health bits that must be set; false leaves that bit unchecked (a card
// without a fan, a supply the card does not watch).
struct StatusLimits {
    bool temperatureGood = true;
    bool fanGood = true;
    bool noOvervoltage = true;
    bool noUndervoltage = true;
    bool operator==(const StatusLimits &) const = default;
};

struct TemperatureLimits {
    double timeoutSeconds = 5.0;
    Range card{0.0, 70.0}; // °C
    bool operator==(const TemperatureLimits &) const = default;
};

struct OutputLimits {
    double timeoutSeconds = 10.0;
    // Output bit (of DO_WriteAll) -> input bit (of DI_ReadAll) it is wired back to.
    std::map<int, int> loopback;
    bool operator==(const OutputLimits &) const = default;
};

struct PwmLimits {
    double timeoutSeconds = 10.0;
    // The duty every channel is started at, from PwmSpeaker::kMinDuty to MaxDuty.
    // By default the window's duty slider's start position.
    int duty = 128;
    bool operator==(const PwmLimits &) const = default;
};

struct Profile {
    double identityTimeoutSeconds = 5.0;
    TimingLimits timing;
    double eventTimeoutSeconds = 30.0;
    double statusTimeoutSeconds = 5.0;
    StatusLimits status;
    TemperatureLimits temperature;
    AnalogLimits analog;
    OutputLimits outputs;
    PwmLimits pwm;
    double speakerTimeoutSeconds = 10.0;

    // The time-out of the check named `check` (one of kCheckNames).
    double timeoutOf(const QString &check) const;
    bool operator==(const Profile &) const = default;
};

// The profile in `text`, or the refusal "<source>: <place>: <reason>" (the JSON pointer of the
// value and what was expected), as card files are refused. Keys left out keep their defaults.
std::variant<Profile, QString> parseProfile(std::string_view text, const QString &source);
// The same for the file at `path`; an unreadable file is refused with the system's reason.
std::variant<Profile, QString> readProfile(const QString &path);
