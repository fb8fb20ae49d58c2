#!/usr/bin/env bash
# CPU share of one core that the installed program uses while it polls both inputs: on Xvfb,
# both reading boxes are clicked, then user + system time is sampled over
# BENCH_POLL_SECONDS (default 60). The baseline window polls the same calls meanwhile.
# Usage: bench/polling_cpu.sh PROGRAM BASELINE RESULTS_DIR (with DISPLAY set).
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

program=$1 baseline=$2 results=$3
seconds=${BENCH_POLL_SECONDS:-60}
hz=$(getconf CLK_TCK)
mine=$results/polling-program.jsonl
theirs=$results/polling-baseline.jsonl

launch "$program" "$mine" "$results/polling.log"
program_pid=$LAUNCHED_PID
launch "$baseline" "$theirs" "$results/polling.log"
baseline_pid=$LAUNCHED_PID
trap 'kill "$program_pid" "$baseline_pid" 2>/dev/null || true' EXIT

window=$(window_of "$program_pid" "$ProgramTitle")
[[ -n $window ]] || fail "the program's window did not appear"
click "$window" DICheck
click "$window" ADCCheck
for _ in $(seq 50); do
    (($(count_op "$mine" DI_ReadAll) > 0 && $(count_op "$mine" AI_ReadAll) > 0)) && break
    sleep 0.1
done
(($(count_op "$mine" AI_ReadAll) > 0)) || fail "clicking the reading boxes did not start both readings"
sleep 1 # the first repaints of the readings are left out

start_ns=$(date +%s%N)
program_start=$(cpu_ticks "$program_pid")
baseline_start=$(cpu_ticks "$baseline_pid")
program_reads=$(count_op "$mine" DI_ReadAll)
baseline_reads=$(count_op "$theirs" DI_ReadAll)
sleep "$seconds"
program_used=$(($(cpu_ticks "$program_pid") - program_start))
baseline_used=$(($(cpu_ticks "$baseline_pid") - baseline_start))
program_reads=$(($(count_op "$mine" DI_ReadAll) - program_reads))
baseline_reads=$(($(count_op "$theirs" DI_ReadAll) - baseline_reads))
wall=$(awk -v ns="$(($(date +%s%N) - start_ns))" 'BEGIN { print ns / 1e9 }')

share() { awk -v used="$1" -v hz="$hz" -v wall="$wall" 'BEGIN { print 100 * used / hz / wall }'; }
rate() { awk -v n="$1" -v wall="$wall" 'BEGIN { print n / wall }'; }
figure "CPU while polling both inputs, ${seconds} s (Xvfb)" "$(share "$program_used")" \
    "$(share "$baseline_used")" "% of a core" at-most 0.5
figure "poll ticks a second in that time" "$(rate "$program_reads")" "$(rate "$baseline_reads")" \
    /s none -
