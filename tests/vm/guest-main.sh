#!/bin/bash
# Second stage of the test guest, PID 1 on the host's read-only root: loads every driver the
# card file needs (no udev runs here), sets up the gpio-sim chip, writes the card file and runs
# the suite (guest-suite.sh) or, for a person, the program under a VNC server (guest-shell.sh).
# Its status goes to the results share, and the guest powers off.
set -u
export PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 HOME=/tmp/home XDG_RUNTIME_DIR=/run/user/0
results=/run/results
# shellcheck source=/dev/null
. "$results/guest.env"

finish() {
    dmesg >"$results/dmesg.txt"
    echo "$1" >"$results/status"
    sync
    # The power-off takes the root (the host's share) away at once: from here on no program can
    # start, and if PID 1 ended, the kernel would panic. It waits on a pipe of its own with
    # bash's builtins alone until the machine is off.
    local hold=/run/poweroff-hold
    mkfifo "$hold" && exec 9<>"$hold"
    echo o >/proc/sysrq-trigger
    while :; do read -r -t 60 -u 9 _ 2>/dev/null || :; done
}
fail() {
    echo "vm guest: $*" | tee -a "$results/failures.txt"
    finish 1
}

mkdir -p /dev/pts /dev/shm "$HOME" /run/vm
mkdir -p /run/user
mkdir -m 700 "$XDG_RUNTIME_DIR"
mount -t devpts -o newinstance,ptmxmode=0666 devpts /dev/pts
ln -sf pts/ptmx /dev/ptmx
mount -t tmpfs -o mode=1777 shm /dev/shm
ln -s /proc/self/fd /dev/fd
ln -s fd/0 /dev/stdin
ln -s fd/1 /dev/stdout
ln -s fd/2 /dev/stderr
mount -t tracefs tracefs /sys/kernel/tracing
modprobe configfs || fail "cannot load configfs"
mount -t configfs configfs /sys/kernel/config || fail "cannot mount configfs"
ip link set lo up 2>/dev/null || busybox ip link set lo up

for module in i6300esb evdev pcspkr nvme; do
    modprobe "$module" || fail "cannot load $module"
done
# The second watchdog only logs when it fires.
modprobe softdog soft_noboot=1 || fail "cannot load softdog"
insmod "$GUEST_CACHE/gpio-sim.ko" || fail "cannot load gpio-sim"

# One bank of 16 lines; every line starts pulled down.
sim_config=/sys/kernel/config/gpio-sim/vm
mkdir "$sim_config" "$sim_config/bank0"
echo 16 >"$sim_config/bank0/num_lines"
echo 1 >"$sim_config/live" || fail "gpio-sim chip did not go live"
chip=$(cat "$sim_config/bank0/chip_name")
WDG_GPIO_CHIP=/dev/$chip
WDG_GPIO_SIM=/sys/devices/platform/$(cat "$sim_config/dev_name")/$chip
export WDG_GPIO_CHIP WDG_GPIO_SIM

# shellcheck source=SCRIPTDIR/guest-devices.sh
. "$GUEST_REPO/tests/vm/guest-devices.sh"
WDG_HARDWARE=$(watchdog_named "i6300ESB timer") || fail "no i6300ESB watchdog"
WDG_SOFT=$(watchdog_named "Software Watchdog") || fail "no softdog watchdog"
export WDG_HARDWARE WDG_SOFT

for event in /sys/class/input/event*; do
    [[ $(cat "$event/device/name") == "PC Speaker" ]] && WDG_SPEAKER=/dev/input/${event##*/}
done
[[ -n ${WDG_SPEAKER:-} ]] || fail "no PC Speaker event device"
export WDG_SPEAKER

# The NVMe controller registers its hwmon chip once it has probed, which takes a moment.
for _ in $(seq 100); do
    grep -qx nvme /sys/class/hwmon/hwmon*/name 2>/dev/null && break
    sleep 0.1
done
grep -qx nvme /sys/class/hwmon/hwmon*/name 2>/dev/null || fail "no nvme hwmon chip"
WDG_NVME_HWMON=$(dirname "$(grep -lx nvme /sys/class/hwmon/hwmon*/name | head -n 1)")
export WDG_NVME_HWMON

# Card 0 carries every device but the second watchdog, card 1 the second watchdog alone, card 2
# is virtual. Inputs on lines 0-5, outputs on lines 8-12.
export WDG_CARDS=/run/vm/cards.json
cat >"$WDG_CARDS" <<CARDS
{"cards": [
  {"linux": {"watchdog": "/dev/$WDG_HARDWARE",
             "hwmon": {"chip": "nvme", "temperature": "temp1"},
             "gpio": {"chip": "$WDG_GPIO_CHIP", "inputs": [0, 1, 2, 3, 4, 5],
                      "outputs": [8, 9, 10, 11, 12]},
             "speaker": "$WDG_SPEAKER"}},
  {"linux": {"watchdog": "/dev/$WDG_SOFT"}},
  {}
]}
CARDS
cp "$WDG_CARDS" "$results/cards.json"

export WDG_RESULTS=$results
# Appended: the reset run's two boots write one log.
bash "$GUEST_REPO/tests/vm/guest-$GUEST_MODE.sh" 2>&1 | tee -a "$results/$GUEST_MODE.log"
finish "${PIPESTATUS[0]}"
