#!/usr/bin/env bash
# What the front panel costs, on Xvfb over BENCH_PANEL_SECONDS (default 30) each:
# - the panel's own CPU with its plot full (five minutes of readings from bench/panel_feed),
#   beside a bare Qt window at rest and a window repainting a 900-pixel plot twice a second
#   (bench/plot_window), in the same seconds; bound: three times the bare window plus the
#   plot window;
# - the program's CPU with a panel attached, beside the same program without one, both
#   running in the same seconds; bound: 1.2 times it.
# Usage: bench/panel_cpu.sh PROGRAM PANEL BASELINE FEED PLOT_WINDOW RESULTS_DIR (DISPLAY set).
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

program=$1 panel=$2 baseline=$3 feed=$4 plot_window=$5 results=$6
seconds=${BENCH_PANEL_SECONDS:-30}
log=$results/panel.log
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
readonly PanelTitle='Card front panel'

# CPU share of one core that each of the processes used over $seconds, one a line: the run
# time its threads gained meanwhile (a thread started meanwhile counts from nothing).
shares() {
    local pid i wall start_ns
    i=0
    for pid in "$@"; do
        thread_run_ns "$pid" >"$work/start.$i"
        i=$((i + 1))
    done
    start_ns=$(date +%s%N)
    sleep "$seconds"
    wall=$(($(date +%s%N) - start_ns))
    i=0
    for pid in "$@"; do
        thread_run_ns "$pid" | awk -v wall="$wall" '
            FNR == NR { before[$1] = $2; next }
            { used += $2 - before[$1] }
            END { print 100 * used / wall }' "$work/start.$i" -
        i=$((i + 1))
    done
}

peak_kb() { awk '/^VmHWM/ { print $2 }' "/proc/$1/status"; }

# The panel with a full plot, beside a bare window at rest.
"$feed" "$work/feed.sock" 2>>"$log" &
pids+=($!)
for _ in $(seq 50); do [[ -S $work/feed.sock ]] && break; sleep 0.1; done
QT_QPA_PLATFORM=xcb "$panel" --socket "$work/feed.sock" 2>>"$log" &
panel_pid=$!
pids+=("$panel_pid")
QT_QPA_PLATFORM=xcb "$baseline" --idle 2>>"$log" &
idle_pid=$!
pids+=("$idle_pid")
QT_QPA_PLATFORM=xcb "$plot_window" 2>>"$log" &
plot_pid=$!
pids+=("$plot_pid")
[[ -n $(window_of "$panel_pid" "$PanelTitle") ]] || fail "the panel's window did not appear"
[[ -n $(window_of "$idle_pid" "$BaselineTitle") ]] || fail "the bare window did not appear"
[[ -n $(window_of "$plot_pid" "Plot window") ]] || fail "the plot window did not appear"
sleep 2 # the panel takes in the five minutes of readings
read -r -d '' panel_share idle_share plot_share < <(shares "$panel_pid" "$idle_pid" "$plot_pid") || true
bound=$(awk -v idle="$idle_share" -v plot="$plot_share" 'BEGIN { printf "%.3f", 3 * idle + plot }')
figure "window repainting a 900-pixel plot twice a second (Xvfb)" "$plot_share" - "% of a core" none -
figure "front panel CPU, plot full (Xvfb; bound 3 × bare window + the plot window)" \
    "$panel_share" "$idle_share" "% of a core" at-most "$bound"
figure "front panel peak memory (bare window at rest as baseline)" \
    "$(awk -v kb="$(peak_kb "$panel_pid")" 'BEGIN { print kb / 1024 }')" \
    "$(awk -v kb="$(peak_kb "$idle_pid")" 'BEGIN { print kb / 1024 }')" MB none -
kill "$panel_pid" "$idle_pid" "$plot_pid"

# The program with a panel attached, beside the same program without one.
env -u TERVEX_SIM_CONFIG TERVEX_SIM_CHANNEL="$work/program.sock" QT_QPA_PLATFORM=xcb \
    "$program" 2>>"$log" &
watched_pid=$!
pids+=("$watched_pid")
env -u TERVEX_SIM_CONFIG TERVEX_SIM_CHANNEL=off QT_QPA_PLATFORM=xcb "$program" 2>>"$log" &
alone_pid=$!
pids+=("$alone_pid")
[[ -n $(window_of "$watched_pid" "$ProgramTitle") ]] || fail "the program's window did not appear"
[[ -n $(window_of "$alone_pid" "$ProgramTitle") ]] || fail "the second program's window did not appear"
QT_QPA_PLATFORM=xcb "$panel" --socket "$work/program.sock" 2>>"$log" &
panel_pid=$!
pids+=("$panel_pid")
[[ -n $(window_of "$panel_pid" "$PanelTitle") ]] || fail "the panel's window did not appear"
sleep 2
read -r -d '' watched_share alone_share panel_share < <(shares "$watched_pid" "$alone_pid" "$panel_pid") || true
figure "program CPU with a front panel attached (Xvfb)" "$watched_share" "$alone_share" \
    "% of a core" ratio 1.2
figure "front panel CPU following that program (Xvfb)" "$panel_share" - "% of a core" none -
