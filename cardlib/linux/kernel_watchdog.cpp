#include "kernel_watchdog.h"

#include <cerrno>

#include <fcntl.h>
#include <linux/watchdog.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "card_status.h"
#include "sysfs_file.h"

namespace tervex_linux {
namespace {

constexpr uint32_t kMillisecondsPerSecond = 1000;

std::string sysfsDirectory(const std::string &node) {
    const auto slash = node.rfind('/');
    return "/sys/class/watchdog/" + node.substr(slash == std::string::npos ? 0 : slash + 1);
}

// Drivers without the ioctl start on open and stop on the magic close alone.
bool lacksIoctl(int error) {
    return error == ENOTTY || error == EOPNOTSUPP || error == EINVAL;
}

int setOptions(int fd, int options) {
    return ::ioctl(fd, WDIOC_SETOPTIONS, &options) == 0 ? 0 : errno;
}

} // namespace

KernelWatchdog::KernelWatchdog(std::string node)
    : node_(std::move(node)), sysfs_(sysfsDirectory(node_)) {}

KernelWatchdog::~KernelWatchdog() {
    if (device_.valid()) {
        stop();
    }
}

uint32_t KernelWatchdog::identity(std::string &text) const {
    auto attribute = readAttribute(sysfs_ + "/identity");
    if (attribute.error != 0) {
        return deviceError(attribute.error);
    }
    text = std::move(attribute.text);
    return tervex::Ok;
}

uint32_t KernelWatchdog::firmwareVersion(uint32_t &version) const {
    // Drivers report it since Linux 6.4; older kernels have no such attribute.
    const auto number = readNumber(sysfs_ + "/fw_version");
    if (number.error == ENOENT) {
        return missingAttribute(uint32_t{0}, version);
    }
    if (number.error != 0) {
        return deviceError(number.error);
    }
    version = static_cast<uint32_t>(number.value);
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
    // The driver writes back the period it chose.
    countSeconds_ = seconds > 0 ? static_cast<uint32_t>(seconds) : *periodSeconds_;
    return tervex::Ok;
}

uint32_t KernelWatchdog::start(double now) {
    if (!device_.valid()) {
        device_.reset(::open(node_.c_str(), O_WRONLY | O_CLOEXEC));
        if (!device_.valid()) {
            return deviceError(errno);
        }
        if (const int error = setOptions(device_.get(), WDIOS_ENABLECARD);
            error != 0 && !lacksIoctl(error)) {
            stop();
            return deviceError(error);
        }
    }
    if (periodSeconds_) {
        if (const uint32_t status = applyPeriod(); status != tervex::Ok) {
            stop();
            return status;
        }
    } else if (periodInForce(countSeconds_) != tervex::Ok) {
        countSeconds_ = 0;
    }
    return pet(now);
}

uint32_t KernelWatchdog::pet(double now) {
    if (!device_.valid()) {
        return tervex::NotRunning;
    }
    if (::ioctl(device_.get(), WDIOC_KEEPALIVE, 0) != 0) {
        return closeIfGone(device_, errno);
    }
    lastPet_ = now;
    return tervex::Ok;
}

uint32_t KernelWatchdog::stop() {
    if (!device_.valid()) {
        return tervex::NotRunning;
    }
    int error = setOptions(device_.get(), WDIOS_DISABLECARD);
    if (error == EBUSY) {
        return EBUSY;
    }
    if (lacksIoctl(error)) {
        error = 0;
    }
    // The magic character tells the driver that closing is meant to stop the watchdog.
    if (::write(device_.get(), "V", 1) != 1 && error == 0) {
        error = errno;
    }
    if (::close(device_.release()) != 0 && error == 0) {
        error = errno;
    }
    return deviceError(error);
}

uint32_t KernelWatchdog::running(double now, bool &running) const {
    const auto timeLeft = readNumber(sysfs_ + "/timeleft");
    if (timeLeft.error == 0) {
        running = device_.valid() && timeLeft.value > 0;
        return tervex::Ok;
    }
    if (timeLeft.error != ENOENT) {
        return deviceError(timeLeft.error);
    }
    return missingAttribute(
        device_.valid() && (countSeconds_ == 0 || now - lastPet_ < countSeconds_), running);
}

uint32_t KernelWatchdog::periodInForce(uint32_t &seconds) const {
    if (const auto timeout = readNumber(sysfs_ + "/timeout"); timeout.error == 0) {
        seconds = static_cast<uint32_t>(timeout.value);
        return tervex::Ok;
    }
    int value = 0;
    if (::ioctl(device_.get(), WDIOC_GETTIMEOUT, &value) != 0) {
        return errno;
    }
    seconds = static_cast<uint32_t>(value);
    return tervex::Ok;
}

template <class Value>
uint32_t KernelWatchdog::missingAttribute(Value fallback, Value &value) const {
    // The driver lacks the attribute, or the whole device is gone.
    const auto identity = readAttribute(sysfs_ + "/identity");
    if (identity.error != 0) {
        return deviceError(identity.error);
    }
    value = fallback;
    return tervex::Ok;
}

} // namespace tervex_linux
