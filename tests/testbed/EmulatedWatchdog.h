// An emulated watchdog driver behind the watchdog core, as drivers/watchdog/watchdog_dev.c
// makes it: opening the node starts it, WDIOS_DISABLECARD stops it unless nowayout, a write
// pings it. The core's magic-close flag belongs to the watchdog, not to a file: every write
// clears it and a 'V' in the write sets it; the release of a running watchdog clears it and
// stops the watchdog if it was set (a release without it leaves the watchdog running, "watchdog
// did not stop!"); the release of a stopped watchdog and an open leave it as it is, so that a
// flag left on a stopped watchdog lets the next opener's unclean exit stop it. Releases by
// other processes on the testbed count as this process's own. WDIOC_SETTIMEOUT writes back the
// timeout the driver actually set. Its sysfs directory holds `state` and `timeout` as the core
// keeps them.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <linux/watchdog.h>

#include "testbed/LinuxTestbed.h"

namespace linux_testbed {

inline const std::string kWatchdogNode = std::string(kNodeDirectory) + "/watchdog0";
// The legacy node of the first watchdog: a misc device, 10:130.
inline const std::string kLegacyWatchdogNode = std::string(kNodeDirectory) + "/watchdog";

inline int intArgument(const std::vector<uint8_t> &data) {
    int value = 0;
    std::memcpy(&value, data.data(), std::min(data.size(), sizeof value));
    return value;
}

// The sysfs device of watchdog0 with its device number (247:0) and node, without a driver
// behind the node (a node the test then denies, or one that stays a plain file).
inline std::string
addWatchdogDevice(Testbed &testbed,
                  const std::vector<std::pair<std::string, std::string>> &attributes) {
    auto withNumber = attributes;
    withNumber.emplace_back("dev", "247:0");
    return testbed.addDevice("watchdog", "watchdog0", withNumber, {}, {{"DEVNAME", kWatchdogNode}});
}

// softdog's identity, and its module parameter soft_noboot as a kernel that shows it would
// (`value` "1", "0", "Y", ...).
inline const std::string kSoftdogIdentity = "Software Watchdog";
inline void setSoftdogNoBoot(Testbed &testbed, const std::string &value) {
    testbed.setFile("/sys/module/softdog/parameters/soft_noboot", value + "\n");
}

class EmulatedWatchdog {
public:
    explicit EmulatedWatchdog(
        Testbed &testbed, const std::vector<std::pair<std::string, std::string>> &attributes =
                              {{"identity", "iTCO_wdt"}, {"timeout", "30"}, {"fw_version", "7"}})
        : testbed_(testbed) {
        for (const auto &[name, value] : attributes) {
            if (name == "timeout") {
                timeout_ = std::stoi(value);
                hasTimeoutAttribute_ = true;
            }
        }
        auto withState = attributes;
        withState.emplace_back("state", "inactive");
        sysfs = addWatchdogDevice(testbed, withState);
        testbed.addDriverNode(kWatchdogNode, driver());
    }
    EmulatedWatchdog(const EmulatedWatchdog &) = delete;
    EmulatedWatchdog &operator=(const EmulatedWatchdog &) = delete;
    // umockdev tells of an open a moment after it: word that comes after the driver has gone
    // finds no driver.
    ~EmulatedWatchdog() {
        const std::lock_guard lock(link_->mutex);
        link_->driver = nullptr;
    }

    // The legacy /dev/watchdog for this watchdog (it is watchdog0), as the core registers it.
    void addLegacyNode() {
        testbed_.addDevice("misc", "watchdog", {{"dev", "10:130"}}, {},
                           {{"DEVNAME", kLegacyWatchdogNode}});
        testbed_.addDriverNode(kLegacyWatchdogNode, driver());
    }

    // The errno the driver answers `request` with from now on (0 unless told).
    void fail(unsigned long request, int error) {
        const std::lock_guard lock(mutex_);
        failures_[request] = error;
    }
    // The hardware's granularity: a timeout is rounded up to a multiple of it.
    void roundTimeoutTo(int seconds) {
        const std::lock_guard lock(mutex_);
        granularity_ = seconds;
    }
    // Built with nowayout: once started it cannot be stopped.
    void setNowayout() {
        const std::lock_guard lock(mutex_);
        nowayout_ = true;
    }

    // Waits until umockdev has told of the opens (a moment after each) and every file opened
    // on the node is released, here or in another process; false after five seconds.
    bool waitForRelease() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            testbed_.catchUp();
            std::unique_lock lock(mutex_);
            if (opens_ > 0 && opens_ == releases_) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            changed_.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
    bool active() const {
        const std::lock_guard lock(mutex_);
        return active_;
    }
    // The magic-close flag (_WDOG_ALLOW_RELEASE).
    bool allowRelease() const {
        const std::lock_guard lock(mutex_);
        return allowRelease_;
    }
    int timeout() const {
        const std::lock_guard lock(mutex_);
        return timeout_;
    }
    // What the core would print: "watchdog did not stop!", "nowayout prevents ...".
    std::vector<std::string> kernelLog() const {
        const std::lock_guard lock(mutex_);
        return kernelLog_;
    }

    // What reached the node, in order: "SETOPTIONS ENABLECARD", "SETTIMEOUT 4", "KEEPALIVE",
    // "write V", "write \\x00" (bytes outside printable ASCII as \xNN), ...
    std::vector<std::string> calls() const {
        std::vector<std::string> text;
        for (const auto &call : testbed_.calls()) {
            if (call.node == kWatchdogNode || call.node == kLegacyWatchdogNode) {
                text.push_back(describe(call));
            }
        }
        return text;
    }

    std::string sysfs;

private:
    struct Link {
        explicit Link(EmulatedWatchdog *self) : driver(self) {}
        std::mutex mutex;
        EmulatedWatchdog *driver;
    };

    NodeDriver driver() {
        const auto link = link_;
        const auto withDriver = [link](auto &&call) {
            const std::lock_guard lock(link->mutex);
            return link->driver ? call(*link->driver) : ENODEV;
        };
        return {[withDriver](unsigned long request, std::vector<uint8_t> &data) {
                    return withDriver(
                        [&](EmulatedWatchdog &self) { return self.ioctl(request, data); });
                },
                [withDriver](const std::vector<uint8_t> &data) {
                    return withDriver([&](EmulatedWatchdog &self) { return self.write(data); });
                },
                [withDriver] { withDriver([](EmulatedWatchdog &self) { return self.opened(); }); },
                [withDriver] {
                    withDriver([](EmulatedWatchdog &self) { return self.released(); });
                }};
    }

    int ioctl(unsigned long request, std::vector<uint8_t> &data) {
        const std::lock_guard lock(mutex_);
        if (const auto failure = failures_.find(request); failure != failures_.end()) {
            return failure->second;
        }
        switch (request) {
        case WDIOC_SETOPTIONS: {
            const int options = intArgument(data);
            if ((options & WDIOS_DISABLECARD) != 0) {
                if (const int error = stopLocked(); error != 0) {
                    return error;
                }
            }
            if ((options & WDIOS_ENABLECARD) != 0) {
                setActive(true);
            }
            return 0;
        }
        case WDIOC_SETTIMEOUT: {
            const int asked = intArgument(data);
            if (asked < 1) {
                return EINVAL;
            }
            timeout_ = (asked + granularity_ - 1) / granularity_ * granularity_;
            if (hasTimeoutAttribute_) {
                testbed_.setAttribute(sysfs, "timeout", std::to_string(timeout_));
            }
            [[fallthrough]];
        }
        case WDIOC_GETTIMEOUT:
            std::memcpy(data.data(), &timeout_, std::min(data.size(), sizeof timeout_));
            return 0;
        case WDIOC_KEEPALIVE:
            return 0;
        default:
            return ENOTTY;
        }
    }

    int write(const std::vector<uint8_t> &data) {
        const std::lock_guard lock(mutex_);
        if (!data.empty()) {
            allowRelease_ = std::find(data.begin(), data.end(), 'V') != data.end();
        }
        return 0;
    }

    int opened() {
        const std::lock_guard lock(mutex_);
        ++opens_;
        setActive(true);
        return 0;
    }

    int released() {
        {
            const std::lock_guard lock(mutex_);
            if (active_) {
                const bool allowed = std::exchange(allowRelease_, false);
                if (!allowed || stopLocked() != 0) {
                    kernelLog_.emplace_back("watchdog did not stop!");
                }
            }
            ++releases_;
        }
        changed_.notify_all();
        return 0;
    }

    int stopLocked() {
        if (active_ && nowayout_) {
            kernelLog_.emplace_back("nowayout prevents watchdog being stopped!");
            return EBUSY;
        }
        setActive(false);
        return 0;
    }

    void setActive(bool active) {
        active_ = active;
        testbed_.setAttribute(sysfs, "state", active ? "active" : "inactive");
    }

    static std::string describe(const DeviceCall &call) {
        switch (call.request) {
        case 0: {
            std::string text = "write ";
            for (const uint8_t byte : call.data) {
                if (byte >= 0x20 && byte < 0x7F) {
                    text += static_cast<char>(byte);
                } else {
                    constexpr const char *kHex = "0123456789abcdef";
                    text += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xF];
                }
            }
            return text;
        }
        case WDIOC_SETOPTIONS: {
            const int options = intArgument(call.data);
            return options == WDIOS_ENABLECARD    ? "SETOPTIONS ENABLECARD"
                   : options == WDIOS_DISABLECARD ? "SETOPTIONS DISABLECARD"
                                                  : "SETOPTIONS " + std::to_string(options);
        }
        case WDIOC_SETTIMEOUT:
            return "SETTIMEOUT " + std::to_string(intArgument(call.data));
        case WDIOC_KEEPALIVE:
            return "KEEPALIVE";
        case WDIOC_GETTIMEOUT:
            return "GETTIMEOUT";
        default:
            return "ioctl " + std::to_string(call.request);
        }
    }

    Testbed &testbed_;
    std::shared_ptr<Link> link_ = std::make_shared<Link>(this);
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<unsigned long, int> failures_;
    int timeout_ = 30;
    bool hasTimeoutAttribute_ = false;
    int granularity_ = 1;
    bool nowayout_ = false;
    bool active_ = false;
    bool allowRelease_ = false;
    int opens_ = 0;
    int releases_ = 0;
    std::vector<std::string> kernelLog_;
};

} // namespace linux_testbed
