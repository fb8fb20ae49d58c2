// A kernel watchdog: identity and time left from its sysfs directory, found from the device
// number of the node (so that the legacy /dev/watchdog finds watchdog0), which needs no open
// device. The node is opened only by start (opening arms most watchdogs) and closed by stop
// disarmed, so that a stopped watchdog stays stopped and the next opener finds it as a fresh
// one. A node that is not a
// character device, or whose watchdog has no readable identity, is never opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "unique_fd.h"

namespace tervex_linux {

class KernelWatchdog {
public:
    explicit KernelWatchdog(std::string node);
    KernelWatchdog(const KernelWatchdog &) = delete;
    KernelWatchdog &operator=(const KernelWatchdog &) = delete;
    ~KernelWatchdog();

    uint32_t identity(std::string &text) const;
    // 0 on kernels that do not report it.
    uint32_t firmwareVersion(uint32_t &version) const;
    // Kept for the next start, and applied at once while armed; whole seconds, rounded up.
    uint32_t setPeriodMs(uint32_t periodMs);
    // Opens, arms, applies the period and pets; when any of it fails the watchdog is stopped
    // as stop does before the error is returned.
    uint32_t start(double now);
    uint32_t pet(double now);
    // Disarms and closes, leaving the core's magic-close flag clear: a disarmed watchdog is
    // closed after a write without 'V', one the driver would not disarm with the magic close.
    // A driver built with nowayout refuses (EBUSY): the device is closed all the same and the
    // kernel keeps counting, so the machine resets one period after the last pet unless
    // something opens and pets it again.
    uint32_t stop();
    // Stops a watchdog this object still holds open, as stop does.
    void release();
    // Armed and not timed out: the driver's time left where it has one (0 for a second), else
    // the count since the last pet against the period the driver took, and a second more. A
    // watchdog this object holds that is found timed out (the machine did not reset) is stopped
    // then, as stop does.
    uint32_t running(double now, bool &running);
    // Whether a time-out resets the machine: `configured` where the card file says, else as the
    // driver shows (softdog's soft_noboot parameter, where the kernel shows it; any other
    // watchdog resets). Only a watchdog the card could name is answered for.
    uint32_t timeoutResets(std::optional<bool> configured, bool &resets) const;
    // The kernel's WDIOF_* boot status from sysfs; the node is never opened for it.
    uint32_t bootStatus(uint32_t &flags) const;
    // "char 246:0": the watchdog's own device number from sysfs, the same for the legacy
    // /dev/watchdog as for the watchdog0 it stands for; empty where sysfs does not tell.
    std::string deviceNumber() const;

private:
    uint32_t sysfsDirectory(std::string &directory) const;
    uint32_t attributePath(const char *name, std::string &path) const;
    uint32_t open();
    uint32_t applyPeriod();
    uint32_t periodInForce(uint32_t &seconds) const;
    bool timeLeftRunning(double now, int64_t timeLeft);

    std::string node_;
    tervex::UniqueFd device_;
    std::optional<uint32_t> periodSeconds_;
    uint32_t countSeconds_ = 0; // 0: no count known, armed means running
    double lastPet_ = 0.0;
    std::optional<double> timeLeftZeroSince_; // when the driver's time left first read 0
};

} // namespace tervex_linux
