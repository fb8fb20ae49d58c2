// One poll tick with both readings on, against a Linux card on umockdev's emulated devices:
// the card library's share of the tick (read back the outputs and read the inputs through GPIO
// line ioctls, read the six analog channels from hwmon sysfs), and as its baseline the same
// kernel calls made bare, which is what the emulation itself costs. Runs under
// umockdev-wrapper.
#include <benchmark/benchmark.h>

#include <array>

#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "linux_card.h"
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

    tervex_linux::LinuxCardConfig config() const {
        tervex_linux::LinuxCardConfig card;
        card.watchdog = kWatchdogNode;
        tervex_linux::HwmonConfig hwmon;
        hwmon.chip = "wdgboard";
        hwmon.temperature = kChannels[0];
        for (std::size_t i = 0; i < kChannels.size(); ++i) {
            hwmon.analog[i] = kChannels[i];
        }
        card.hwmon = hwmon;
        card.gpio = tervex_linux::GpioConfig{
            kChipNode, {10u, 11u, 12u, 13u, 14u, 15u}, {20u, 21u, 22u, 23u, 24u}};
        return card;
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
    tervex_linux::LinuxCard card(board.config());
    card.setAnalogEnabled(0, true);
    uint32_t cell = 0;
    uint8_t levels = 0;
    tervex::AnalogValues values{};
    for (auto _ : state) {
        if (card.readOutputs(0, cell) != 0 || card.readInputs(0, levels) != 0 ||
            card.readAnalog(0, values) != 0) {
            state.SkipWithError("a call of the tick failed");
            break;
        }
        benchmark::DoNotOptimize(values);
    }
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
