#!/bin/bash
# The test guest as a LAVA station: a root shell on the serial console (qemu's standard input
# and output, which lava-run drives), the installed wdg-check on the PATH, the card file of
# guest-main.sh, and the disk of its own (/dev/vda, ext4) mounted at /run/record for the reset
# run's record. The network reaches one address only, qemu's forward of 10.0.2.100:80 to the
# host's reader of the job's files (lava-http.py), from which the shell fetches LAVA's overlay.
#
# Runs at every boot; the shell ends with `poweroff`, and guest-main.sh powers the guest off.
set -u
# shellcheck source=SCRIPTDIR/guest-checks.sh
. "$GUEST_REPO/tests/vm/guest-checks.sh"

readonly disk=/dev/vda
readonly mounted=/run/record

if ! modprobe virtio_blk || ! modprobe ext4 || ! modprobe virtio_net; then
    not_ok "the station's modules" "cannot load virtio_blk, ext4 and virtio_net"
    exit 1
fi
for _ in $(seq 50); do [[ -b $disk && -e /sys/class/net/eth0 ]] && break; sleep 0.1; done
mkdir -p "$mounted"
mount -t ext4 "$disk" "$mounted" || { not_ok "the record's disk" "cannot mount $disk"; exit 1; }
if ! ip link set eth0 up || ! ip addr add 10.0.2.15/24 dev eth0; then
    not_ok "the station's network" "cannot bring up eth0"
    exit 1
fi
boot_id=$(cat /proc/sys/kernel/random/boot_id)
echo "$boot_id" >>"$mounted/boots"
sync "$mounted/boots"
ok "station up, boot $boot_id"

# The shell LAVA logs in to. `poweroff` ends it; the prompt is the one the job waits for.
rc=/run/vm/station.rc
cat >"$rc" <<EOF
export PATH=${WDG_PROGRAM%/*}:\$PATH TERVEX_SIM_CONFIG=$WDG_CARDS
poweroff() { exit 0; }
bind 'set enable-bracketed-paste off'
PS1='root@wdg-station:~# '
cd /run
EOF
setsid --ctty bash --rcfile "$rc" -i <>/dev/ttyS0 >&0 2>&0
