#!/usr/bin/env bash
# Long run of the installed program under Xvfb: both input readings switched on (polled at
# 10 Hz) and a watchdog timing test started every 10 s, back to back. Prints the resident
# memory over time and fails when it grew by 1 MB or more after the warm-up. Then a shorter
# run of a LeakSanitizer build, closed as a user closes the window, must show no leak at all
# outside the system libraries that tests/lsan.supp names.
#
# WDG_SOAK_FAULTS=1 runs both on a virtual card whose every poll tick faults (the output
# readback) and whose "Read Temp" faults, clicked twice a second, with the fault report open
# throughout: faults must cost no memory either.
#
#   scripts/soak.sh                  # 600 s soak, 60 s leak run
#   WDG_SOAK_SECONDS=120 WDG_LEAK_SECONDS=30 scripts/soak.sh
#   WDG_SOAK_FAULTS=1 WDG_SOAK_SECONDS=120 scripts/soak.sh
#
# WDG_SOAK_PROGRAM names the installed program (default: build/install/bin/wdg-sample, made
# by `make install` when missing); WDG_LEAK_BUILD the LeakSanitizer build directory
# (default build/leak); WDG_LEAK_SECONDS=0 skips the leak run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
soak_seconds=${WDG_SOAK_SECONDS:-600}
sample_seconds=${WDG_SOAK_SAMPLE:-5}
warmup_seconds=${WDG_SOAK_WARMUP:-60}
leak_seconds=${WDG_LEAK_SECONDS:-60}
program=${WDG_SOAK_PROGRAM:-$root/build/install/bin/wdg-sample}
leak_build=${WDG_LEAK_BUILD:-$root/build/leak}
faults=${WDG_SOAK_FAULTS:-0}
limit_kb=1024
# shellcheck source=xvfb.sh
source "$root/scripts/xvfb.sh"

# The controls the run clicks and the window's title come from the control table.
# shellcheck source=scripts/controls.sh
source "$root/scripts/controls.sh"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    stop_xvfb
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# With WDG_SOAK_FAULTS=1, a scenario whose card 0 faults in its readback from the third call
# on and in every temperature read; prints its path.
write_fault_scenario() {
    cat >"$work/faults.json" <<'JSON'
{"cards": [{"faults": [{"op": "DO_ReadbackAll", "raise": "readback lost", "after": 2},
                       {"op": "WDG_ReadTemp", "raise": "temperature lost"}]}, {}]}
JSON
    echo "$work/faults.json"
}

# Starts "$@" as the program under test with its trace in $trace; sets $app_pid and $window.
start_program() {
    local trace=$1
    shift
    local scenario=()
    [[ $faults != 1 ]] || scenario=("TERVEX_SIM_CONFIG=$(write_fault_scenario)")
    env -u LD_LIBRARY_PATH -u TERVEX_SIM_CONFIG QT_QPA_PLATFORM=xcb TERVEX_SIM_TRACE="$trace" \
        "${scenario[@]}" "$@" >"$work/program.log" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
    window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$app_pid" --name "^$(window_title)\$" |
        head -n1)
    [[ -n $window ]] || { echo "the window did not appear" >&2; exit 1; }
    sleep 1
}

# click_at CONTROL: a left click where a user clicks the control.
click_at() {
    local point
    point=$(control_point "$1")
    # shellcheck disable=SC2086 # the point is two words
    xdotool mousemove --window "$window" $point click 1
}

# Both readings on, then a timing test every 10 s for $1 seconds; calls sample_rss (when
# $2 is "sample") every $sample_seconds.
exercise() {
    local seconds=$1 sampling=$2
    click_at DICheck
    click_at ADCCheck
    local start=$SECONDS next_test=$SECONDS next_sample=$SECONDS
    while ((SECONDS - start < seconds)); do
        if ((SECONDS >= next_test)); then
            click_at GoWDGButton
            next_test=$((next_test + 10))
        fi
        if [[ $faults == 1 ]]; then
            click_at TempButton
        fi
        if [[ $sampling == sample ]] && ((SECONDS >= next_sample)); then
            sample_rss $((SECONDS - start))
            next_sample=$((next_sample + sample_seconds))
        fi
        if ! kill -0 "$app_pid" 2>/dev/null; then
            local status=0
            wait "$app_pid" || status=$?
            echo "FAIL: the program ended after $((SECONDS - start)) s with status $status" \
                "(128 + N: signal N)" >&2
            cat "$work/program.log" >&2
            exit 1
        fi
        sleep 0.2
    done
}

rss_samples=()
sample_rss() {
    local kb
    kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$app_pid/status")
    rss_samples+=("$1 $kb")
}

# Counts trace lines whose "op" (or "event") is $2.
count_op() {
    grep -c "\"\(op\|event\)\":\"$2\"" "$1" || true
}

report_calls() {
    local trace=$1
    printf 'calls: DI_ReadAll %s, AI_ReadAll %s, DO_ReadbackAll %s, WDG_Start %s, WDG_Pet %s, barks %s\n' \
        "$(count_op "$trace" DI_ReadAll)" "$(count_op "$trace" AI_ReadAll)" \
        "$(count_op "$trace" DO_ReadbackAll)" "$(count_op "$trace" WDG_Start)" \
        "$(count_op "$trace" WDG_Pet)" "$(count_op "$trace" bark)"
    if [[ $faults == 1 ]]; then
        local raised
        raised=$(grep -c '"fault":' "$trace" || true)
        echo "faults raised: $raised"
        if ((raised == 0 || $(count_op "$trace" WDG_Pet) == 0)); then
            echo "FAIL: no fault was raised, or the clicks did not reach the window" >&2
            exit 1
        fi
    elif (($(count_op "$trace" DI_ReadAll) == 0 || $(count_op "$trace" AI_ReadAll) == 0 ||
        $(count_op "$trace" WDG_Pet) == 0)); then
        echo "FAIL: the clicks did not reach the window" >&2
        exit 1
    fi
}

soak() {
    if [[ ! -x $program ]]; then
        make -C "$root" install
    fi
    echo "== soak: $program for ${soak_seconds} s"
    start_program "$work/soak.jsonl" "$program"
    exercise "$soak_seconds" sample
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true

    printf '%8s %10s\n' "seconds" "VmRSS kB"
    local baseline="" peak=0 last=0 line t kb
    for line in "${rss_samples[@]}"; do
        read -r t kb <<<"$line"
        printf '%8d %10d\n' "$t" "$kb"
        if ((t >= warmup_seconds)); then
            [[ -n $baseline ]] || baseline=$kb
            ((kb > peak)) && peak=$kb
            last=$kb
        fi
    done
    report_calls "$work/soak.jsonl"
    [[ -n $baseline ]] || { echo "FAIL: the run ended within the warm-up" >&2; exit 1; }
    local growth=$((peak - baseline))
    echo "after the ${warmup_seconds} s warm-up: ${baseline} kB, peak ${peak} kB, last ${last} kB;" \
        "growth ${growth} kB (limit ${limit_kb} kB)"
    ((growth < limit_kb)) || { echo "FAIL: resident memory grew by ${growth} kB" >&2; exit 1; }
}

# Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW), with the
# helper the end-to-end tests use.
close_window() {
    "$leak_build/tests/wm_close" "$window"
}

# Every leak the sanitizer still reports counts: tests/lsan.supp already left out what the
# system libraries below Qt keep for themselves.
count_leaks() {
    awk '
        /^(Direct|Indirect) leak of/ { leaks++; print "  " $0 }
        /^SUMMARY: AddressSanitizer/ { summary = $0 }
        END { print (summary == "" ? "no leak reported" : summary); print "leaks: " leaks + 0 }
    ' "$1"
}

leak_run() {
    ((leak_seconds > 0)) || return 0
    echo "== leak run: LeakSanitizer build in $leak_build for ${leak_seconds} s"
    cmake -S "$root" -B "$leak_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWDG_BUILD_TESTS=ON \
        -DCMAKE_CXX_FLAGS="-fsanitize=address -fno-omit-frame-pointer" >/dev/null
    cmake --build "$leak_build" --target wdg-sample wm_close >/dev/null
    ASAN_OPTIONS=detect_leaks=1:exitcode=23:log_path="$work/lsan" \
        LSAN_OPTIONS=suppressions="$root/tests/lsan.supp" start_program "$work/leak.jsonl" \
        "$leak_build/wdg-sample"
    exercise "$leak_seconds" no
    close_window
    local status=0
    wait "$app_pid" || status=$?
    report_calls "$work/leak.jsonl"
    local report=$leak_build/leak-report.txt
    cat "$work"/lsan.* >"$report" 2>/dev/null || true
    local result
    result=$(count_leaks "$report")
    echo "$result (full report: $report)"
    [[ $result == *"leaks: 0"* ]] || { echo "FAIL: the program leaks" >&2; exit 1; }
    ((status == 0)) || { echo "FAIL: the program exited with $status" >&2; exit 1; }
}

start_xvfb
soak
leak_run
echo "soak passed"
