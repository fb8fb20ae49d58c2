#!/bin/bash
# The suite inside the test guest: the installed program under Xvfb on the card file that
# guest-main.sh wrote, driven by clicks at the control table's points, checked on the kernel's
# side (watchdog sysfs and trace events, the hardware watchdog's firing as qemu reported it over
# QMP, gpio-sim's lines, the speaker's gate in port 0x61, the nvme hwmon chip). Prints one line
# per check and exits non-zero when any failed.
set -u
# shellcheck source=SCRIPTDIR/../../scripts/controls.sh
. "$GUEST_REPO/scripts/controls.sh"
# shellcheck source=SCRIPTDIR/../../scripts/xvfb.sh
. "$GUEST_REPO/scripts/xvfb.sh"

readonly tracing=/sys/kernel/tracing
readonly qmp_log=$WDG_RESULTS/qmp.jsonl
failures=0

# Each line carries the guest's uptime, to see where a slow run spends its time.
guest_time() {
    local up _
    read -r up _ </proc/uptime
    echo "$up"
}
ok() { echo "$(guest_time) ok   $1"; }
not_ok() {
    echo "$(guest_time) FAIL $1: $2"
    failures=$((failures + 1))
}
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

# start_program NAME: starts the installed program with a trace of its own and waits until its
# start-up readback is done and its window is shown.
start_program() {
    trace=$WDG_RESULTS/trace-$1.jsonl
    : >"$trace"
    QT_QPA_PLATFORM=xcb TERVEX_SIM_CONFIG=$WDG_CARDS TERVEX_SIM_TRACE=$trace TERVEX_SIM_CHANNEL=off \
        "$WDG_PROGRAM" >>"$WDG_RESULTS/program-$1.log" 2>&1 &
    program_pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "^$(window_title)\$" | head -n 1)
    [[ -n $window ]] && wait_until 30 trace_has DO_ReadbackAll true 2
}

program_running() { kill -0 "$program_pid" 2>/dev/null; }
program_ended() { ! program_running; }

# stop_program: ends the program (if still running) and reaps it.
stop_program() {
    program_running && kill "$program_pid"
    wait "$program_pid" 2>/dev/null
    program_pid=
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

speaker_gate() {
    local byte
    byte=$(dd if=/dev/port bs=1 skip=$((0x61)) count=1 2>/dev/null | od -An -tu1)
    echo $((byte & 3))
}
speaker_gate_is() { [[ $(speaker_gate) == "$1" ]]; }

# watchdog_stopped NAME WATCHDOG DID_NOT_STOP_BEFORE: the check that a scenario left the
# watchdog stopped: inactive in sysfs and no "did not stop" from the core.
watchdog_stopped() {
    if wait_until 3 state_is "$2" inactive; then ok "$1: $2 inactive"; else
        not_ok "$1" "$2 is $(state_of "$2") afterwards"
    fi
    expect "$1: no \"watchdog did not stop!\" for $2" "$3" "$(did_not_stop_count "$2")"
}

# --- scenarios ---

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
    clear_kernel_events
    local fired_before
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
}

cancel_stops() {
    local before
    before=$(did_not_stop_count "$WDG_HARDWARE")
    start_test 0 || { not_ok "Cancel" "the test on card 0 did not start"; return; }
    expect "Cancel: $WDG_HARDWARE active during the test" active "$(state_of "$WDG_HARDWARE")"
    click CancelWDGButton
    watchdog_stopped "Cancel" "$WDG_HARDWARE" "$before"
    cancelled_at=$SECONDS
}

card_change_then_cancel() {
    local before
    before=$(did_not_stop_count "$WDG_SOFT")
    select_card 1 || { not_ok "card change" "card 1 was not shown"; return; }
    start_test 1 || { not_ok "card change" "the test on card 1 did not start"; return; }
    select_card 0 || { not_ok "card change" "card 0 was not shown again"; return; }
    click CancelWDGButton
    watchdog_stopped "card change then Cancel" "$WDG_SOFT" "$before"
}

card_switch_keeps_lines() {
    local before
    before=$(line_values)
    if ! { select_card 1 && select_card 0; }; then
        not_ok "card switch" "the cards were not shown"
        return
    fi
    expect "card switch: no GPIO line changed" "$before" "$(line_values)"
}

close_mid_test() {
    local before
    before=$(did_not_stop_count "$WDG_SOFT")
    select_card 1 || { not_ok "close" "card 1 was not shown"; return; }
    start_test 1 || { not_ok "close" "the test on card 1 did not start"; return; }
    "$WDG_TOOLS/wm_close" "$window" || { not_ok "close" "wm_close failed"; return; }
    if wait_until 10 program_ended; then ok "close: the program ended"; else
        not_ok "close" "the program still runs"
    fi
    stop_program
    watchdog_stopped "closing the window mid-test" "$WDG_SOFT" "$before"
}

sigterm_mid_test() {
    start_program sigterm || { not_ok "SIGTERM" "the program did not start"; return; }
    selected_card=0
    local before
    before=$(did_not_stop_count "$WDG_SOFT")
    select_card 1 || { not_ok "SIGTERM" "card 1 was not shown"; return; }
    start_test 1 || { not_ok "SIGTERM" "the test on card 1 did not start"; return; }
    kill -TERM "$program_pid"
    wait_until 10 program_ended || not_ok "SIGTERM" "the program still runs"
    stop_program
    watchdog_stopped "SIGTERM mid-test" "$WDG_SOFT" "$before"
}

start_xvfb 1280x1024x24 || exit 1
trap stop_xvfb EXIT
cancelled_at=$SECONDS

start_up || exit 1
inputs_read_high
digital_out_click
tone_reaches_gate
read_temp
timing_test_fires
cancel_stops
card_switch_keeps_lines
card_change_then_cancel
close_mid_test
sigterm_mid_test

# A stopped watchdog stays quiet: give the hardware one period past its Cancel to fire wrongly.
remaining=$((cancelled_at + 5 - SECONDS))
((remaining > 0)) && sleep "$remaining"
expect "qemu's watchdog fired only in the timing test" 1 "$(qmp_watchdog_events)"
expect "softdog never fired" 0 "$(dmesg | grep -c 'softdog: Triggered')"

cp "$tracing/trace" "$WDG_RESULTS/kernel-trace.txt"
echo "$failures check(s) failed"
((failures == 0))
