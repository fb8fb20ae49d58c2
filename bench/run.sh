#!/usr/bin/env bash
# All benchmarks of the program, as one table: each figure, its baseline, the ratio, the bound
# and whether it is met, then a line for every bound that is not met.
# Usage: bench/run.sh BUILD_DIR (a release build configured with -DWDG_BUILD_BENCH=ON).
# BENCH_STARTUP_RUNS (default 20), BENCH_POLL_SECONDS (default 60) and BENCH_PANEL_SECONDS
# (default 30) shorten a quick run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
source "$here/common.sh"

build=$(cd "${1:?usage: bench/run.sh BUILD_DIR}" && pwd)
[[ -x $build/bench/startup_probe ]] || fail "no benchmarks in $build; configure with -DWDG_BUILD_BENCH=ON"
for tool in Xvfb xdotool jq umockdev-wrapper; do
    command -v "$tool" >/dev/null || fail "$tool is missing; run scripts/setup.sh test"
done

bash "$here/table_check.sh" || fail "the table would be printed wrongly; nothing measured"

results=$build/bench-results
rm -rf "$results"
mkdir -p "$results"
export BENCH_FIGURES=$results/figures.tsv
: >"$BENCH_FIGURES"

# The whole-process figures use the installed program, as a user starts it.
prefix=$build/bench-prefix
cmake --install "$build" --prefix "$prefix" >"$results/install.log"
program=$prefix/bin/wdg-sample
baseline=$build/bench/baseline_window

machine() {
    local cpu memory qt
    cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
    memory=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
    qt=$(pkg-config --modversion Qt6Core 2>/dev/null || echo unknown)
    echo "Machine: $(nproc) cores, $cpu, $memory, Qt $qt; load average $(cut -d' ' -f1-3 /proc/loadavg)"
}
machine >"$results/machine.txt"

echo "bench: in-process benchmarks (Google Benchmark, offscreen)..." >&2
bash "$here/in_process.sh" "$build" "$results"
start_xvfb || fail "no X display for the whole-process figures"
trap stop_xvfb EXIT
echo "bench: start-up, ${BENCH_STARTUP_RUNS:-20} runs each on Xvfb and offscreen..." >&2
bash "$here/startup.sh" "$program" "$baseline" "$build/bench/startup_probe" "$results"
echo "bench: CPU while polling, ${BENCH_POLL_SECONDS:-60} s..." >&2
bash "$here/polling_cpu.sh" "$program" "$baseline" "$results"
echo "bench: the front panel's CPU and the program's beside it, ${BENCH_PANEL_SECONDS:-30} s each..." >&2
bash "$here/panel_cpu.sh" "$program" "$prefix/bin/wdg-virtual-card" "$baseline" \
    "$build/bench/panel_feed" "$build/bench/plot_window" "$build/bench/request_window" "$results"
echo "bench: timing test in real time, about 10 s..." >&2
bash "$here/watchdog_timing.sh" "$program" "$results"
echo "bench: wdg-check's whole run on one and on eight cards, about 40 s..." >&2
bash "$here/check_run.sh" "$prefix/bin/wdg-check" "$results"

cat "$results/machine.txt"
bash "$here/table.sh" "$BENCH_FIGURES"
echo
echo "Raw results: $results"
