// A kernel watchdog: identity and time left from its sysfs directory, which needs no open
// device; the device node is opened only by start (opening arms most watchdogs) and closed by
// stop with the magic close, so that a stopped watchdog stays stopped.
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
    // Stops a watchdog that is still armed, as stop does.
    ~KernelWatchdog();

    uint32_t identity(std::string &text) const;
    // 0 on kernels that do not report it.
    uint32_t firmwareVersion(uint32_t &version) const;
    // Kept for the next start, and applied at once while armed; whole seconds, rounded up.
    uint32_t setPeriodMs(uint32_t periodMs);
    uint32_t start(double now);
    uint32_t pet(double now);
    // EBUSY when the driver refuses to stop (nowayout): the watchdog then stays open and armed.
    uint32_t stop();
    // Armed and not timed out: the driver's time left where it has one, else the count since
    // the last pet against the period in force.
    uint32_t running(double now, bool &running) const;

private:
    uint32_t applyPeriod();
    uint32_t periodInForce(uint32_t &seconds) const;
    // `fallback` for an attribute the driver lacks, ENODEV when the device is gone.
    template <class Value> uint32_t missingAttribute(Value fallback, Value &value) const;

    std::string node_;
    std::string sysfs_;
    UniqueFd device_;
    std::optional<uint32_t> periodSeconds_;
    uint32_t countSeconds_ = 0; // 0: no count known, armed means running
    double lastPet_ = 0.0;
};

} // namespace tervex_linux
