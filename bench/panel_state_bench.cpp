// The front panel's handling of one state reply, without painting: reading the line the
// benchmarks' feed sends (two virtual cards), and showing one card's entry on its panel, in
// sight on the offscreen platform.
#include <benchmark/benchmark.h>

#include "FeedState.h"
#include "panel/CardPanel.h"
#include "panel/ChannelReader.h"

namespace {

constexpr int kLines = 64; // different readings in each, as from a running program

std::vector<QByteArray> feedLines() {
    std::vector<QByteArray> lines;
    for (int sample = 0; sample < kLines; ++sample) {
        QByteArray line = stateLine(sample);
        line.chop(1); // the line break
        lines.push_back(line);
    }
    return lines;
}

void ReadStateReply(benchmark::State &state) {
    const std::vector<QByteArray> lines = feedLines();
    std::size_t next = 0;
    for (auto _ : state) {
        const ChannelLine line = readChannelLine(lines[next++ % lines.size()]);
        benchmark::DoNotOptimize(line.state.virtualCards.data());
    }
}
BENCHMARK(ReadStateReply)->Unit(benchmark::kMicrosecond);

void ShowStateReply(benchmark::State &state) {
    std::vector<StateReply> replies;
    for (const QByteArray &line : feedLines()) {
        replies.push_back(readChannelLine(line).state);
    }
    CardPanel panel(0, nullptr);
    panel.show(); // a panel out of sight keeps its state for when it comes into sight
    std::size_t next = 0;
    for (auto _ : state) {
        const StateReply &reply = replies[next++ % replies.size()];
        panel.showState(reply.virtualCards[0], reply.seconds);
    }
}
BENCHMARK(ShowStateReply)->Unit(benchmark::kMicrosecond);

} // namespace
