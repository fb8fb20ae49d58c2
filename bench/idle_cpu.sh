#!/usr/bin/env bash
# CPU share of one core that the window uses while it polls unattended: both reading boxes
# clear, so each 100 ms tick reads back the outputs of card 0 and nothing else.
# Usage: bench/idle_cpu.sh BUILD_DIR; BENCH_IDLE_SECONDS sets the measured time (default 60).
set -euo pipefail

build=${1:?usage: bench/idle_cpu.sh BUILD_DIR}
seconds=${BENCH_IDLE_SECONDS:-60}
settle=1 # start-up is left out of the measured time
program=$build/wdg-sample
[[ -x $program ]] || { echo "idle_cpu.sh: no program at $program" >&2; exit 1; }
hz=$(getconf CLK_TCK)

# The two default virtual cards, no trace file.
env -u TERVEX_SIM_CONFIG -u TERVEX_SIM_TRACE QT_QPA_PLATFORM=offscreen "$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

# utime + stime of the program so far, in clock ticks (fields 14 and 15 of /proc/PID/stat).
cpu_ticks() {
    local stat
    stat=$(<"/proc/$pid/stat") || { echo "idle_cpu.sh: the program ended early" >&2; exit 1; }
    read -r -a fields <<<"${stat##*) }" # the fields after the command name, from field 3
    echo $((fields[11] + fields[12]))
}

now_ns() { date +%s%N; }

sleep "$settle"
start_ticks=$(cpu_ticks)
start_ns=$(now_ns)
sleep "$seconds"
end_ticks=$(cpu_ticks)
end_ns=$(now_ns)
kill "$pid"
wait "$pid" 2>/dev/null || true
trap - EXIT

awk -v startup="$start_ticks" -v used="$((end_ticks - start_ticks))" -v hz="$hz" \
    -v ns="$((end_ns - start_ns))" -v settle="$settle" 'BEGIN {
    wall = ns / 1e9
    printf "\nIdle polling: wdg-sample offscreen, boxes clear (readback only, as it runs unattended)\n"
    printf "| %-34s | %12s |\n", "figure", "value"
    printf "|%s|%s|\n", "------------------------------------", "--------------"
    printf "| %-34s | %10.1f s |\n", "measured time", wall
    printf "| %-34s | %9.0f ms |\n", "CPU time in it", used * 1000 / hz
    printf "| %-34s | %10.2f %% |\n", "CPU of one core", 100 * used / hz / wall
    printf "| %-34s | %9.0f ms |\n", "CPU for start-up (first " settle " s)", startup * 1000 / hz
    printf "| %-34s | %9.0f ms |\n", "resolution (one clock tick)", 1000 / hz
}'
