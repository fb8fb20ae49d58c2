// One poll tick of the window with both readings on, against a Linux card on umockdev's
// emulated devices (read back the outputs and read the inputs through GPIO line ioctls, read the
// six analog channels from hwmon sysfs, show them), and as its baseline the same kernel calls
// made bare, which is what the emulation itself costs. Runs under umockdev-wrapper.
#include <benchmark/benchmark.h>

#include <array>
#include <ctime>
#include <memory>
#include <string>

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
#include "tests/FormControls.h"
#include "tests/TimerTick.h"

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

// The kernel calls a tick makes, made bare: two GET_VALUES on a line request and an open, read
// and close of each channel's attribute.
class BareCalls {
public:
    BareCalls() {
        chip_ = ::open(kChipNode.c_str(), O_RDWR | O_CLOEXEC);
        request_.num_lines = 11;
        if (chip_ >= 0 && ::ioctl(chip_, GPIO_V2_GET_LINE_IOCTL, &request_) != 0) {
            request_.fd = -1;
        }
        for (std::size_t i = 0; i < paths_.size(); ++i) {
            paths_[i] = std::string("/sys/class/hwmon/hwmon0/") + kChannels[i] + "_input";
        }
    }
    BareCalls(const BareCalls &) = delete;
    BareCalls &operator=(const BareCalls &) = delete;
    ~BareCalls() {
        if (request_.fd >= 0) {
            ::close(request_.fd);
        }
        if (chip_ >= 0) {
            ::close(chip_);
        }
    }

    bool ready() const { return chip_ >= 0 && request_.fd > 0; }

    void run() {
        for (const uint64_t mask : {uint64_t{0x7C0}, uint64_t{0x3F}}) {
            gpio_v2_line_values values{};
            values.mask = mask;
            ::ioctl(request_.fd, GPIO_V2_LINE_GET_VALUES_IOCTL, &values);
        }
        for (const auto &path : paths_) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(::read(fd, text_.data(), text_.size()));
            ::close(fd);
        }
    }

private:
    int chip_ = -1;
    gpio_v2_line_request request_{};
    std::array<std::string, TERVEX_ANALOG_COUNT> paths_;
    std::array<char, 64> text_{};
};

// The window on the board's Linux card with both boxes checked, or nullptr (the state says why).
std::unique_ptr<TMainForm> pollingWindow(benchmark::State &state, Board &board) {
    if (!emulated(state, board)) {
        return nullptr;
    }
    if (!tervex_sim::loadScenario(board.cardFile()).empty()) {
        state.SkipWithError("the card file was refused");
        return nullptr;
    }
    auto form = quietWindow();
    const FormControls ui(*form);
    ui.DICheck->setChecked(true);
    ui.ADCCheck->setChecked(true);
    paintPending();
    return form;
}

void LinuxCardPollTick(benchmark::State &state) {
    Board board;
    if (const auto form = pollingWindow(state, board)) {
        const FormControls ui(*form);
        for (auto _ : state) {
            deliverTick(ui.PollTime);
            paintPending();
        }
    }
    tervex_sim::loadDefaultCards();
}

void BareKernelCallsOfATick(benchmark::State &state) {
    Board board;
    if (!emulated(state, board)) {
        return;
    }
    BareCalls bare;
    if (!bare.ready()) {
        state.SkipWithError("no line request");
        return;
    }
    for (auto _ : state) {
        bare.run();
    }
}

// Seconds of `clock` now.
double seconds(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The tick and its bare kernel calls in turn, so that both see the same load on the machine:
// what the tick costs beyond the calls is the window's and the card library's own share, in
// time and in the window thread's CPU, averaged over the iterations.
void LinuxCardShareOfATick(benchmark::State &state) {
    Board board;
    const auto form = pollingWindow(state, board);
    BareCalls bare;
    if (form && !bare.ready()) {
        state.SkipWithError("no line request");
    } else if (form) {
        const FormControls ui(*form);
        double beyondTime = 0.0;
        double beyondCpu = 0.0;
        for (auto _ : state) {
            const double wall0 = seconds(CLOCK_MONOTONIC);
            const double cpu0 = seconds(CLOCK_THREAD_CPUTIME_ID);
            deliverTick(ui.PollTime);
            paintPending();
            const double wall1 = seconds(CLOCK_MONOTONIC);
            const double cpu1 = seconds(CLOCK_THREAD_CPUTIME_ID);
            bare.run();
            const double wall2 = seconds(CLOCK_MONOTONIC);
            const double cpu2 = seconds(CLOCK_THREAD_CPUTIME_ID);
            beyondTime += (wall1 - wall0) - (wall2 - wall1);
            beyondCpu += (cpu1 - cpu0) - (cpu2 - cpu1);
        }
        using benchmark::Counter;
        state.counters["beyond_us"] = Counter(beyondTime * 1e6, Counter::kAvgIterations);
        state.counters["beyond_cpu_us"] = Counter(beyondCpu * 1e6, Counter::kAvgIterations);
    }
    tervex_sim::loadDefaultCards();
}

BENCHMARK(LinuxCardPollTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareKernelCallsOfATick)->Unit(benchmark::kMicrosecond);
BENCHMARK(LinuxCardShareOfATick)->Unit(benchmark::kMicrosecond);

} // namespace
