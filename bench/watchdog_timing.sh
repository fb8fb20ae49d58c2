#!/usr/bin/env bash
# The timing test in real time: on Xvfb, "Test Watchdog Timing" is clicked in the installed
# program; from the virtual card's trace come the spacing of the five pets and the delay from
# the bark (the card's own event, at the modelled time) to the status read that shows it.
# Usage: bench/watchdog_timing.sh PROGRAM RESULTS_DIR (with DISPLAY set).
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

program=$1 results=$2
trace=$results/timing.jsonl

launch "$program" "$trace" "$results/timing.log"
pid=$LAUNCHED_PID
trap 'kill "$pid" 2>/dev/null || true' EXIT

window=$(window_of "$pid" "$ProgramTitle")
[[ -n $window ]] || fail "the program's window did not appear"
click "$window" GoWDGButton

# Seconds from the bark to the first status read after it with bit 0 clear, once there is one.
# shellcheck disable=SC2016 # jq variables
noticed='[inputs] as $lines
    | $lines | map(select(.event == "bark")) | first | .t | select(. != null) as $bark
    | $lines | map(select(.op == "WDG_ReadStatus" and .t >= $bark and (.cell % 2) == 0))
    | first | select(. != null) | .t - $bark'
# Five pets, then four more seconds to the bark: about ten seconds. The trace may end in a
# line being written; that read fails and the next one tries again.
for _ in $(seq 150); do
    [[ $(jq -n "$noticed" "$trace" 2>/dev/null) =~ ^[0-9] ]] && break
    sleep 0.1
done
kill "$pid"
wait "$pid" 2>/dev/null || true
trap - EXIT
delay=$(jq -n "$noticed" "$trace")
[[ $delay =~ ^[0-9] ]] || fail "no time-out in the timing test's trace"

spacings=$(jq -r 'select(.op == "WDG_Pet") | .t' "$trace" |
    awk 'NR > 1 { printf "%.3f\n", ($1 - last) * 1000 } { last = $1 }')
(($(wc -l <<<"$spacings") == 4)) || fail "the timing test did not pet five times"
worst=$(awk '{ d = $1 - 1000; if (d < 0) d = -d; if (d >= worst) { worst = d; at = $1 } }
    END { print at }' <<<"$spacings")
figure "pet spacing, worst of the 4 (Xvfb)" "$worst" 1000 ms within 2
figure "pet spacing, median of the 4 (Xvfb)" "$(median <<<"$spacings")" 1000 ms within 1
figure "time-out noticed: bark to the status read" "$(awk -v s="$delay" 'BEGIN { print s * 1000 }')" \
    100 ms at-most 105
