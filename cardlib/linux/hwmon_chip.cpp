/*
 * Reads sensor values and alarm flags from the sysfs attribute files of one hwmon chip. Both
 * read() and alarm() build their paths with attributePath(), which finds the chip's directory on
 * first use and keeps it in directory_. A missing value file makes read() search for the chip
 * again, while alarm() takes a missing file to mean that the driver has no such alarm.
 */
#include "hwmon_chip.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include <dirent.h>

#include "card_status.h"
#include "kernel_error.h"
#include "sysfs_file.h"

namespace tervex_linux {
namespace {

constexpr const char *kHwmonClass = "/sys/class/hwmon";

} // namespace

HwmonChip::HwmonChip(std::string chip) : chip_(std::move(chip)) {}

uint32_t HwmonChip::read(std::string_view channel, double &value) {
    std::string path;
    if (const uint32_t status = attributePath(channel, "_input", path); status != tervex::Ok) {
        return status;
    }
    auto number = readNumber(path);
    // The chip may have been numbered anew (driver reloaded): look it up once more.
    if (number.error == ENOENT && findDirectory() == tervex::Ok &&
        attributePath(channel, "_input", path) == tervex::Ok) {
        number = readNumber(path);
    }
    // If the new search failed, this is still the first ENOENT, which deviceError reports as
    // ENODEV.
    if (number.error != 0) {
        return deviceError(number.error);
    }
    // A channel without a known scale keeps its raw number.
    value = static_cast<double>(number.value) * channelScale(channel).value_or(1.0);
    return tervex::Ok;
}

uint32_t HwmonChip::alarm(std::string_view channel, std::string_view kind,
                          std::optional<bool> &raised) {
    // The kind "crit" gives "_crit_alarm" and an empty kind gives "_alarm".
    std::string suffix = "_";
    if (!kind.empty()) {
        suffix.append(kind).append("_");
    }
    suffix += "alarm";
    std::string path;
    if (const uint32_t status = attributePath(channel, suffix, path); status != tervex::Ok) {
        return status;
    }
    const auto number = readNumber(path);
    if (number.error == ENOENT) {
        // Empty is distinct from false, so the caller can fall back on another alarm or on the
        // reading.
        raised.reset();
        return tervex::Ok;
    }
    if (number.error != 0) {
        return deviceError(number.error);
    }
    raised = number.value != 0;
    return tervex::Ok;
}

// Joins the parts without checking that the file exists: directory /sys/class/hwmon/hwmon2,
// channel "temp1" and "_input" give /sys/class/hwmon/hwmon2/temp1_input.
uint32_t HwmonChip::attributePath(std::string_view channel, std::string_view attribute,
                                  std::string &path) {
    if (directory_.empty()) {
        if (const uint32_t status = findDirectory(); status != tervex::Ok) {
            return status;
        }
    }
    path = directory_ + "/";
    path.append(channel).append(attribute);
    return tervex::Ok;
}

uint32_t HwmonChip::findDirectory() {
    // A path is taken as it stands; if it is missing, that shows only when an attribute is read.
    if (chip_.starts_with('/')) {
        directory_ = chip_;
        return tervex::Ok;
    }
    // hwmonN numbers change between boots and when drivers reload: search by name.
    const std::unique_ptr<DIR, int (*)(DIR *)> entries(::opendir(kHwmonClass), &::closedir);
    if (!entries) {
        return deviceError(errno);
    }
    // The scan goes on after the first match, since a second one must be noticed.
    std::vector<std::string> matches;
    while (const dirent *entry = ::readdir(entries.get())) {
        const std::string candidate = std::string(kHwmonClass) + "/" + entry->d_name;
        if (entry->d_name[0] != '.' && readAttribute(candidate + "/name").text == chip_) {
            matches.push_back(candidate);
        }
    }
    // Emptied before the result is judged, so that after a missing or ambiguous match the next
    // call searches again instead of using an old path.
    directory_.clear();
    if (matches.size() > 1) {
        // Taking either could show one chip's readings as the other's.
        if (!toldAmbiguous_) {
            // Directory order is not defined; sorting keeps the message stable. Three matches read
            // as "a, b and c".
            std::sort(matches.begin(), matches.end());
            std::string paths = matches[0];
            for (std::size_t i = 1; i < matches.size(); ++i) {
                paths += (i + 1 == matches.size() ? " and " : ", ") + matches[i];
            }
            std::fprintf(stderr,
                         "tervex-sim: hwmon chip \"%s\" is ambiguous: %s share the name; name "
                         "the chip by its directory in the card file\n",
                         chip_.c_str(), paths.c_str());
            toldAmbiguous_ = true;
        }
        return deviceError(ENOTUNIQ);
    }
    if (matches.empty()) {
        return deviceError(ENODEV);
    }
    directory_ = matches[0];
    return tervex::Ok;
}

} // namespace tervex_linux
