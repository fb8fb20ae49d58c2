// hwmon channel names ("temp1", "in0", ...) and the units the card reports them in.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tervex_linux {

struct ChannelKind {
    std::string_view prefix;
    double scale; // from the raw sysfs value to the card's unit
};

inline constexpr std::array<ChannelKind, 5> kChannelKinds{{
    {"temp", 0.001},     // millidegrees to degrees Celsius
    {"humidity", 0.001}, // milli-percent to %RH
    {"in", 1.0},         // millivolts
    {"curr", 1.0},       // milliamperes
    {"fan", 1.0},        // revolutions per minute
}};

// The factor for `channel`; empty for a name that is not a kind followed by its number.
inline std::optional<double> channelScale(std::string_view channel) {
    for (const auto &kind : kChannelKinds) {
        const auto number = channel.substr(std::min(kind.prefix.size(), channel.size()));
        if (channel.starts_with(kind.prefix) && !number.empty() &&
            number.find_first_not_of("0123456789") == std::string_view::npos) {
            return kind.scale;
        }
    }
    return std::nullopt;
}

} // namespace tervex_linux
