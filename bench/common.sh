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

# utime + stime of a process so far, in clock ticks (fields 14 and 15 of /proc/PID/stat).
cpu_ticks() {
    local stat fields
    stat=$(<"/proc/$1/stat") || fail "process $1 ended early"
    read -r -a fields <<<"${stat##*) }" # the fields after the command name, from field 3
    echo $((fields[11] + fields[12]))
}

# Run time of each thread of a process so far, one "TID NANOSECONDS" a line: the first field of
# /proc/PID/task/TID/schedstat, the scheduler's own count, where cpu_ticks is whole clock ticks
# (10 ms) that a process idling at a fraction of a percent crosses a few times a minute.
thread_run_ns() {
    local task ns
    [[ -d /proc/$1/task ]] || fail "process $1 ended early"
    for task in /proc/"$1"/task/*; do
        # A thread that ends meanwhile is left out.
        read -r ns _ 2>/dev/null <"$task/schedstat" && echo "${task##*/} $ns"
    done
}

# count_op TRACE OP: the lines of that operation in a trace file so far.
count_op() {
    grep -c "\"op\":\"$2\"" "$1" || true
}
