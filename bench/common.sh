# shellcheck shell=bash disable=SC2034 # the constants are for the scripts that source this
# Shared by the whole-process benchmarks (sourced): figure rows, medians, the Xvfb server and
# the window of a program on it.

# The program's window and the places the benchmarks click in it come from the control table.
# shellcheck source=scripts/controls.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/controls.sh"
ProgramTitle=$(window_title)
readonly ProgramTitle
readonly BaselineTitle='Baseline window'

# figure NAME MEASURED BASELINE UNIT KIND LIMIT: one row of the table, into $BENCH_FIGURES.
# KIND ratio: met when MEASURED / BASELINE <= LIMIT; at-most: when MEASURED <= LIMIT (in UNIT);
# within: when |MEASURED - BASELINE| <= LIMIT; same: when MEASURED = BASELINE; none: no bound.
# BASELINE is "-" where there is none.
figure() {
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"${BENCH_FIGURES:?}"
}

# The median of the numbers on standard input, one a line.
median() {
    sort -g | awk '{ v[NR] = $1 }
        END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

fail() {
    echo "bench: $*" >&2
    exit 1
}

# start_xvfb, stop_xvfb: the private X server the whole-process figures are measured on.
# shellcheck source=../scripts/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/xvfb.sh"

# launch PROGRAM TRACE LOG: starts PROGRAM on the Xvfb display with the default cards, its
# virtual card tracing into TRACE and its messages appended to LOG; sets LAUNCHED_PID.
launch() {
    env -u TERVEX_SIM_CONFIG TERVEX_SIM_TRACE="$2" QT_QPA_PLATFORM=xcb "$1" 2>>"$3" &
    LAUNCHED_PID=$!
}

# window_of PID TITLE: the X window of that process with that name, once it is mapped.
window_of() {
    timeout 20 xdotool search --sync --onlyvisible --pid "$1" --name "^$2\$" | head -n1
}

# click WINDOW CONTROL: a left click where a user clicks the control (see control_point).
click() {
    local point
    point=$(control_point "$2")
    # shellcheck disable=SC2086 # the point is two words
    xdotool mousemove --window "$1" $point click 1
}

# Run time of each thread of a process so far, one "TID NANOSECONDS" a line: the first field of
# /proc/PID/task/TID/schedstat, the scheduler's own count. /proc/PID/stat counts whole clock
# ticks (10 ms), which a process idling at a fraction of a percent crosses a few times a minute.
thread_run_ns() {
    local task ns
    [[ -d /proc/$1/task ]] || fail "process $1 ended early"
    for task in /proc/"$1"/task/*; do
        # A thread that ends meanwhile is left out.
        read -r ns _ 2>/dev/null <"$task/schedstat" && echo "${task##*/} $ns"
    done
}

# cpu_shares SECONDS PID...: the share of one core (in %) that each process used over the same
# SECONDS, into CPU_SHARES in the order given: the run time its threads gained meanwhile (a
# thread started meanwhile counts from nothing). SHARES_SECONDS: the time measured, in seconds.
cpu_shares() {
    local seconds=$1 before pid i start_ns wall_ns
    shift
    before=$(mktemp -d)
    i=0
    for pid in "$@"; do
        thread_run_ns "$pid" >"$before/$i"
        i=$((i + 1))
    done
    start_ns=$(date +%s%N)
    sleep "$seconds"
    wall_ns=$(($(date +%s%N) - start_ns))
    CPU_SHARES=()
    i=0
    for pid in "$@"; do
        [[ -d /proc/$pid/task ]] || { rm -rf "$before"; fail "process $pid ended early"; }
        CPU_SHARES+=("$(thread_run_ns "$pid" | awk -v wall="$wall_ns" '
            FNR == NR { start[$1] = $2; next }
            { used += $2 - start[$1] }
            END { print 100 * used / wall }' "$before/$i" -)")
        i=$((i + 1))
    done
    rm -rf "$before"
    SHARES_SECONDS=$(awk -v ns="$wall_ns" 'BEGIN { print ns / 1e9 }')
}

# per_second N: N over the seconds cpu_shares measured last.
per_second() {
    awk -v n="$1" -v wall="${SHARES_SECONDS:?}" 'BEGIN { print n / wall }'
}

# count_op TRACE OP: the lines of that operation in a trace file so far.
count_op() {
    grep -c "\"op\":\"$2\"" "$1" || true
}
