#include "kernel_watchdog.h"

#include <cerrno>
#include <climits>
#include <cstdint>

#include <fcntl.h>
#include <linux/major.h>
#include <linux/watchdog.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "card_status.h"
#include "kernel_error.h"
#include "sysfs_file.h"

namespace tervex_linux {
namespace {

constexpr uint32_t kMillisecondsPerSecond = 1000;
// How long after its count ran out a watchdog counts as timed out. Drivers report their time
// left in whole seconds, rounded down, and a watchdog without the attribute is counted here from
// the program's own pet, a little before the driver's: letting go sooner could stop a watchdog
// that was about to reset the machine.
constexpr double kTimeOutGraceSeconds = 1.0;
// The legacy /dev/watchdog (misc 10:130) is always the first watchdog's.
constexpr unsigned kWatchdogMinor = 130;
constexpr const char *kFirstWatchdog = "/sys/class/watchdog/watchdog0";
// softdog's identity, and its parameter that turns the reset at a time-out into a log line. The
// kernel shows the parameter only where it is readable (softdog's own declares it hidden); a
// softdog whose parameter cannot be read counts as resetting.
constexpr const char *kSoftdogIdentity = "Software Watchdog";
constexpr const char *kSoftdogNoBoot = "/sys/module/softdog/parameters/soft_noboot";

// Drivers without the ioctl start on open and stop on the magic close alone.
bool lacksIoctl(int error) {
    return error == ENOTTY || error == EOPNOTSUPP || error == EINVAL;
}

int setOptions(int fd, int options) {
    return ::ioctl(fd, WDIOC_SETOPTIONS, &options) == 0 ? 0 : errno;
}

// The name of the class the sysfs device at `directory` belongs to; empty when it has none.
std::string subsystemOf(const std::string &directory) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink((directory + "/subsystem").c_str(), target, sizeof target);
    if (length <= 0) {
        return {};
    }
    const std::string link(target, static_cast<std::size_t>(length));
    return link.substr(link.rfind('/') + 1);
}

} // namespace

KernelWatchdog::KernelWatchdog(std::string node) : node_(std::move(node)) {}

KernelWatchdog::~KernelWatchdog() {
    release();
}

uint32_t KernelWatchdog::sysfsDirectory(std::string &directory) const {
    struct stat info {};
    if (::stat(node_.c_str(), &info) != 0) {
        return deviceError(errno);
    }
    // A regular file or a block device named by mistake gets no ioctl and no magic 'V'.
    if (!S_ISCHR(info.st_mode)) {
        return deviceError(ENOTTY);
    }
    const unsigned majorNumber = major(info.st_rdev);
    const unsigned minorNumber = minor(info.st_rdev);
    std::string found =
        majorNumber == MISC_MAJOR && minorNumber == kWatchdogMinor
            ? kFirstWatchdog
            : "/sys/dev/char/" + std::to_string(majorNumber) + ":" + std::to_string(minorNumber);
    if (subsystemOf(found) != "watchdog") {
        return deviceError(ENODEV);
    }
    directory = std::move(found);
    return tervex::Ok;
}

uint32_t KernelWatchdog::attributePath(const char *name, std::string &path) const {
    std::string directory;
    if (const uint32_t status = sysfsDirectory(directory); status != tervex::Ok) {
        return status;
    }
    path = directory + "/" + name;
    return tervex::Ok;
}

std::string KernelWatchdog::deviceNumber() const {
    std::string path;
    if (attributePath("dev", path) != tervex::Ok) {
        return {};
    }
    const auto attribute = readAttribute(path);
    return attribute.error == 0 && !attribute.text.empty() ? "char " + attribute.text
                                                           : std::string();
}

uint32_t KernelWatchdog::identity(std::string &text) const {
    std::string path;
    if (const uint32_t status = attributePath("identity", path); status != tervex::Ok) {
        return status;
    }
    auto attribute = readAttribute(path);
    if (attribute.error != 0) {
        return deviceError(attribute.error);
    }
    text = std::move(attribute.text);
    return tervex::Ok;
}

uint32_t KernelWatchdog::firmwareVersion(uint32_t &version) const {
    std::string path;
    if (const uint32_t status = attributePath("fw_version", path); status != tervex::Ok) {
        return status;
    }
    // Drivers report it since Linux 6.4; older kernels have no such attribute.
    const auto number = readNumber(path);
    if (number.error != 0 && number.error != ENOENT) {
        return deviceError(number.error);
    }
    version = number.error == 0 ? static_cast<uint32_t>(number.value) : 0;
    return tervex::Ok;
}

uint32_t KernelWatchdog::setPeriodMs(uint32_t periodMs) {
    if (periodMs == 0) {
        return tervex::BadArgument;
    }
    periodSeconds_ = periodMs / kMillisecondsPerSecond + (periodMs % kMillisecondsPerSecond != 0);
    return device_.valid() ? applyPeriod() : tervex::Ok;
}

uint32_t KernelWatchdog::applyPeriod() {
    int seconds = static_cast<int>(*periodSeconds_);
    if (::ioctl(device_.get(), WDIOC_SETTIMEOUT, &seconds) != 0) {
        return closeIfGone(device_, errno);
    }
    // The driver writes back the period it chose (hardware rounds to its own steps).
    countSeconds_ = seconds > 0 ? static_cast<uint32_t>(seconds) : *periodSeconds_;
    return tervex::Ok;
}

uint32_t KernelWatchdog::open() {
    // Nothing is armed that the card could not name.
    std::string name;
    if (const uint32_t status = identity(name); status != tervex::Ok) {
        return status;
    }
    device_.reset(::open(node_.c_str(), O_WRONLY | O_CLOEXEC));
    if (!device_.valid()) {
        return deviceError(errno);
    }
    if (const int error = setOptions(device_.get(), WDIOS_ENABLECARD);
        error != 0 && !lacksIoctl(error)) {
        stop();
        return deviceError(error);
    }
    return tervex::Ok;
}

uint32_t KernelWatchdog::start(double now) {
    if (!device_.valid()) {
        if (const uint32_t status = open(); status != tervex::Ok) {
            return status;
        }
    }
    // All or nothing: a step the driver refuses leaves the watchdog disarmed and closed, not
    // counting towards a reset that nothing pets against.
    if (periodSeconds_) {
        if (const uint32_t status = applyPeriod(); status != tervex::Ok) {
            stop();
            return status;
        }
    } else if (periodInForce(countSeconds_) != tervex::Ok) {
        countSeconds_ = 0;
    }
    if (const uint32_t status = pet(now); status != tervex::Ok) {
        stop();
        return status;
    }
    return tervex::Ok;
}

uint32_t KernelWatchdog::pet(double now) {
    if (!device_.valid()) {
        return tervex::NotRunning;
    }
    if (::ioctl(device_.get(), WDIOC_KEEPALIVE, 0) != 0) {
        return closeIfGone(device_, errno);
    }
    lastPet_ = now;
    timeLeftZeroSince_.reset();
    return tervex::Ok;
}

uint32_t KernelWatchdog::stop() {
    if (!device_.valid()) {
        return tervex::NotRunning;
    }
    int error = setOptions(device_.get(), WDIOS_DISABLECARD);
    const bool disarmed = error == 0;
    if (lacksIoctl(error)) {
        error = 0;
    }
    // The core's magic-close flag belongs to the watchdog and outlives this file: every write
    // clears it and a 'V' sets it, the release of a running watchdog clears it (and stops it if
    // set), the release of a stopped one keeps it. Left set on a stopped watchdog, it would let
    // the next opener's unclean exit stop that watchdog silently. So a disarmed watchdog gets a
    // byte without 'V', which also clears a flag someone else left; one still running (no
    // SETOPTIONS, or refused) gets the magic character, so that the release stops it where the
    // driver allows; a nowayout driver keeps counting whatever the program does.
    const char byte = disarmed ? '\0' : 'V';
    if (::write(device_.get(), &byte, 1) != 1 && error == 0) {
        error = errno;
    }
    if (::close(device_.release()) != 0 && error == 0) {
        error = errno;
    }
    return deviceError(error);
}

void KernelWatchdog::release() {
    if (device_.valid()) {
        stop();
    }
}

uint32_t KernelWatchdog::running(double now, bool &running) {
    std::string directory;
    if (const uint32_t status = sysfsDirectory(directory); status != tervex::Ok) {
        return status;
    }
    // "active" while the kernel counts, also after a stop that nowayout refused; kernels
    // without the attribute: while this program holds it armed.
    const auto state = readAttribute(directory + "/state");
    if (state.error != 0 && state.error != ENOENT) {
        return deviceError(state.error);
    }
    const auto timeLeft = readNumber(directory + "/timeleft");
    if (timeLeft.error != 0 && timeLeft.error != ENOENT) {
        return deviceError(timeLeft.error);
    }
    if (state.error == 0 ? state.text != "active" : !device_.valid()) {
        running = false;
    } else if (timeLeft.error == 0) {
        running = timeLeftRunning(now, timeLeft.value);
    } else {
        running = countSeconds_ == 0 || now - lastPet_ < countSeconds_ + kTimeOutGraceSeconds;
    }
    // Timed out and the machine still runs (softdog's soft_noboot, a driver whose action is
    // none): nothing will pet it again, so the card is left as it was found.
    if (!running && device_.valid()) {
        stop();
    }
    return tervex::Ok;
}

uint32_t KernelWatchdog::timeoutResets(std::optional<bool> configured, bool &resets) const {
    std::string name;
    if (const uint32_t status = identity(name); status != tervex::Ok) {
        return status;
    }
    if (configured) {
        resets = *configured;
        return tervex::Ok;
    }
    resets = true;
    if (name == kSoftdogIdentity) {
        // An int parameter reads "1", a bool one "Y"; anything else, or none, resets.
        const auto noBoot = readAttribute(kSoftdogNoBoot);
        resets = !(noBoot.error == 0 && (noBoot.text == "1" || noBoot.text == "Y"));
    }
    return tervex::Ok;
}

uint32_t KernelWatchdog::bootStatus(uint32_t &flags) const {
    std::string name;
    if (const uint32_t status = identity(name); status != tervex::Ok) {
        return status;
    }
    std::string path;
    if (const uint32_t status = attributePath("bootstatus", path); status != tervex::Ok) {
        return status;
    }
    // WDIOC_GETBOOTSTATUS would need the node open, and opening starts most watchdogs: a kernel
    // without the attribute gives no boot status here.
    const auto number = readNumber(path);
    if (number.error == ENOENT) {
        return tervex::NotSupported;
    }
    if (number.error != 0) {
        return deviceError(number.error);
    }
    if (number.value < 0 || number.value > UINT32_MAX) {
        return deviceError(EINVAL);
    }
    flags = static_cast<uint32_t>(number.value);
    return tervex::Ok;
}

bool KernelWatchdog::timeLeftRunning(double now, int64_t timeLeft) {
    // 0 may still leave most of a second before the reset: the time-out counts as seen once the
    // driver has said 0 for the grace.
    if (timeLeft > 0) {
        timeLeftZeroSince_.reset();
        return true;
    }
    if (!timeLeftZeroSince_) {
        timeLeftZeroSince_ = now;
    }
    return now - *timeLeftZeroSince_ < kTimeOutGraceSeconds;
}

uint32_t KernelWatchdog::periodInForce(uint32_t &seconds) const {
    std::string path;
    if (attributePath("timeout", path) == tervex::Ok) {
        if (const auto timeout = readNumber(path); timeout.error == 0) {
            seconds = static_cast<uint32_t>(timeout.value);
            return tervex::Ok;
        }
    }
    int value = 0;
    if (::ioctl(device_.get(), WDIOC_GETTIMEOUT, &value) != 0) {
        return deviceError(errno);
    }
    seconds = static_cast<uint32_t>(value);
    return tervex::Ok;
}

} // namespace tervex_linux
