#!/usr/bin/env bash
# Start-up time and peak memory of the installed program against the baseline window, on
# Xvfb and offscreen, each the median of BENCH_STARTUP_RUNS runs (default 20), program and
# baseline in turn. The probe times from its fork: on Xvfb to the map of the window on the
# server and to the first poll tick (the second output readback in the card library's trace);
# offscreen, where nothing outside the process sees the window, to the window being built
# (the start-up readback, just before it is shown) and to the first poll tick.
# Usage: bench/startup.sh PROGRAM BASELINE PROBE RESULTS_DIR (with DISPLAY set).
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

program=$1 baseline=$2 probe=$3 results=$4
runs=${BENCH_STARTUP_RUNS:-20}

# probe_once PLATFORM OUT TITLE COMMAND...: one run, its probe line appended to OUT.
probe_once() {
    local platform=$1 out=$2 title=$3
    shift 3
    local window=()
    [[ $platform == xcb ]] && window=(--window "$title")
    QT_QPA_PLATFORM=$platform "$probe" "${window[@]}" -- "$@" >>"$out" 2>>"$results/startup.log"
}

# column FILE NAME: the values after NAME in every probe line.
column() {
    awk -v name="$2" '{ for (i = 1; i < NF; ++i) if ($i == name) print $(i + 1) }' "$1"
}

for platform in xcb offscreen; do
    mine=$results/startup-$platform-program.txt
    theirs=$results/startup-$platform-baseline.txt
    : >"$mine"
    : >"$theirs"
    for _ in $(seq "$runs"); do
        probe_once "$platform" "$mine" "$ProgramTitle" "$program"
        probe_once "$platform" "$theirs" "$BaselineTitle" "$baseline"
    done
    if [[ $platform == xcb ]]; then
        where=Xvfb
        figure "start-up to window shown ($where)" "$(column "$mine" shown | median)" \
            "$(column "$theirs" shown | median)" ms ratio 1.2
    else
        where=offscreen
        figure "start-up to window built ($where)" "$(column "$mine" built | median)" \
            "$(column "$theirs" built | median)" ms ratio 1.2
    fi
    figure "start-up to first poll tick ($where)" "$(column "$mine" tick | median)" \
        "$(column "$theirs" tick | median)" ms ratio 1.2
    figure "peak memory ($where)" "$(column "$mine" peak_kb | median | awk '{ print $1 / 1024 }')" \
        "$(column "$theirs" peak_kb | median | awk '{ print $1 / 1024 }')" MB ratio 1.2
done
