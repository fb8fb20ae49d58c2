#!/bin/bash
# The reset run of the installed wdg-check inside the test guest, over two boots. qemu's
# i6300ESB resets the machine when it fires (-action watchdog=reset), and the run's state folder
# (XDG_STATE_HOME, where wdg-check keeps the reset run's record) lives on a disk of its own (the
# virtio disk /dev/vda, ext4), so that only what reached that disk before the reset survives.
# The commands' output and reports go to the results share, which the host keeps as written.
#
#   first boot:  wdg-check --card 1 --only timing --allow-reset on the i6300ESB (card 1; card 0
#                is virtual): five pets, the record and its heartbeats, then the reset. A
#                machine still up after the command fails the run.
#   second boot: wdg-check --resume on the record it named: exit status 0, the one timing case
#                passed in the JSON and JUnit reports, the reset within the period ± 1 s after
#                the last pet, the boot status with WDIOF_CARDRESET; the first boot's reports are
#                those written as the record started, the run interrupted by the awaited reset.
#
# Prints one line per check and exits non-zero when any failed; the second boot's status is the
# run's.
set -u
# shellcheck source=SCRIPTDIR/guest-devices.sh
. "$GUEST_REPO/tests/vm/guest-devices.sh"
# shellcheck source=SCRIPTDIR/guest-checks.sh
. "$GUEST_REPO/tests/vm/guest-checks.sh"

readonly disk=/dev/vda
readonly mounted=/run/record
readonly state=$mounted/state
readonly record=$state/wdg-check/reset-run-card1.jsonl
readonly period=4
# As the package installs it, beside the program.
checker=$(dirname "$WDG_PROGRAM")/wdg-check
# judge NAME WHY_NOT COMMAND...: ok NAME when COMMAND succeeds, else not_ok NAME WHY_NOT.
judge() {
    local name=$1 why_not=$2
    shift 2
    if "$@"; then ok "$name"; else not_ok "$name" "$why_not"; fi
}

if ! modprobe virtio_blk || ! modprobe ext4; then
    not_ok "the record's disk" "cannot load virtio_blk and ext4"
    exit 1
fi
for _ in $(seq 50); do [[ -b $disk ]] && break; sleep 0.1; done
mkdir -p "$mounted"
mount -t ext4 "$disk" "$mounted" || { not_ok "the record's disk" "cannot mount $disk"; exit 1; }

hardware=$(watchdog_named "i6300ESB timer") || { not_ok "the watchdog" "no i6300ESB"; exit 1; }
cards=/run/vm/reset-cards.json
echo "{\"cards\": [{}, {\"linux\": {\"watchdog\": \"/dev/$hardware\"}}]}" >"$cards"
bootstatus=$(cat "/sys/class/watchdog/$hardware/bootstatus")

if [[ ! -e $mounted/first-boot ]]; then
    # The first boot: mark it on the disk, then let the watchdog reset the machine.
    cat /proc/sys/kernel/random/boot_id >"$mounted/first-boot"
    sync "$mounted/first-boot"
    sync
    ok "first boot: the record's disk mounted, the watchdog is $hardware"
    judge "first boot: boot status 0" "got $bootstatus" [ "$bootstatus" = 0 ]
    # The whole check takes the period and the pets; a machine up long after it has not reset.
    timeout 40 env XDG_STATE_HOME="$state" "$checker" --cards "$cards" --card 1 --only timing \
        --allow-reset --json "$WDG_RESULTS/first.json" --junit "$WDG_RESULTS/first.xml" \
        >"$WDG_RESULTS/first.out" 2>"$WDG_RESULTS/first.err"
    status=$?
    # Only a machine that did not reset comes here.
    cat "$WDG_RESULTS/first.err" "$WDG_RESULTS/first.out"
    not_ok "the watchdog reset the machine" "wdg-check ended with status $status, the machine still up"
    exit 1
fi

if [[ -e $mounted/second-boot ]]; then
    not_ok "two boots" "a third boot: the second one did not finish"
    exit 1
fi
cat /proc/sys/kernel/random/boot_id >"$mounted/second-boot"
sync
first_boot=$(cat "$mounted/first-boot")
this_boot=$(cat /proc/sys/kernel/random/boot_id)
judge "second boot: a new boot id" "the boot id did not change" [ "$first_boot" != "$this_boot" ]
judge "second boot: the boot status shows the card's reset ($bootstatus)" \
    "expected WDIOF_CARDRESET (0x20), got $bootstatus" test $((bootstatus & 0x20)) -ne 0

# What the first boot's wdg-check said before the reset: the record it keeps, no verdict yet.
first=$WDG_RESULTS/first
sed 's/^/    first boot: /' "$first.err"
judge "first boot: wdg-check named its record" "not in: $(tr '\n' ' ' <"$first.err")" \
    grep -qF "wdg-check: card 1 timing: the reset run's record: $record; after the boot: wdg-check --resume $record" \
    "$first.err"
# shellcheck disable=SC2317 # called by judge
no_case_ended() { ! grep -qE "card 1 timing: (passed|failed|skipped)" "$first.err"; }
judge "first boot: no case ended before the reset" "$(tr '\n' ' ' <"$first.err")" no_case_ended
judge "first boot: no counts line" "got $(cat "$first.out")" [ ! -s "$first.out" ]
# The reports as they stood when the record started: no case ended, the run interrupted by the
# reset it awaited, naming the record.
awaited="awaiting the machine's reset by card 1's watchdog in its timing check; after the boot: wdg-check --resume $record"
judge "first boot: the JSON report up to the reset" \
    "got $(jq -c '{interrupted, interruption, cases: [.cases[].check]}' "$first.json" 2>&1)" \
    [ "$(jq -c '[.interrupted, .interruption, (.cases | length)]' "$first.json" 2>/dev/null)" = \
    "$(jq -nc --arg why "$awaited" '[true, $why, 0]')" ]
judge "first boot: the JUnit report up to the reset" "$(head -c 600 "$first.xml" 2>&1)" \
    python3 - "$first.xml" "$awaited" <<'EOF'
import sys
import xml.etree.ElementTree as tree
cases = list(tree.parse(sys.argv[1]).getroot().iter("testcase"))
errors = [case.find("error") for case in cases]
sys.exit(not (len(cases) == 1 and cases[0].get("name") == "interrupted" and errors[0] is not None
              and sys.argv[2] in errors[0].get("message")))
EOF
cp "$record" "$WDG_RESULTS/reset.jsonl" 2>/dev/null
heartbeats=$(grep -c '"heartbeat"' "$record" 2>/dev/null)
judge "the record survived the reset with $heartbeats heartbeats" "no heartbeat in $record" \
    [ "${heartbeats:-0}" -gt 0 ]

XDG_STATE_HOME=$state "$checker" --cards "$cards" --resume "$record" \
    --json "$WDG_RESULTS/verdict.json" --junit "$WDG_RESULTS/verdict.xml" \
    >"$WDG_RESULTS/resume.out" 2>"$WDG_RESULTS/resume.err"
status=$?
sed 's/^/    resume: /' "$WDG_RESULTS/resume.err" "$WDG_RESULTS/resume.out"
verdict=$WDG_RESULTS/verdict.json
judge "resume: exit status 0" "got $status" [ "$status" = 0 ]
judge "resume: the counts line" "got $(tail -n 1 "$WDG_RESULTS/resume.out")" \
    [ "$(tail -n 1 "$WDG_RESULTS/resume.out")" = "1 passed, 0 failed, 0 skipped" ]
judge "resume: the JSON report's one case is card 1's timing, passed" \
    "got $(jq -c '[.cases[] | {card, check, outcome, reason}]' "$verdict" 2>&1)" \
    [ "$(jq -c '[.cases[] | [.card, .check, .outcome]]' "$verdict" 2>/dev/null)" = '[[1,"timing","pass"]]' ]
judge "resume: the JUnit report's one case wdg-check.card1.timing, passed" \
    "$(head -c 600 "$WDG_RESULTS/verdict.xml" 2>&1)" python3 - "$WDG_RESULTS/verdict.xml" <<'EOF'
import sys
import xml.etree.ElementTree as tree
cases = tree.parse(sys.argv[1]).getroot().iter("testcase")
found = [(case.get("classname"), [child.tag for child in case if child.tag != "system-out"])
         for case in cases]
sys.exit(found != [("wdg-check.card1.timing", [])])
EOF
after=$(jq -r '.cases[0].measurements[] | select(.name == "reset_after_last_pet") | .value' \
    "$verdict" 2>/dev/null)
if awk -v a="${after:-none}" -v p="$period" 'BEGIN { exit !(a != "none" && a >= p - 1 && a <= p + 1) }'; then
    ok "resume: the reset came $after s after the last pet"
else
    not_ok "resume: the time after the last pet" "expected $period ± 1 s, got ${after:-none}"
fi
jq -r '.cases[0].steps[].text' "$verdict" 2>/dev/null | sed 's/^/    /'
umount "$mounted"
exit $((failures > 0))
