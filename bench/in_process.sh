#!/usr/bin/env bash
# The Google Benchmark suites of the window, in process and offscreen: the medians of five
# repetitions, into the figures, and each suite's own output into the results folder.
# Usage: bench/in_process.sh BUILD_DIR RESULTS_DIR
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

build=$1 results=$2

# suite NAME [OPTION...]: runs one suite with the given options beside the common ones.
suite() {
    local suite=$1
    shift
    env -u TERVEX_SIM_CONFIG -u TERVEX_SIM_TRACE QT_QPA_PLATFORM=offscreen "$build/bench/$suite" \
        --benchmark_report_aggregates_only=true "$@" \
        --benchmark_out="$results/$suite.json" --benchmark_out_format=json \
        >"$results/$suite.txt" 2>&1 || fail "$suite failed, see $results/$suite.txt"
}
for name in window_bench poll_tick_bench poll_tick_panel_bench log_bench plot_bench panel_state_bench; do
    suite "$name" --benchmark_repetitions=5
done
# The ticks beside channel tools are compared with each other: their repetitions are
# interleaved, so that a change in the machine's load falls on all of them alike.
suite channel_fairness_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true

# The Linux card on emulated devices: umockdev's preload library sends /sys and /dev to its
# testbed.
env -u TERVEX_SIM_CONFIG -u TERVEX_SIM_TRACE QT_QPA_PLATFORM=offscreen \
    umockdev-wrapper "$build/bench/linux_card_bench" \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/linux_card_bench.json" --benchmark_out_format=json \
    >"$results/linux_card_bench.txt" 2>&1 || fail "linux_card_bench failed, see $results/linux_card_bench.txt"

# median SUITE RUN [FIELD]: the median of a benchmark run's real time (or of a counter).
run_median() {
    jq -r --arg run "$2" --arg field "${3:-real_time}" \
        '.benchmarks[] | select(.run_name == $run and .aggregate_name == "median") | .[$field]' \
        "$results/$1.json"
}

figure "widgets in the window" "$(run_median window_bench BuildWindow widgets)" \
    "$("$build/bench/baseline_window" --widgets -platform offscreen 2>/dev/null)" widgets same -

tick() { run_median poll_tick_bench "PollTick/log_chars:$1/readings:$2"; }
figure "poll tick, both boxes checked, 10 KB log" "$(tick 10240 1)" - µs none -
figure "poll tick, both boxes checked, 1 MB log" "$(tick 1048576 1)" "$(tick 10240 1)" µs ratio 1.2
figure "poll tick, both boxes checked, 10 MB log" "$(tick 10485760 1)" "$(tick 10240 1)" µs ratio 1.2
figure "poll tick, both boxes clear, 10 KB log" "$(tick 10240 0)" - µs none -
figure "poll tick, both boxes checked, a front panel connected" \
    "$(run_median poll_tick_panel_bench PollTickWithPanel)" "$(tick 10240 1)" µs ratio 1.2

# Tools flooding the live channel: 1 reads nothing, 2 reads every reply; 0 is no tool, in the
# same run. The timing test runs once per tool, in real time.
beside() { run_median channel_fairness_bench "PollTickBesideChannelTool/tool:$1"; }
timing() {
    jq -r --arg run "TimingTestBesideChannelTool/tool:$1/" --arg field "$2" \
        '[.benchmarks[] | select(.run_name | startswith($run))][0][$field]' \
        "$results/channel_fairness_bench.json"
}
tools=("no channel tool" "a channel tool flooding without reading"
    "a channel tool flooding and reading")
figure "poll tick, ${tools[0]}" "$(beside 0)" - µs none -
for tool in 1 2; do
    figure "poll tick beside ${tools[tool]}" "$(beside "$tool")" "$(beside 0)" µs ratio 1.2
done
# The poll timer is a coarse timer (up to 5 % late): its ticks beside a tool may stray at most
# 2 ms further than they do without one.
ticks_alone=$(timing 0 tick_worst_ms)
figure "poll tick spacing, worst distance from 100 ms, ${tools[0]}" "$ticks_alone" - ms none -
for tool in 0 1 2; do
    figure "pet spacing, worst distance from 1000 ms, ${tools[tool]}" \
        "$(timing "$tool" pet_worst_ms)" 0 ms within 2
done
for tool in 1 2; do
    figure "poll tick spacing, worst distance from 100 ms, ${tools[tool]}" \
        "$(timing "$tool" tick_worst_ms)" "$ticks_alone" ms at-most \
        "$(awk -v alone="$ticks_alone" 'BEGIN { print alone + 2 }')"
done
# The panel's plot as a new sample moves it on by a column.
figure "front panel plot repaint, 900 px, five minutes of readings, a column on" "$(run_median plot_bench PlotRepaint)" - \
    µs none -
figure "front panel: a state reply of two cards read" "$(run_median panel_state_bench ReadStateReply)" - µs none -
figure "front panel: one card's entry shown (no painting)" "$(run_median panel_state_bench ShowStateReply)" - \
    µs none -

add() { run_median log_bench "AddCardLog/log_chars:$1/iterations:200"; }
figure "AddCardLog to the selected card, 1 MB log" "$(add 1048576)" "$(add 10240)" µs ratio 2
figure "AddCardLog to the selected card, 10 MB log" "$(add 10485760)" "$(add 10240)" µs ratio 2

switch() { run_median log_bench "CardSwitch/log_chars:$1" | awk '{ print $1 / 1000 }'; }
# Growing no faster than the log: from each size to the next, at most the log's own factor.
figure "card switch, 10 KB log" "$(switch 10240)" - ms none -
figure "card switch, 1 MB log (baseline 10 KB)" "$(switch 1048576)" "$(switch 10240)" ms ratio 102.4
figure "card switch, 10 MB log (baseline 1 MB)" "$(switch 10485760)" "$(switch 1048576)" ms ratio 10

# The bare kernel calls are what umockdev's emulation costs: one socket round trip to its
# thread per ioctl, its wrappers around every file call. What the tick costs beyond them, made in
# turn with them in one run, is the card library's and the window's own share.
linux_tick() { run_median linux_card_bench LinuxCardPollTick; }
bare_calls() { run_median linux_card_bench BareKernelCallsOfATick; }
beyond_bare() { run_median linux_card_bench LinuxCardShareOfATick "$1"; }
figure "poll tick against a Linux card on umockdev, both boxes checked" "$(linux_tick)" \
    "$(bare_calls)" µs ratio 1.2
figure "the same, window thread CPU beyond its bare kernel calls" "$(beyond_bare beyond_cpu_us)" - \
    µs at-most 50
figure "the same, time beyond its bare kernel calls" "$(beyond_bare beyond_us)" - µs at-most 50
