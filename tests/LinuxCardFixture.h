// Shared set-up of the Linux card suites: a umockdev testbed with an emulated watchdog whose
// driver answers like the kernel's watchdog core, and readable records of what reached it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <linux/watchdog.h>

#include "LinuxTestbed.h"
#include "linux_card.h"

namespace linux_testbed {

inline const std::string kWatchdogNode = std::string(kNodeDirectory) + "/watchdog0";

inline int intArgument(const std::vector<uint8_t> &data) {
    int value = 0;
    std::memcpy(&value, data.data(), std::min(data.size(), sizeof value));
    return value;
}

// A watchdog driver: answers the ioctls of the watchdog core, each with the errno the test
// chose for it (0 unless told).
class EmulatedWatchdog {
public:
    explicit EmulatedWatchdog(
        Testbed &testbed,
        std::vector<std::pair<std::string, std::string>> attributes = {{"identity", "iTCO_wdt"},
                                                                       {"timeout", "30"},
                                                                       {"fw_version", "7"}})
        : testbed_(testbed) {
        sysfs = testbed.addDevice("watchdog", "watchdog0", attributes);
        testbed.addIoctlNode(kWatchdogNode, [this](unsigned long request, std::vector<uint8_t> &) {
            const std::lock_guard lock(mutex_);
            const auto failure = failures_.find(request);
            return failure == failures_.end() ? 0 : failure->second;
        });
    }

    void fail(unsigned long request, int error) {
        const std::lock_guard lock(mutex_);
        failures_[request] = error;
    }

    // What reached the node, in order: "SETOPTIONS ENABLECARD", "SETTIMEOUT 4", "KEEPALIVE",
    // "write V", ...
    std::vector<std::string> calls() const {
        std::vector<std::string> text;
        for (const auto &call : testbed_.calls()) {
            if (call.node == kWatchdogNode) {
                text.push_back(describe(call));
            }
        }
        return text;
    }

    std::string sysfs;

private:
    static std::string describe(const DeviceCall &call) {
        switch (call.request) {
        case 0:
            return "write " + std::string(call.data.begin(), call.data.end());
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
    mutable std::mutex mutex_;
    std::map<unsigned long, int> failures_;
};

class LinuxCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the preload library these paths would be the machine's own.
        ASSERT_TRUE(emulationActive(testbed))
            << "run under umockdev-wrapper: /sys does not reach the testbed";
    }

    static tervex_linux::LinuxCardConfig watchdogOnly() {
        tervex_linux::LinuxCardConfig config;
        config.watchdog = kWatchdogNode;
        return config;
    }

    Testbed testbed;
};

} // namespace linux_testbed
