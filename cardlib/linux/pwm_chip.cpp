#include "pwm_chip.h"

#include <cerrno>

#include <sys/stat.h>

#include "card_status.h"
#include "sysfs_file.h"

namespace tervex_linux {
namespace {

constexpr uint64_t kFullDuty = 255;

} // namespace

PwmChip::PwmChip(PwmConfig config) : config_(std::move(config)) {}

uint32_t PwmChip::set(uint32_t channel, uint8_t duty, int32_t run) {
    if (channel >= kPwmChannels) {
        return tervex::BadArgument;
    }
    const auto chipChannel = config_.channels[channel];
    if (!chipChannel) {
        return EOPNOTSUPP;
    }
    const std::string directory = config_.chip + "/pwm" + std::to_string(*chipChannel);
    if (!prepared_[channel]) {
        if (const uint32_t status = prepare(*chipChannel, directory); status != tervex::Ok) {
            return status;
        }
        prepared_[channel] = true;
    }
    int error = 0;
    if (run != 0) {
        error = writeNumber(directory + "/duty_cycle",
                            static_cast<int64_t>(config_.periodNs * duty / kFullDuty));
    }
    if (error == 0) {
        error = writeAttribute(directory + "/enable", run != 0 ? "1" : "0");
    }
    if (error != 0) {
        // The chip may have been unloaded: export again next time.
        prepared_[channel] = false;
    }
    return deviceError(error);
}

uint32_t PwmChip::prepare(uint32_t chipChannel, const std::string &directory) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            return deviceError(errno);
        }
        if (const int error = writeNumber(config_.chip + "/export", chipChannel); error != 0) {
            return deviceError(error);
        }
    }
    // Duty first: a period shorter than the duty cycle in force is refused.
    int error = writeAttribute(directory + "/duty_cycle", "0");
    if (error == 0) {
        error = writeNumber(directory + "/period", static_cast<int64_t>(config_.periodNs));
    }
    return deviceError(error);
}

} // namespace tervex_linux
