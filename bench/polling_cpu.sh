#!/usr/bin/env bash
# CPU share of one core that the installed program uses while it polls both inputs: on Xvfb,
# both reading boxes are clicked, then the run time of its threads is taken over
# BENCH_POLL_SECONDS (default 60). The baseline window polls meanwhile, making the same calls and
# setting the same texts on as many labels at each tick of the same 100 ms timer; the bound is
# 1.5 times its share in the same seconds.
# Usage: bench/polling_cpu.sh PROGRAM BASELINE RESULTS_DIR (with DISPLAY set).
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

program=$1 baseline=$2 results=$3
seconds=${BENCH_POLL_SECONDS:-60}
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

program_reads=$(count_op "$mine" DI_ReadAll)
baseline_reads=$(count_op "$theirs" DI_ReadAll)
cpu_shares "$seconds" "$program_pid" "$baseline_pid"
program_reads=$(($(count_op "$mine" DI_ReadAll) - program_reads))
baseline_reads=$(($(count_op "$theirs" DI_ReadAll) - baseline_reads))

figure "CPU while polling both inputs, ${seconds} s (Xvfb; baseline: bare window, same label work)" \
    "${CPU_SHARES[0]}" "${CPU_SHARES[1]}" "% of a core" ratio 1.5
figure "poll ticks a second in that time" "$(per_second "$program_reads")" "$(per_second "$baseline_reads")" \
    /s none -
