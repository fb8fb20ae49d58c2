// A hwmon chip found by its `name` attribute or its sysfs directory, read channel by channel.
// A name that two chips share is refused (ENOTUNIQ), and said once on stderr with their paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hwmon_channels.h"

namespace tervex_linux {

class HwmonChip {
public:
    explicit HwmonChip(std::string chip);

    uint32_t read(std::string_view channel, double &value);
    // Whether `<channel>_<kind>_alarm` (or `<channel>_alarm` for an empty kind) is raised;
    // empty when the driver has no such alarm.
    uint32_t alarm(std::string_view channel, std::string_view kind, std::optional<bool> &raised);

private:
    uint32_t attributePath(std::string_view channel, std::string_view attribute, std::string &path);
    uint32_t findDirectory();

    std::string chip_;
    std::string directory_; // found on first use, searched again when it vanishes
    bool toldAmbiguous_ = false;
};

} // namespace tervex_linux
