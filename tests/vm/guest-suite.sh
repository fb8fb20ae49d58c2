#!/bin/bash
# The suite inside the test guest: the installed program under Xvfb on the card file that
# guest-main.sh wrote, driven by clicks at the control table's points, checked on the kernel's
# side (watchdog sysfs and trace events, the hardware watchdog's firing as qemu reported it over
# QMP, gpio-sim's lines, the speaker's gate in port 0x61, the nvme hwmon chip). Every case that
# judges a disarm starts on a freshly loaded driver, so that no case passes on the magic-close
# flag or a state an earlier case left. Prints one line per check and exits non-zero when any
# failed.
set -u
# shellcheck source=SCRIPTDIR/../../scripts/controls.sh
. "$GUEST_REPO/scripts/controls.sh"
# shellcheck source=SCRIPTDIR/../../scripts/xvfb.sh
. "$GUEST_REPO/scripts/xvfb.sh"
# shellcheck source=SCRIPTDIR/guest-devices.sh
. "$GUEST_REPO/tests/vm/guest-devices.sh"
# shellcheck source=SCRIPTDIR/guest-checks.sh
. "$GUEST_REPO/tests/vm/guest-checks.sh"

readonly tracing=/sys/kernel/tracing
readonly qmp_log=$WDG_RESULTS/qmp.jsonl
# expect NAME EXPECTED ACTUAL
expect() {
    if [[ $2 == "$3" ]]; then ok "$1"; else not_ok "$1" "expected '$2', got '$3'"; fi
}
# expect_near NAME EXPECTED ACTUAL TOLERANCE (numbers)
expect_near() {
    if awk -v e="$2" -v a="$3" -v t="$4" 'BEGIN { d = a - e; exit !(d <= t && -d <= t) }'; then
        ok "$1 ($3)"
    else
        not_ok "$1" "expected $2 ± $4, got '$3'"
    fi
}

# wait_until SECONDS COMMAND...: polls COMMAND every 50 ms; fails once SECONDS have passed.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

# --- the program ---

trace=
window=
program_pid=

# start_program NAME [CARD_FILE [VARIABLE=VALUE...]]: starts the installed program on the card
# file (the one guest-main.sh wrote unless named), with a trace of its own and the environment
# given, and waits until its start-up readback is done and its window is shown.
start_program() {
    trace=$WDG_RESULTS/trace-$1.jsonl
    : >"$trace"
    selected_card=0
    # Every signal at its default action, as from a terminal: a shell without job control
    # starts background commands with SIGINT and SIGQUIT ignored.
    env --default-signal QT_QPA_PLATFORM=xcb TERVEX_SIM_CONFIG="${2:-$WDG_CARDS}" TERVEX_SIM_TRACE="$trace" \
        TERVEX_SIM_CHANNEL=off "${@:3}" "$WDG_PROGRAM" >>"$WDG_RESULTS/program-$1.log" 2>&1 &
    program_pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "^$(window_title)\$" | head -n 1)
    [[ -n $window ]] && wait_until 30 trace_has DO_ReadbackAll true 2
}

program_running() { kill -0 "$program_pid" 2>/dev/null; }
program_ended() { ! program_running; }
pid_ended() { ! kill -0 "$1" 2>/dev/null; }

# stop_program: ends the program (if still running, with SIGTERM) and reaps it; its exit status
# (128 + N after signal N) is left in program_status.
program_status=
stop_program() {
    program_running && kill "$program_pid"
    wait "$program_pid" 2>/dev/null
    program_status=$?
    program_pid=
}

# expect_exit NAME STATUS: the program ends within 10 s with exit status STATUS.
expect_exit() {
    if ! wait_until 10 program_ended; then
        not_ok "$1" "the program still runs"
        stop_program
        return
    fi
    stop_program
    expect "$1: the program's exit status" "$2" "$program_status"
}

# trace_lines OP [CONDITION]: the program's trace lines of operation OP for which the jq
# CONDITION holds. grep picks the operation's lines first: jq over the whole trace, which grows
# by ten lines a second, is slow in an emulated machine.
trace_lines() { grep -F "\"op\":\"$1\"" "$trace" | jq -c "select(${2:-true})"; }
trace_count() { trace_lines "$@" | wc -l; }
# trace_has OP CONDITION [COUNT]: at least COUNT (1) lines match.
trace_has() { (($(trace_count "$1" "$2") >= ${3:-1})); }

click() {
    local point
    point=$(control_point "$1")
    # shellcheck disable=SC2086 # "X Y"
    xdotool mousemove --window "$window" $point click 1
}

# select_card N: picks card N in the card box the way a user does (open it, arrow keys, Return)
# and waits for the readback of the card shown.
selected_card=0
select_card() {
    local key=Down steps=$(($1 - selected_card))
    ((steps < 0)) && key=Up steps=$((-steps))
    local readbacks
    readbacks=$(trace_count DO_ReadbackAll ".card == $1")
    click CardCombo
    sleep 0.3
    local i
    for ((i = 0; i < steps; i++)); do xdotool key "$key"; done
    xdotool key Return
    selected_card=$1
    wait_until 10 trace_has DO_ReadbackAll ".card == $1" $((readbacks + 1))
}

# pets_on CARD: how many pets the program made on CARD.
pets_on() { trace_count WDG_Pet ".card == $1"; }
# stops_on CARD: the statuses of the program's own WDG_Stop calls on CARD, one word each.
stops_on() { trace_lines WDG_Stop ".card == $1" | jq -r '.status // .fault' | tr '\n' ' ' | sed 's/ $//'; }
# last_status OP CARD: the status of the last call of OP on CARD ("none" when there was none).
last_status() {
    local line
    line=$(trace_lines "$1" ".card == $2" | tail -n 1)
    if [[ -n $line ]]; then jq -r '.status // .fault' <<<"$line"; else echo none; fi
}

# start_test CARD: clicks Test Watchdog Timing and waits for the first pet of that test.
start_test() {
    local before
    before=$(pets_on "$1")
    click GoWDGButton
    wait_until 10 test_has_pets "$1" $((before + 1))
}
test_has_pets() { (($(pets_on "$1") >= $2)); }

# --- the kernel's side ---

state_of() { cat "/sys/class/watchdog/$1/state"; }
state_is() { [[ $(state_of "$1") == "$2" ]]; }
did_not_stop_count() { dmesg | grep -c "$1: watchdog did not stop!"; }
# The core reports its magic-close flag (_WDOG_ALLOW_RELEASE, set by a 'V') as WDIOF_MAGICCLOSE
# in the sysfs status. Left set on an inactive watchdog, it lets the kernel stop that watchdog
# when the next process that armed it dies.
readonly magic_close_flag=0x100
flag_of() { echo $(($(cat "/sys/class/watchdog/$1/status") & magic_close_flag)); }
softdog_fired_count() { dmesg | grep -c 'softdog: Triggered - Reboot ignored'; }
softdog_fired() { (($(softdog_fired_count) >= $1)); }
# kernel_log_time PATTERN: the kernel's time stamp of the last log line matching PATTERN.
kernel_log_time() { dmesg | grep -F "$1" | tail -n 1 | sed -n 's/^\[ *\([0-9.]*\)\].*/\1/p'; }

# fresh_driver NAME WATCHDOG MODULE [PARAMETER...]: unloads MODULE and loads it again with the
# parameters, so that the case NAME starts on a watchdog in the driver's first state: inactive,
# its magic-close flag clear. An unload is refused while the device is open or, for softdog,
# while its timer runs: a case before left it armed, which fails this one.
fresh_driver() {
    local name=$1 watchdog=$2 module=$3 identity
    identity=$(cat "/sys/class/watchdog/$watchdog/identity")
    if ! rmmod "$module" 2>"$WDG_RESULTS/rmmod.txt"; then
        not_ok "$name: $module reloaded" "$(cat "$WDG_RESULTS/rmmod.txt"); $watchdog is $(state_of "$watchdog")"
        # A watchdog left counting lets go of its driver once it has fired, within its period;
        # the case goes on then, so that one failure does not hide the cases after it.
        wait_until 6 rmmod "$module" 2>/dev/null || return 1
    fi
    modprobe "$module" "${@:4}" || { not_ok "$name: $module reloaded" "modprobe failed"; return 1; }
    # The core numbers watchdogs from the lowest free number: the card file's node stays right.
    if ! wait_until 5 test -c "/dev/$watchdog" || [[ $(watchdog_named "$identity") != "$watchdog" ]]; then
        not_ok "$name: $module reloaded" "$identity is now $(watchdog_named "$identity" || echo missing)"
        return 1
    fi
    expect "$name: starts on $watchdog inactive, magic-close flag clear" "inactive 0" \
        "$(state_of "$watchdog") $(flag_of "$watchdog")"
}

# kernel_events: the watchdog core's trace events and the suite's marks since the last
# clear_kernel_events, as "SECONDS EVENT DETAILS".
kernel_events() {
    awk '!/^#/ {
        for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+\.[0-9]+:$/) break
        if (i > NF) next
        name = $(i + 1); sub(/:$/, "", name); sub(/:$/, "", $i)
        rest = ""; for (j = i + 2; j <= NF; j++) rest = rest " " $j
        print $i, name rest
    }' "$tracing/trace"
}
clear_kernel_events() { : >"$tracing/trace"; }
mark() { echo "$1" >"$tracing/trace_marker"; }
# events_of NAME WATCHDOG: the times of one kind of event on one watchdog.
events_of() { kernel_events | awk -v n="$1" -v w="$2" '$2 == n && $3 == w { print $1 }'; }

qmp_watchdog_events() { grep -c '"event": *"WATCHDOG"' "$qmp_log" 2>/dev/null; }
# wait_for_firing COUNT SECONDS: returns once qemu has reported COUNT watchdog firings, polling
# with builtins only, so that the moment seen is within milliseconds of the report.
wait_for_firing() {
    local count=0 line partial="" deadline=$((SECONDS + $2)) never qmp
    exec {never}<> <(:)
    exec {qmp}<"$qmp_log"
    while ((count < $1 && SECONDS < deadline)); do
        if IFS= read -r line <&"$qmp"; then
            [[ $partial$line == *'"event": "WATCHDOG"'* ]] && count=$((count + 1))
            partial=
        else
            partial+=$line
            read -r -t 0.005 -u "$never" || true
        fi
    done
    exec {qmp}<&- {never}<&-
    ((count >= $1))
}

line_value() { cat "$WDG_GPIO_SIM/sim_gpio$1/value"; }
line_is() { [[ $(line_value "$1") == "$2" ]]; }
pull() { echo "$2" >"$WDG_GPIO_SIM/sim_gpio$1/pull"; }
# line_values: the levels of lines 0 to 15, as one word.
line_values() { cat "$WDG_GPIO_SIM"/sim_gpio{0..15}/value | tr -d '\n'; }

# window_log: the selected card's log as a user copies it: a click into the log view, Ctrl+A,
# Ctrl+C, and the clipboard read back.
window_log() {
    click LogMemo
    xdotool key ctrl+a ctrl+c
    "$WDG_TOOLS/x_selection" CLIPBOARD 2>/dev/null
}
log_shows() { window_log | grep -qxF "$1"; }
# expect_log NAME LINE: the log view shows LINE (a whole line) within 5 s.
expect_log() {
    if wait_until 5 log_shows "$2"; then ok "$1: the log shows \"$2\""; else
        not_ok "$1" "the log does not show \"$2\"; it ends: $(window_log | tail -n 4 | tr '\n' '|')"
    fi
}

speaker_gate() {
    local byte
    byte=$(dd if=/dev/port bs=1 skip=$((0x61)) count=1 2>/dev/null | od -An -tu1)
    echo $((byte & 3))
}
speaker_gate_is() { [[ $(speaker_gate) == "$1" ]]; }

# watchdog_stopped NAME WATCHDOG DID_NOT_STOP_BEFORE: the check that a scenario left the
# watchdog stopped: inactive in sysfs, no "did not stop" from the core, the magic-close flag
# clear. Notes the moment for the final check that nothing fires afterwards.
last_stop_at=$SECONDS
watchdog_stopped() {
    if wait_until 3 state_is "$2" inactive; then ok "$1: $2 inactive"; else
        not_ok "$1" "$2 is $(state_of "$2") afterwards"
    fi
    expect "$1: no \"watchdog did not stop!\" for $2" "$3" "$(did_not_stop_count "$2")"
    expect "$1: $2's magic-close flag left clear" 0 "$(flag_of "$2")"
    last_stop_at=$SECONDS
}

# --- scenarios ---

program_is_release() {
    # The build `make install` installs: optimised and stripped, no symbol table or debug info.
    expect "the program is the stripped build make install installs" "" \
        "$(readelf -S --wide "$WDG_PROGRAM" | grep -oE '\.(symtab|debug_[a-z]+)' | sort -u | tr '\n' ' ')"
}

start_up() {
    # Inputs 1, 3 and 4 (lines 1, 3, 4) high; outputs 1 and 3 (lines 9, 11) pulled high, so
    # that a start-up write of any level to them shows.
    for line in 1 3 4 9 11; do pull "$line" pull-up; done
    local lines_before
    lines_before=$(line_values)
    clear_kernel_events
    echo 1 >"$tracing/events/watchdog/enable"
    local states=$WDG_RESULTS/start-up-states.txt
    (while :; do echo "$(state_of "$WDG_HARDWARE") $(state_of "$WDG_SOFT")"; sleep 0.05; done) >"$states" &
    local sampler=$!
    start_program session || { not_ok "start-up" "the window or its readback did not come"; return 1; }
    sleep 1
    kill "$sampler"
    wait "$sampler" 2>/dev/null
    expect "start-up: both watchdogs inactive throughout" "inactive inactive" "$(sort -u "$states" | tr '\n' ' ' | sed 's/ $//')"
    expect "start-up: no watchdog started, pinged or set" "" "$(kernel_events | grep -v tracing_mark)"
    expect "start-up: no GPIO line changed" "$lines_before" "$(line_values)"
}

# outputs_stay_inputs WHEN: the output lines 8-12 are still inputs, not driven by the program:
# each pull flipped, each level follows, then the pulls go back (lines 9, 11 up, the rest down).
outputs_stay_inputs() {
    local line flipped="" restored=""
    for line in 8 9 10 11 12; do
        if line_is "$line" 1; then pull "$line" pull-down; flipped+=0; else pull "$line" pull-up; flipped+=1; fi
    done
    expect "$1: output lines 8-12 stay inputs (levels follow their pulls)" "$flipped" "$(line_values | cut -c 9-13)"
    for line in 8 9 10 11 12; do
        if ((line == 9 || line == 11)); then pull "$line" pull-up; restored+=1; else pull "$line" pull-down; restored+=0; fi
    done
    expect "$1: output lines 8-12 follow their pulls back" "$restored" "$(line_values | cut -c 9-13)"
}

inputs_read_high() {
    click DICheck
    if wait_until 5 trace_has DI_ReadAll '.byte == 26'; then
        ok "inputs 1, 3, 4 pulled high read HIGH"
    else
        not_ok "inputs pulled high" "last DI_ReadAll: $(trace_lines DI_ReadAll | tail -n 1)"
    fi
    pull 0 pull-up
    if wait_until 5 trace_has DI_ReadAll '.byte == 27'; then
        ok "input 0 pulled high while polling reads HIGH"
    else
        not_ok "input 0 pulled high" "last DI_ReadAll: $(trace_lines DI_ReadAll | tail -n 1)"
    fi
    pull 0 pull-down
    click DICheck
}

digital_out_click() {
    local before
    before=$(line_values)
    click DOCheck0
    if wait_until 5 line_is 8 1; then ok "TTL Out 0 click drives line 8 high"; else
        not_ok "TTL Out 0 click" "line 8 reads $(line_value 8)"
    fi
    # Only line 8 may change.
    expect "TTL Out 0 click leaves the other lines" "${before:0:8}1${before:9}" "$(line_values)"
    # Now the program drives the outputs: a pull no longer moves them.
    pull 8 pull-down
    expect "TTL Out 0 click: line 8 is driven (stays high when pulled down)" 1 "$(line_value 8)"
}

tone_reaches_gate() {
    # Bit 0 alone gates the timer, which the kernel's clock calibration may have left on.
    expect "no tone before the click" 0 "$(($(speaker_gate) & 2))"
    click Speaker2kButton
    if wait_until 5 speaker_gate_is 3; then ok "Tone 2k Hz opens the speaker gate"; else
        not_ok "Tone 2k Hz" "port 0x61 gate bits are $(speaker_gate)"
    fi
    click SpeakerOffButton
    if wait_until 5 speaker_gate_is 0; then ok "Off closes the speaker gate"; else
        not_ok "speaker Off" "port 0x61 gate bits are $(speaker_gate)"
    fi
}

read_temp() {
    local expected
    expected=$(awk '{ printf "%.3f", $1 / 1000 }' "$WDG_NVME_HWMON/temp1_input")
    click TempButton
    if wait_until 5 trace_has WDG_ReadTemp true; then
        local read
        read=$(trace_lines WDG_ReadTemp | tail -n 1)
        expect "Read Temp succeeds" 0 "$(jq -r .status <<<"$read")"
        expect_near "Read Temp shows the nvme temperature $expected" "$expected" "$(jq -r .temp <<<"$read")" 0.001
    else
        not_ok "Read Temp" "no WDG_ReadTemp in the trace"
    fi
}

# The timing test on the i6300ESB: the timeout and pets as the watchdog core passed them to the
# driver, and qemu's own watchdog firing the period after the last pet.
timing_test_fires() {
    fresh_driver "timing test" "$WDG_HARDWARE" i6300esb || return 1
    clear_kernel_events
    local before fired_before
    before=$(did_not_stop_count "$WDG_HARDWARE")
    fired_before=$(qmp_watchdog_events)
    click GoWDGButton
    if ! wait_for_firing $((fired_before + 1)) 20; then
        not_ok "timing test" "qemu reported no watchdog firing; pets: $(pets_on 0)"
        return 1
    fi
    mark qmp-watchdog-fired
    local fired
    fired=$(kernel_events | awk '$2 == "tracing_mark_write" && $3 == "qmp-watchdog-fired" { print $1 }')
    expect "timing test: the driver's timeout" 4 "$(cat "/sys/class/watchdog/$WDG_HARDWARE/timeout")"
    expect "timing test: one timeout set, to 4 s" "timeout=4 err=0" \
        "$(kernel_events | awk -v w="$WDG_HARDWARE" '$2 == "watchdog_set_timeout" && $3 == w { print $4, $5 }' | tr '\n' ' ' | sed 's/ $//')"
    mapfile -t pings < <(events_of watchdog_ping "$WDG_HARDWARE")
    local pets
    pets=$(pets_on 0)
    expect "timing test: five pets by the program" 5 "$pets"
    # WDIOC_SETTIMEOUT pings once, the start one more time, then each pet once.
    expect "timing test: pings the driver saw" $((2 + pets)) "${#pings[@]}"
    local i
    for ((i = ${#pings[@]} - 4; i < ${#pings[@]} && i > 0; i++)); do
        expect_near "timing test: ping $i a second after the one before" 1.0 \
            "$(awk -v a="${pings[i - 1]}" -v b="${pings[i]}" 'BEGIN { printf "%.3f", b - a }')" 0.1
    done
    expect_near "timing test: qemu's watchdog fired the period after the last ping" 4.0 \
        "$(awk -v a="${pings[-1]:-0}" -v b="$fired" 'BEGIN { printf "%.3f", b - a }')" 0.3
    expect "timing test: fired once" $((fired_before + 1)) "$(qmp_watchdog_events)"
    if wait_until 3 trace_has WDG_ReadStatus '.card == 0 and .cell % 2 == 0'; then
        ok "timing test: the window saw the time-out"
    else
        not_ok "timing test" "no status read with the running bit clear"
    fi
    # A watchdog that fired without resetting the machine is left as found.
    watchdog_stopped "timing test: after the time-out" "$WDG_HARDWARE" "$before"
}

cancel_stops() {
    local before stops_before
    fresh_driver "Cancel" "$WDG_HARDWARE" i6300esb || return
    before=$(did_not_stop_count "$WDG_HARDWARE")
    stops_before=$(stop_count 0)
    start_test 0 || { not_ok "Cancel" "the test on card 0 did not start"; return; }
    expect "Cancel: $WDG_HARDWARE active during the test" active "$(state_of "$WDG_HARDWARE")"
    click CancelWDGButton
    watchdog_stopped "Cancel" "$WDG_HARDWARE" "$before"
    expect_own_stop "Cancel" 0 "$stops_before"
}

card_change_then_cancel() {
    local before
    fresh_driver "card change then Cancel" "$WDG_SOFT" softdog soft_noboot=1 || return
    before=$(did_not_stop_count "$WDG_SOFT")
    select_card 1 || { not_ok "card change" "card 1 was not shown"; return; }
    start_test 1 || { not_ok "card change" "the test on card 1 did not start"; return; }
    select_card 0 || { not_ok "card change" "card 0 was not shown again"; return; }
    click CancelWDGButton
    watchdog_stopped "card change then Cancel" "$WDG_SOFT" "$before"
}

# card_switch_keeps_lines WHEN: switching to card 1 and back changes no line.
card_switch_keeps_lines() {
    local before
    before=$(line_values)
    if ! { select_card 1 && select_card 0; }; then
        not_ok "card switch $1" "the cards were not shown"
        return
    fi
    expect "card switch $1: no GPIO line changed" "$before" "$(line_values)"
}

# expect_own_stop NAME CARD STOPS_BEFORE: the program's own stop ended the test on CARD: one
# WDG_Stop with status 0 after the first STOPS_BEFORE, not the kernel's release of a device
# left open.
expect_own_stop() {
    local stops
    read -r -a stops <<<"$(stops_on "$2")"
    expect "$1: the program's own stop on card $2" "0" "${stops[*]:$3}"
}
stop_count() { trace_count WDG_Stop ".card == $1"; }

close_mid_test() {
    local before stops_before
    fresh_driver "closing the window mid-test" "$WDG_SOFT" softdog soft_noboot=1 || return
    before=$(did_not_stop_count "$WDG_SOFT")
    select_card 1 || { not_ok "close" "card 1 was not shown"; return; }
    start_test 1 || { not_ok "close" "the test on card 1 did not start"; return; }
    stops_before=$(stop_count 1)
    "$WDG_TOOLS/wm_close" "$window" || { not_ok "close" "wm_close failed"; return; }
    expect_exit "closing the window mid-test" 0
    watchdog_stopped "closing the window mid-test" "$WDG_SOFT" "$before"
    expect_own_stop "closing the window mid-test" 1 "$stops_before"
}

# signal_mid_test SIGNAL: the signal ends a test on card 1 as a close does.
signal_mid_test() {
    local name="SIG$1 mid-test" before
    fresh_driver "$name" "$WDG_SOFT" softdog soft_noboot=1 || return
    start_program "sig$1" || { not_ok "$name" "the program did not start"; return; }
    before=$(did_not_stop_count "$WDG_SOFT")
    select_card 1 || { not_ok "$name" "card 1 was not shown"; return; }
    start_test 1 || { not_ok "$name" "the test on card 1 did not start"; return; }
    kill "-$1" "$program_pid"
    expect_exit "$name" 0
    watchdog_stopped "$name" "$WDG_SOFT" "$before"
    expect_own_stop "$name" 1 0
}

# SIGKILL leaves the watchdog armed: the kernel's release cannot stop it without a 'V' and
# pings it once, so softdog fires one period (4 s) later. This proves that the suite sees a
# watchdog left running.
sigkill_mid_test() {
    local name="SIGKILL mid-test" before fired
    fresh_driver "$name" "$WDG_SOFT" softdog soft_noboot=1 || return
    start_program sigkill || { not_ok "$name" "the program did not start"; return; }
    before=$(did_not_stop_count "$WDG_SOFT")
    fired=$(softdog_fired_count)
    select_card 1 || { not_ok "$name" "card 1 was not shown"; return; }
    start_test 1 || { not_ok "$name" "the test on card 1 did not start"; return; }
    kill -KILL "$program_pid"
    expect_exit "$name" 137
    expect "$name: the kernel says \"watchdog did not stop!\"" $((before + 1)) "$(did_not_stop_count "$WDG_SOFT")"
    if wait_until 8 softdog_fired $((fired + 1)); then
        expect_near "$name: softdog fired the period after the release" 4.0 \
            "$(awk -v a="$(kernel_log_time "$WDG_SOFT: watchdog did not stop!")" \
                -v b="$(kernel_log_time "softdog: Triggered")" 'BEGIN { printf "%.3f", b - a }')" 0.3
    else
        not_ok "$name" "softdog did not fire: the suite would not see a watchdog left running"
    fi
    deliberate_fires=$((deliberate_fires + 1))
}

# A driver without keep-alive pings: open, ENABLECARD and SETTIMEOUT succeed, the first ping is
# refused (the preloaded refuse_keepalive). The start fails whole: the watchdog is disarmed and
# released before the window reports the error, while the program still runs.
failed_start() {
    local name="failed start" before status
    fresh_driver "$name" "$WDG_SOFT" softdog soft_noboot=1 || return
    start_program failed-start "$WDG_CARDS" LD_PRELOAD="$WDG_TOOLS/refuse_keepalive.so" ||
        { not_ok "$name" "the program did not start"; return; }
    before=$(did_not_stop_count "$WDG_SOFT")
    select_card 1 || { not_ok "$name" "card 1 was not shown"; return; }
    click GoWDGButton
    wait_until 5 trace_has WDG_Start '.card == 1' || { not_ok "$name" "no WDG_Start"; return; }
    status=$(last_status WDG_Start 1)
    if [[ $status != 0 && $status != none ]]; then ok "$name: WDG_Start fails ($status)"; else
        not_ok "$name" "WDG_Start returned $status"
    fi
    expect_log "$name" "Error $status from WDGStart."
    if program_running; then ok "$name: the program runs on"; else not_ok "$name" "the program ended"; fi
    watchdog_stopped "$name" "$WDG_SOFT" "$before"
    expect "$name: no pets" 0 "$(pets_on 1)"
    stop_program
}

# A status read fails mid-test: the nvme controller, whose hwmon chip gives the card's
# temperature, is unbound from its driver. The test ends with the watchdog stopped.
failed_status_read() {
    local name="failed status read" before status cards=/run/vm/cards-status.json
    local nvme
    nvme=$(basename "$(readlink -f "$WDG_NVME_HWMON/device")")
    [[ -e /sys/bus/pci/drivers/nvme/$nvme ]] || nvme=$(basename "$(readlink -f "$WDG_NVME_HWMON/device/device")")
    cat >"$cards" <<CARDS
{"cards": [{"linux": {"watchdog": "/dev/$WDG_SOFT",
                      "hwmon": {"chip": "nvme", "temperature": "temp1"}}}]}
CARDS
    fresh_driver "$name" "$WDG_SOFT" softdog soft_noboot=1 || return
    start_program failed-status-read "$cards" || { not_ok "$name" "the program did not start"; return; }
    before=$(did_not_stop_count "$WDG_SOFT")
    start_test 0 || { not_ok "$name" "the test on card 0 did not start"; return; }
    echo "$nvme" >/sys/bus/pci/drivers/nvme/unbind || { not_ok "$name" "cannot unbind nvme $nvme"; return; }
    if wait_until 5 trace_has WDG_ReadStatus '.card == 0 and .status != 0'; then
        status=$(trace_lines WDG_ReadStatus '.card == 0 and .status != 0' | head -n 1 | jq -r .status)
        ok "$name: WDG_ReadStatus fails ($status)"
        expect_log "$name" "Error $status from WDGReadStatus."
    else
        not_ok "$name" "no failed WDG_ReadStatus after the unbind"
    fi
    watchdog_stopped "$name" "$WDG_SOFT" "$before"
    expect_own_stop "$name" 0 0
    echo "$nvme" >/sys/bus/pci/drivers/nvme/bind
    stop_program
    expect "$name: the program's exit status" 0 "$program_status"
}

# softdog built with nowayout: the stop is refused and the window must say that the watchdog
# may still be armed, never that the test was cancelled. The kernel keeps counting and fires.
nowayout_cancel() {
    local name="nowayout Cancel" fired
    fresh_driver "$name" "$WDG_SOFT" softdog soft_noboot=1 nowayout=1 || return
    start_program nowayout || { not_ok "$name" "the program did not start"; return; }
    fired=$(softdog_fired_count)
    select_card 1 || { not_ok "$name" "card 1 was not shown"; return; }
    start_test 1 || { not_ok "$name" "the test on card 1 did not start"; return; }
    click CancelWDGButton
    wait_until 5 trace_has WDG_Stop '.card == 1' || { not_ok "$name" "no WDG_Stop"; return; }
    local status
    status=$(last_status WDG_Stop 1)
    if [[ $status != 0 ]]; then ok "$name: WDG_Stop is refused ($status)"; else
        not_ok "$name" "WDG_Stop returned 0 on a nowayout watchdog"
    fi
    # The core says so at the program's stop and again at its release of the device.
    if dmesg | grep -q "$WDG_SOFT: nowayout prevents watchdog being stopped!"; then
        ok "$name: the kernel refused the stop"
    else
        not_ok "$name" "no \"nowayout prevents watchdog being stopped!\" in the kernel log"
    fi
    expect_log "$name" "Error $status from WDGStop."
    expect_log "$name" "Watchdog may still be armed: it could not be stopped."
    local log
    log=$(window_log)
    expect "$name: the log never says \"Watchdog timing cancelled.\"" 0 \
        "$(grep -cxF 'Watchdog timing cancelled.' <<<"$log")"
    if wait_until 8 softdog_fired $((fired + 1)); then ok "$name: softdog, still armed, fired"; else
        not_ok "$name" "softdog did not fire"
    fi
    deliberate_fires=$((deliberate_fires + 1))
    stop_program
    expect "$name: the program's exit status" 0 "$program_status"
}

# wdg-check, the installed command beside the program, runs the timing check on softdog (card 1)
# and gets SIGTERM mid-petting: its safe end disarms the watchdog with its own stop before it
# exits with 143, its report says it was interrupted, and softdog stays quiet for more than its
# period afterwards. With "blocked", its standard output is a pipe that nobody reads (a stalled
# pager or terminal): the stop must come before the first write that can wait, so the watchdog
# is checked disarmed while the program still waits on its output, and the program ends once the
# pipe's reader goes.
check_sigterm_mid_timing() {
    local name="wdg-check SIGTERM mid-timing" before fired state checker checker_status pets
    local check_trace=$WDG_RESULTS/trace-check-sigterm.jsonl out=$WDG_RESULTS/check-sigterm.out
    local blocked=${1:-} hold=
    if [[ $blocked == blocked ]]; then
        name+=", its output blocked"
        check_trace=$WDG_RESULTS/trace-check-sigterm-blocked.jsonl
    fi
    fresh_driver "$name" "$WDG_SOFT" softdog soft_noboot=1 || return
    before=$(did_not_stop_count "$WDG_SOFT")
    fired=$(softdog_fired_count)
    # Its reset run's record and its report go to a tmpfs folder: the guest's root is read-only.
    state=$(mktemp -d /dev/shm/wdg-check-state.XXXXXX)
    if [[ -n $blocked ]]; then
        # A pipe filled to its capacity, its one reader this shell, which never reads.
        out=$state/stdout
        mkfifo "$out"
        exec {hold}<>"$out"
        dd if=/dev/zero of="$out" bs=4096 oflag=nonblock 2>/dev/null
    fi
    : >"$check_trace"
    # The pipe's read end stays with this shell alone: its close is the reader going away.
    (
        [[ -n $hold ]] && exec {hold}<&-
        exec env --default-signal XDG_STATE_HOME="$state" TERVEX_SIM_TRACE="$check_trace" \
            "$(dirname "$WDG_PROGRAM")/wdg-check" --cards "$WDG_CARDS" --card 1 --only timing \
            --allow-reset --json "$state/run.json" >"$out" 2>"$WDG_RESULTS/check-sigterm.err"
    ) &
    checker=$!
    if ! wait_until 10 state_is "$WDG_SOFT" active; then
        not_ok "$name" "$WDG_SOFT never became active; wdg-check: $(tr '\n' ' ' <"$WDG_RESULTS/check-sigterm.err")"
        kill "$checker" 2>/dev/null
        [[ -n $hold ]] && exec {hold}<&-
        wait "$checker" 2>/dev/null
        rm -rf "$state"
        return
    fi
    sleep 2
    pets=$(grep -cF '"op":"WDG_Pet"' "$check_trace")
    if kill -0 "$checker" 2>/dev/null && state_is "$WDG_SOFT" active && ((pets >= 1 && pets < 5)); then
        ok "$name: signalled mid-petting ($pets pet(s))"
    else
        not_ok "$name" "not mid-petting at the signal: $WDG_SOFT $(state_of "$WDG_SOFT"), $pets pet(s)"
    fi
    kill -TERM "$checker"
    if [[ -n $blocked ]]; then
        sleep 1
        if kill -0 "$checker" 2>/dev/null && ! grep -qF 'ended safely' "$WDG_RESULTS/check-sigterm.err"; then
            ok "$name: wdg-check waits on its output"
        else
            not_ok "$name" "wdg-check did not wait on its output: $(tr '\n' ' ' <"$WDG_RESULTS/check-sigterm.err")"
        fi
        expect "$name: $WDG_SOFT inactive while wdg-check waits" inactive "$(state_of "$WDG_SOFT")"
        # Unpetted since the signal: a watchdog left counting fires within its period (4 s).
        sleep 5
        expect "$name: softdog did not fire while wdg-check waited" "$fired" "$(softdog_fired_count)"
        # Its reader gone, the write fails and the program goes on to its end.
        exec {hold}<&-
    fi
    if ! wait_until 10 pid_ended "$checker"; then
        not_ok "$name" "wdg-check still runs 10 s after SIGTERM"
        kill -KILL "$checker"
    fi
    wait "$checker"
    checker_status=$?
    expect "$name: wdg-check's exit status" 143 "$checker_status"
    # Its own word that it ended: a death by the signal would give 143 too.
    expect "$name: wdg-check says it ended safely" \
        "wdg-check: SIGTERM: ended safely; the reports hold the checks that had ended" \
        "$(tail -n 1 "$WDG_RESULTS/check-sigterm.err")"
    expect "$name: $WDG_SOFT inactive right after the exit" inactive "$(state_of "$WDG_SOFT")"
    expect "$name: no \"watchdog did not stop!\" for $WDG_SOFT" "$before" "$(did_not_stop_count "$WDG_SOFT")"
    expect "$name: $WDG_SOFT's magic-close flag left clear" 0 "$(flag_of "$WDG_SOFT")"
    # Its safe end's own stop, not the card library's release at the process's exit, which
    # leaves no trace line.
    expect "$name: wdg-check's own stop on card 1" 0 \
        "$(grep -F '"op":"WDG_Stop"' "$check_trace" | jq -r '.status // .fault' | tr '\n' ' ' | sed 's/ $//')"
    expect "$name: the report says the run was interrupted by SIGTERM" "true SIGTERM" \
        "$(jq -r '"\(.interrupted) \(.interruption)"' "$state/run.json" 2>/dev/null)"
    # A watchdog left counting fires one period (4 s) after its last ping; 6 s leave a margin.
    sleep 6
    expect "$name: softdog did not fire in the 6 s after" "$fired" "$(softdog_fired_count)"
    last_stop_at=$SECONDS
    rm -rf "$state"
}

# A signal that dumps core ends the program at once, without writing to the read-only root.
ulimit -c 0
# The guest is emulated (TCG) and may share a loaded machine: its server gets a minute.
XVFB_START_SECONDS=60 start_xvfb 1280x1024x24 || exit 1
trap stop_xvfb EXIT
deliberate_fires=0

program_is_release
start_up || exit 1
outputs_stay_inputs "after start-up"
card_switch_keeps_lines "before any write"
outputs_stay_inputs "after a card switch"
inputs_read_high
digital_out_click
tone_reaches_gate
read_temp
timing_test_fires
cancel_stops
card_switch_keeps_lines "with the outputs driven"
card_change_then_cancel
close_mid_test
signal_mid_test TERM
signal_mid_test QUIT
sigkill_mid_test
failed_start
failed_status_read
check_sigterm_mid_timing
check_sigterm_mid_timing blocked
nowayout_cancel

# A stopped watchdog stays quiet: give the hardware one period past the last stop to fire
# wrongly.
remaining=$((last_stop_at + 5 - SECONDS))
((remaining > 0)) && sleep "$remaining"
expect "qemu's watchdog fired only in the timing test" 1 "$(qmp_watchdog_events)"
expect "softdog fired only where the suite left it armed" "$deliberate_fires" "$(softdog_fired_count)"

cp "$tracing/trace" "$WDG_RESULTS/kernel-trace.txt"
echo "$failures check(s) failed"
((failures == 0))
