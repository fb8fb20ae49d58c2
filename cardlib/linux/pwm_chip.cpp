#include "pwm_chip.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "card_status.h"
#include "kernel_error.h"
#include "sysfs_file.h"

namespace tervex_linux {
namespace {

constexpr uint64_t kFullDuty = 255;
// udev applies the rules' group and mode within milliseconds of the export; under load it may
// take longer, but a click must not hang on a rule that is not installed.
constexpr auto kPermissionWait = std::chrono::seconds(1);
constexpr auto kPermissionPoll = std::chrono::milliseconds(10);

// A channel the kernel has just exported is root's until udev has run the rules for it
// (packaging/60-wdg-sample.rules gives period, duty_cycle and enable to the group), a moment
// after the export has returned. Waits, bounded, until this process may open each of them for
// writing (opening an attribute without writing to it stores nothing); root, or a user the
// attributes are already granted to, does not wait. A refusal that outlasts the wait is left
// for the write itself to report.
void awaitWritableAttributes(const std::string &directory) {
    const auto deadline = std::chrono::steady_clock::now() + kPermissionWait;
    for (const char *name : {"period", "duty_cycle", "enable"}) {
        const std::string path = directory + "/" + name;
        for (;;) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                break;
            }
            if ((errno != EACCES && errno != EPERM) ||
                std::chrono::steady_clock::now() >= deadline) {
                return;
            }
            std::this_thread::sleep_for(kPermissionPoll);
        }
    }
}

} // namespace

PwmChip::PwmChip(PwmConfig config) : config_(std::move(config)) {}

uint32_t PwmChip::set(uint32_t channel, uint8_t duty, int32_t run) {
    if (channel >= kPwmChannels) {
        return tervex::BadArgument;
    }
    const auto chipChannel = config_.channels[channel];
    if (!chipChannel) {
        return tervex::NotSupported;
    }
    const std::string directory = config_.chip + "/pwm" + std::to_string(*chipChannel);
    if (const uint32_t status = exportChannel(*chipChannel, directory); status != tervex::Ok) {
        return status;
    }
    if (run == 0) {
        return deviceError(writeAttribute(directory + "/enable", "0"));
    }
    if (const uint32_t status = setWaveform(directory, config_.periodNs * duty / kFullDuty);
        status != tervex::Ok) {
        return status;
    }
    return deviceError(writeAttribute(directory + "/enable", "1"));
}

uint32_t PwmChip::exportChannel(uint32_t chipChannel, const std::string &directory) const {
    struct stat info {};
    if (::stat(directory.c_str(), &info) == 0) {
        return tervex::Ok;
    }
    if (errno != ENOENT) {
        return deviceError(errno);
    }
    if (const int error = writeNumber(config_.chip + "/export", chipChannel); error != 0) {
        return deviceError(error);
    }
    // The kernel makes the channel's directory as the export returns.
    if (::stat(directory.c_str(), &info) != 0) {
        return deviceError(errno);
    }
    awaitWritableAttributes(directory);
    return tervex::Ok;
}

uint32_t PwmChip::setWaveform(const std::string &directory, uint64_t dutyNs) const {
    const auto currentDuty = readNumber(directory + "/duty_cycle");
    if (currentDuty.error != 0) {
        return deviceError(currentDuty.error);
    }
    // Each write must leave duty <= period: a period below the duty in force goes after the
    // duty, any other before it (also on a fresh channel, whose period 0 takes no duty).
    const auto period = static_cast<int64_t>(config_.periodNs);
    const auto duty = static_cast<int64_t>(dutyNs);
    // With 30000 ns of duty in force and a new period of 20000, the new duty goes first, as the
    // period alone would be refused.
    const bool dutyFirst = period < currentDuty.value;
    const std::string first = directory + (dutyFirst ? "/duty_cycle" : "/period");
    const std::string second = directory + (dutyFirst ? "/period" : "/duty_cycle");
    int error = writeNumber(first, dutyFirst ? duty : period);
    if (error == 0) {
        error = writeNumber(second, dutyFirst ? period : duty);
    }
    return deviceError(error);
}

} // namespace tervex_linux
