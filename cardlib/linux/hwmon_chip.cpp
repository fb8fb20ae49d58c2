#include "hwmon_chip.h"

#include <cerrno>
#include <memory>

#include <dirent.h>

#include "card_status.h"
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
    if (number.error != 0) {
        return deviceError(number.error);
    }
    value = static_cast<double>(number.value) * channelScale(channel).value_or(1.0);
    return tervex::Ok;
}

uint32_t HwmonChip::alarm(std::string_view channel, std::string_view kind,
                          std::optional<bool> &raised) {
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
        raised.reset();
        return tervex::Ok;
    }
    if (number.error != 0) {
        return deviceError(number.error);
    }
    raised = number.value != 0;
    return tervex::Ok;
}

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
    if (chip_.starts_with('/')) {
        directory_ = chip_;
        return tervex::Ok;
    }
    // hwmonN numbers change between boots and when drivers reload: search by name.
    const std::unique_ptr<DIR, int (*)(DIR *)> entries(::opendir(kHwmonClass), &::closedir);
    if (!entries) {
        return deviceError(errno);
    }
    while (const dirent *entry = ::readdir(entries.get())) {
        const std::string candidate = std::string(kHwmonClass) + "/" + entry->d_name;
        if (entry->d_name[0] != '.' && readAttribute(candidate + "/name").text == chip_) {
            directory_ = candidate;
            return tervex::Ok;
        }
    }
    directory_.clear();
    return ENODEV;
}

} // namespace tervex_linux
