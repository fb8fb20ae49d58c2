// The program's timing beside tools that flood the live channel: no tool, a tool that sends
// state requests as fast as it can and reads nothing, and one that reads every reply. For
// each: the cost of one poll tick, and, in real time, the spacing of the timing test's pets and
// of the poll ticks that run beside it.
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "app/MainUnit.h"
#include "bench/BenchWindow.h"
#include "tervex_sim.h"
#include "tests/ChannelFlood.h"
#include "tests/FormControls.h"
#include "tests/TimerTick.h"

namespace {

// The poll period the window sets on PollTime.
constexpr std::chrono::milliseconds kPollPeriod{100};

// The tool beside the program, by the benchmark's argument.
std::unique_ptr<ChannelFlood> floodOf(int64_t kind, const std::string &path) {
    if (kind == 0) {
        return nullptr;
    }
    return std::make_unique<ChannelFlood>(path, kind == 1 ? ChannelFlood::Reads::Nothing
                                                          : ChannelFlood::Reads::Everything);
}

// The channel at a path of this process's own while the benchmark runs.
class ChannelOpen {
public:
    ChannelOpen() : path_("/tmp/wdg-fairness-" + std::to_string(getpid()) + ".sock") {
        problem_ = tervex_sim::setChannelPath(path_);
    }
    ~ChannelOpen() { tervex_sim::setChannelPath(""); }
    ChannelOpen(const ChannelOpen &) = delete;
    ChannelOpen &operator=(const ChannelOpen &) = delete;

    const std::string &path() const { return path_; }
    const std::string &problem() const { return problem_; }

private:
    std::string path_;
    std::string problem_;
};

void pollingWindow(TMainForm &form) {
    giveLog(form, form.selectedCard(), kSmallLog);
    const FormControls ui(form);
    ui.DICheck->setChecked(true);
    ui.ADCCheck->setChecked(true);
    paintPending();
}

void PollTickBesideChannelTool(benchmark::State &state) {
    const auto form = quietWindow();
    pollingWindow(*form);
    const FormControls ui(*form);
    const ChannelOpen channel;
    if (!channel.problem().empty()) {
        state.SkipWithError(channel.problem().c_str());
        return;
    }
    const auto flood = floodOf(state.range(0), channel.path());
    for (auto _ : state) {
        deliverTick(ui.PollTime);
        paintPending();
    }
}

// The largest distance of successive times (seconds) from `spacingMs`, in milliseconds.
double worstSpacing(const std::vector<double> &times, double spacingMs) {
    double worst = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        worst = std::max(worst, std::abs((times[i] - times[i - 1]) * 1000 - spacingMs));
    }
    return worst;
}

std::vector<double> timesOf(const char *op) {
    std::vector<double> times;
    for (const auto &line : tervex_sim::callsOf(op)) {
        times.push_back(nlohmann::json::parse(line)["t"].get<double>());
    }
    return times;
}

// The timing test's five pets (the first 1 s after the start), with the poll timer running and
// both readings on.
void TimingTestBesideChannelTool(benchmark::State &state) {
    const ChannelOpen channel;
    if (!channel.problem().empty()) {
        state.SkipWithError(channel.problem().c_str());
        return;
    }
    for (auto _ : state) {
        const auto form = quietWindow();
        pollingWindow(*form);
        const FormControls ui(*form);
        const auto flood = floodOf(state.range(0), channel.path());
        tervex_sim::recordCalls(true);
        // The window's own poll period: the quiet window holds its timer at an hour.
        ui.PollTime->start(kPollPeriod);
        ui.GoWDGButton->click();
        QEventLoop loop;
        QTimer::singleShot(5600, &loop, &QEventLoop::quit);
        loop.exec();
        ui.PollTime->stop();
        ui.CancelWDGButton->click();
        const auto pets = timesOf("WDG_Pet");
        const auto ticks = timesOf("DI_ReadAll");
        tervex_sim::recordCalls(false);
        state.counters["pets"] = static_cast<double>(pets.size());
        state.counters["pet_worst_ms"] = worstSpacing(pets, 1000);
        state.counters["ticks"] = static_cast<double>(ticks.size());
        state.counters["tick_worst_ms"] = worstSpacing(ticks, ui.PollTime->interval());
    }
}

// 0: no tool, 1: a tool that reads nothing, 2: a tool that reads every reply.
BENCHMARK(PollTickBesideChannelTool)
    ->ArgName("tool")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(TimingTestBesideChannelTool)
    ->ArgName("tool")
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
