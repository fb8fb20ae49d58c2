#!/bin/bash
# The reset run inside the test guest, over two boots. qemu's i6300ESB resets the machine when
# it fires (-action watchdog=reset), and the run's record lives on a disk of its own (the
# virtio disk /dev/vda, ext4), so that only what reached that disk before the reset survives.
#
#   first boot:  reset_run_driver arms the watchdog through the card library, pets it five
#                times, writes the record and its heartbeats and waits; the watchdog resets the
#                machine (a machine still up after the wait fails the run)
#   second boot: reset_run_driver resumes from the record: the card reset the machine, within
#                the period ± 1 s after the last pet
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
readonly record=$mounted/reset.jsonl
readonly period=4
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
export TERVEX_SIM_CONFIG=/run/vm/reset-cards.json
echo "{\"cards\": [{\"linux\": {\"watchdog\": \"/dev/$hardware\"}}]}" >"$TERVEX_SIM_CONFIG"
driver=$WDG_TOOLS/reset_run_driver

if [[ ! -e $mounted/first-boot ]]; then
    # The first boot: mark it on the disk, then let the watchdog reset the machine.
    cat /proc/sys/kernel/random/boot_id >"$mounted/first-boot"
    sync "$mounted/first-boot"
    sync
    ok "first boot: the record's disk mounted, the watchdog is $hardware"
    bootstatus=$(cat "/sys/class/watchdog/$hardware/bootstatus")
    judge "first boot: boot status 0" "got $bootstatus" [ "$bootstatus" = 0 ]
    "$driver" arm "$record" 2>&1
    status=$?
    # Only a machine that did not reset comes here.
    not_ok "the watchdog reset the machine" "the driver ended with status $status, the machine still up"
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
cp "$record" "$WDG_RESULTS/reset.jsonl" 2>/dev/null
heartbeats=$(grep -c '"heartbeat"' "$record" 2>/dev/null)
judge "the record survived the reset with $heartbeats heartbeats" "no heartbeat in $record" \
    [ "${heartbeats:-0}" -gt 0 ]

verdict=$("$driver" resume "$record")
status=$?
echo "$verdict" >"$WDG_RESULTS/verdict.json"
echo "verdict: $verdict"
outcome=$(jq -r .outcome <<<"$verdict")
flags=$(jq -r '.boot_flags // 0' <<<"$verdict" 2>/dev/null)
[[ $flags =~ ^[0-9]+$ ]] || flags=0
after=$(jq -r '.reset_after_last_pet // "none"' <<<"$verdict")
judge "resume: the verdict passes" "status $status, $(jq -r .reason <<<"$verdict")" \
    [ "$status/$outcome" = 0/pass ]
judge "resume: the boot status shows the card's reset ($flags)" \
    "expected WDIOF_CARDRESET (0x20), got $flags" test $((${flags:-0} & 0x20)) -ne 0
if awk -v a="$after" -v p="$period" 'BEGIN { exit !(a != "none" && a >= p - 1 && a <= p + 1) }'; then
    ok "resume: the reset came $after s after the last pet"
else
    not_ok "resume: the time after the last pet" "expected $period ± 1 s, got $after"
fi
jq -r '.steps[]' <<<"$verdict" | sed 's/^/    /'
umount "$mounted"
exit $((failures > 0))
