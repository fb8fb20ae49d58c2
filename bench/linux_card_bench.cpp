// One poll tick of the window with both readings on, against a Linux card on umockdev's
// emulated devices (read back the outputs and read the inputs through GPIO line ioctls, read the
// six analog channels from hwmon sysfs, show them), and as its baseline the same kernel calls
// made bare, which is what the emulation itself costs. Runs under umockdev-wrapper.
#include <benchmark/benchmark.h>

#include <array>

#include <QCheckBox>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "app/MainUnit.h"
#include "bench/BenchWindow.h"
#include "tervex_sim.h"
#include "testbed/EmulatedDevices.h"

namespace {

using namespace linux_testbed;

const std::array<const char *, TERVEX_ANALOG_COUNT> kChannels = {"temp1", "humidity1", "in1",
                                                                 "in2",   "in3",       "in4"};

// The emulated board: a watchdog, a hwmon chip with the six channels, a GPIO chip.
class Board {
public:
    Board() : watchdog_(testbed), chip(testbed) {
        testbed.addDevice("hwmon", "hwmon0",
                          {{"name", "wdgboard"},
                           {"temp1_input", "41500"},
                           {"humidity1_input", "40250"},
                           {"in1_input", "12100"},
                           {"in2_input", "3310"},
                           {"in3_input", "720"},
                           {"in4_input", "900"}});
    }

    // The card file: the Linux card first, so that the window selects it.
    std::string cardFile() const {
        nlohmann::json analog = nlohmann::json::array();
        for (const char *channel : kChannels) {
            analog.push_back(channel);
        }
        const nlohmann::json linuxCard = {
            {"watchdog", kWatchdogNode},
            {"hwmon", {{"chip", "wdgboard"}, {"temperature", kChannels[0]}, {"analog", analog}}},
            {"gpio",
             {{"chip", kChipNode},
              {"inputs", {10, 11, 12, 13, 14, 15}},
              {"outputs", {20, 21, 22, 23, 24}}}}};
        return nlohmann::json{{"cards", {{{"linux", linuxCard}}, nlohmann::json::object()}}}.dump();
    }

    Testbed testbed;

private:
    EmulatedWatchdog watchdog_;

public:
    EmulatedGpioChip chip;
};

bool emulated(benchmark::State &state, Board &board) {
    if (!emulationActive(board.testbed)) {
        state.SkipWithError("run under umockdev-wrapper: /sys does not reach the testbed");
        return false;
    }
    return true;
}

void LinuxCardPollTick(benchmark::State &state) {
    Board board;
    if (!emulated(state, board)) {
        return;
    }
    if (!tervex_sim::loadScenario(board.cardFile()).empty()) {
        state.SkipWithError("the card file was refused");
        return;
    }
    const auto form = quietWindow();
    form->DICheck->setChecked(true);
    form->ADCCheck->setChecked(true);
    paintPending();
    for (auto _ : state) {
        form->PollTimeTimer();
        paintPending();
    }
    tervex_sim::loadDefaultCards();
}

// Two GET_VALUES on a line request and an open, read and close of each channel's attribute.
void BareKernelCallsOfATick(benchmark::State &state) {
    Board board;
    if (!emulated(state, board)) {
        return;
    }
    const int chip = ::open(kChipNode.c_str(), O_RDWR | O_CLOEXEC);
    gpio_v2_line_request request{};
    request.num_lines = 11;
    if (chip < 0 || ::ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request) != 0) {
        state.SkipWithError("no line request");
        return;
    }
    std::array<std::string, TERVEX_ANALOG_COUNT> paths;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        paths[i] = std::string("/sys/class/hwmon/hwmon0/") + kChannels[i] + "_input";
    }
    std::array<char, 64> text{};
    for (auto _ : state) {
        for (const uint64_t mask : {uint64_t{0x7C0}, uint64_t{0x3F}}) {
            gpio_v2_line_values values{};
            values.mask = mask;
            ::ioctl(request.fd, GPIO_V2_LINE_GET_VALUES_IOCTL, &values);
        }
        for (const auto &path : paths) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(::read(fd, text.data(), text.size()));
            ::close(fd);
        }
    }
    ::close(request.fd);
    ::close(chip);
}

BENCHMARK(LinuxCardPollTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareKernelCallsOfATick)->Unit(benchmark::kMicrosecond);

} // namespace
