#!/usr/bin/env bash
# What the front panel costs, on Xvfb over BENCH_PANEL_SECONDS (default 30) each:
# - the panel's own CPU with its plot full (five minutes of readings from bench/panel_feed),
#   asking for the state twice a second, beside a bare Qt window at rest, a window repainting a
#   900-pixel plot twice a second (bench/plot_window) and a window making the panel's state
#   requests and showing its readouts (bench/request_window, on a feed of its own), in the same
#   seconds; bound: three times the bare window, plus the plot window, plus what the request
#   window uses beyond the bare window;
# - the program's CPU with a panel attached, beside the same program without one, both
#   running in the same seconds; bound: 1.2 times it.
# Usage: bench/panel_cpu.sh PROGRAM PANEL BASELINE FEED PLOT_WINDOW REQUEST_WINDOW RESULTS_DIR
# (DISPLAY set).
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

program=$1 panel=$2 baseline=$3 feed=$4 plot_window=$5 request_window=$6 results=$7
seconds=${BENCH_PANEL_SECONDS:-30}
log=$results/panel.log
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
readonly PanelTitle='Card front panel'

peak_kb() { awk '/^VmHWM/ { print $2 }' "/proc/$1/status"; }

# The panel with a full plot, beside a bare window at rest, the plot window and the request
# window, each of the two askers on a feed of its own that counts its requests.
for asker in panel request; do
    "$feed" "$work/$asker.sock" "$work/$asker.count" 2>>"$log" &
    pids+=($!)
done
for _ in $(seq 50); do [[ -S $work/panel.sock && -S $work/request.sock ]] && break; sleep 0.1; done
QT_QPA_PLATFORM=xcb "$panel" --socket "$work/panel.sock" 2>>"$log" &
panel_pid=$!
pids+=("$panel_pid")
QT_QPA_PLATFORM=xcb "$baseline" --idle 2>>"$log" &
idle_pid=$!
pids+=("$idle_pid")
QT_QPA_PLATFORM=xcb "$plot_window" 2>>"$log" &
plot_pid=$!
pids+=("$plot_pid")
QT_QPA_PLATFORM=xcb "$request_window" "$work/request.sock" 2>>"$log" &
request_pid=$!
pids+=("$request_pid")
[[ -n $(window_of "$panel_pid" "$PanelTitle") ]] || fail "the panel's window did not appear"
[[ -n $(window_of "$idle_pid" "$BaselineTitle") ]] || fail "the bare window did not appear"
[[ -n $(window_of "$plot_pid" "Plot window") ]] || fail "the plot window did not appear"
[[ -n $(window_of "$request_pid" "Request window") ]] || fail "the request window did not appear"
sleep 2 # the panel and the request window take in the five minutes of readings
asked() { wc -l <"$work/$1.count"; }
panel_asked=$(asked panel) request_asked=$(asked request)
cpu_shares "$seconds" "$panel_pid" "$idle_pid" "$plot_pid" "$request_pid"
panel_share=${CPU_SHARES[0]} idle_share=${CPU_SHARES[1]}
plot_share=${CPU_SHARES[2]} request_share=${CPU_SHARES[3]}
panel_rate=$(per_second $(($(asked panel) - panel_asked)))
request_rate=$(per_second $(($(asked request) - request_asked)))
# What the requests and readouts cost beyond a bare window, which the bound counts already.
asking=$(awk -v request="$request_share" -v idle="$idle_share" \
    'BEGIN { d = request - idle; print (d > 0 ? d : 0) }')
bound=$(awk -v idle="$idle_share" -v plot="$plot_share" -v asking="$asking" \
    'BEGIN { printf "%.3f", 3 * idle + plot + asking }')
figure "window repainting a 900-pixel plot twice a second (Xvfb)" "$plot_share" - "% of a core" none -
figure "window making the panel's state requests and readouts (Xvfb; baseline: bare window)" \
    "$request_share" "$idle_share" "% of a core" none -
figure "front panel state requests a second (baseline: the request window's)" "$panel_rate" \
    "$request_rate" /s within 0.1
figure "front panel CPU, plot full (Xvfb; bound 3 × bare window + plot window + requests and readouts)" \
    "$panel_share" "$idle_share" "% of a core" at-most "$bound"
figure "front panel peak memory (bare window at rest as baseline)" \
    "$(awk -v kb="$(peak_kb "$panel_pid")" 'BEGIN { print kb / 1024 }')" \
    "$(awk -v kb="$(peak_kb "$idle_pid")" 'BEGIN { print kb / 1024 }')" MB none -
kill "$panel_pid" "$idle_pid" "$plot_pid" "$request_pid"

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
cpu_shares "$seconds" "$watched_pid" "$alone_pid" "$panel_pid"
figure "program CPU with a front panel attached (Xvfb)" "${CPU_SHARES[0]}" "${CPU_SHARES[1]}" \
    "% of a core" ratio 1.2
figure "front panel CPU following that program (Xvfb)" "${CPU_SHARES[2]}" - "% of a core" none -
