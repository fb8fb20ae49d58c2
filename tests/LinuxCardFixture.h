// Shared set-up of the Linux card suites: a umockdev testbed that /sys and /dev reach.
#pragma once

#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "linux_card.h"
#include "testbed/EmulatedDevices.h"

namespace linux_testbed {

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

    // An empty regular file in the testbed's folder but outside its /dev, which umockdev leaves a
    // plain file: what a card file naming a file by mistake reaches. Its contents are
    // testbed.fileContents("/" + name).
    std::string plainFile(const std::string &name) const {
        std::string path = testbed.root() + "/" + name;
        const std::ofstream file(path);
        return path;
    }

    Testbed testbed;
};

} // namespace linux_testbed
