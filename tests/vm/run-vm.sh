#!/usr/bin/env bash
# Boots Debian's own kernel under qemu (TCG: no KVM needed) on the host's root, shared
# read-only, with an i6300ESB watchdog, a PC speaker, an NVMe disk, softdog and gpio-sim, and
# runs the installed program there.
#
#   run-vm.sh suite PREFIX CACHE TOOLS   the suite (guest-suite.sh); exits non-zero, with the
#                                        guest's kernel log and the program's traces, on failure
#   run-vm.sh shell PREFIX CACHE         the same guest for a person: the window on VNC at
#                                        127.0.0.1:5900 (WDG_VNC_PORT), a root shell on the console
#   run-vm.sh reset PREFIX CACHE         the reset run (guest-reset.sh): the installed wdg-check
#                                        lets the i6300ESB reset the guest, the guest boots again
#                                        and resumes from the record that survived on a disk of
#                                        its own
#   run-vm.sh lava PREFIX CACHE          the reset run as a LAVA job (lava-reset.sh): lava-run
#                                        boots this guest as a station of LAVA's qemu device
#                                        type and runs PREFIX/bin/wdg-check there over the reset
#
# PREFIX holds the installed programs (PREFIX/bin/wdg-sample, wdg-check), CACHE the kernel,
# gpio-sim module and initramfs made once per kernel version and each run's results
# (CACHE/results-MODE), TOOLS the suite's test tools (wm_close).
set -euo pipefail

mode=$1
prefix=$(realpath "$2")
cache=$3
tools=
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
# The suite's guest takes 110-180 s alone and up to 350 s on a machine loaded by other builds
# (it is emulated); CTest's limit of 600 s stays above this one.
guest_seconds=${WDG_VM_TIMEOUT:-500}
[[ $mode == reset ]] && guest_seconds=${WDG_VM_TIMEOUT:-170}
# Modes whose watchdog resets the guest, which then boots again.
resets=false
[[ $mode == reset || $mode == lava ]] && resets=true

die() {
    echo "vm-test: $*" >&2
    exit 1
}

[[ $mode == suite || $mode == shell || $mode == reset || $mode == lava ]] ||
    die "unknown mode '$mode' (suite, shell, reset or lava)"
if [[ $mode == suite ]]; then
    tools=$(realpath "$4")
    [[ -x $tools/wm_close ]] || die "no wm_close in $tools"
fi
command -v qemu-system-x86_64 >/dev/null || die "qemu-system-x86_64 is missing: install qemu-system-x86"
command -v socat >/dev/null || die "socat is missing: install socat"
[[ -x $prefix/bin/wdg-sample && -x $prefix/bin/wdg-check ]] || die "no installed program in $prefix/bin"

# The newest installed kernel that has its modules and headers.
version=$(for image in /boot/vmlinuz-*; do
    candidate=${image#/boot/vmlinuz-}
    [[ -d /lib/modules/$candidate/kernel && -d /lib/modules/$candidate/build ]] && echo "$candidate"
done | sort -V | tail -n 1)
[[ -n $version ]] || die "no kernel with modules and headers in /boot: install linux-image-amd64 and linux-headers-amd64"

mkdir -p "$cache"
cache=$(realpath "$cache")
kernel_cache=$cache/$version
bash "$here/build-guest-kernel.sh" "$kernel_cache" "$version" || die "cannot prepare the guest kernel"
bash "$here/make-initramfs.sh" "$kernel_cache/initramfs.cpio" "$version"

results=$cache/results-$mode
rm -rf "$results"
mkdir -p "$results"
run=$(mktemp -d)
qemu_pid=
socat_pid=
# Runs at exit, whatever the status: what it stops may have ended already.
cleanup() {
    local pid
    for pid in $qemu_pid $socat_pid; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$run"
}
trap cleanup EXIT
truncate -s 1M "$run/nvme.img"
# The reset run's record lives on a disk of its own, not on the results share: after the reset,
# the guest finds on it only what its own writes and flushes put there.
reset_devices=()
if $resets; then
    mkfs=$(PATH=$PATH:/usr/sbin:/sbin command -v mkfs.ext4) || die "mkfs.ext4 is missing: install e2fsprogs"
    truncate -s 16M "$run/record.img"
    "$mkfs" -q -F -L wdgrecord "$run/record.img" || die "cannot make the record's file system"
    reset_devices=(-drive "file=$run/record.img,if=virtio,format=raw")
fi

# Paths the guest reads from the host's /tmp, which the guest replaces with its own.
cat >"$results/guest.env" <<EOF
GUEST_STAGE2=$here/guest-main.sh
GUEST_MODE=$mode
GUEST_REPO=$repo
GUEST_CACHE=$kernel_cache
WDG_PROGRAM=$prefix/bin/wdg-sample
WDG_TOOLS=$tools
GUEST_KEEP="$repo $kernel_cache $prefix $tools"
export WDG_PROGRAM WDG_TOOLS GUEST_REPO
EOF

# A reset reboots the guest in the reset runs; elsewhere it ends qemu, and the watchdog only tells.
if $resets; then
    reboot=()
    watchdog_action=reset
else
    reboot=(-no-reboot)
    watchdog_action=none
fi
# LAVA knows a boot by the kernel's "Linux version" line, which the quiet console leaves out.
kernel_log=quiet
[[ $mode == lava ]] && kernel_log=loglevel=6
# shellcheck disable=SC2054 # qemu's options are comma-separated
qemu=(qemu-system-x86_64 -accel tcg -cpu max -smp 2 -m 1024 "${reboot[@]}" -display none
    -machine q35,pcspk-audiodev=snd0 -audiodev none,id=snd0
    -kernel "$kernel_cache/vmlinux" -initrd "$kernel_cache/initramfs.cpio"
    -append "console=ttyS0 $kernel_log panic=-1"
    -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap
    -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot
    -fsdev "local,id=results,path=$results,security_model=none"
    -device virtio-9p-pci,fsdev=results,mount_tag=results
    -device i6300esb -action "watchdog=$watchdog_action"
    -drive "file=$run/nvme.img,if=none,format=raw,id=disk" -device nvme,serial=wdgvm,drive=disk
    "${reset_devices[@]}"
    -qmp "unix:$run/qmp.sock,server=on,wait=off")

# LAVA starts this qemu itself, as a station of its qemu device type.
if [[ $mode == lava ]]; then
    bash "$here/lava-reset.sh" "$results" "$run" "$repo" -- "${qemu[@]}" ||
        die "the LAVA job failed: its log, with the station's console, is $results/lava-job.yaml"
    exit 0
fi

if [[ $mode == shell ]]; then
    port=${WDG_VNC_PORT:-5900}
    echo "vm-shell: the window is on VNC at 127.0.0.1:$port once the guest is up; exit the shell to power off"
    status=0
    "${qemu[@]}" -serial mon:stdio -monitor none \
        -netdev "user,id=net,restrict=on,hostfwd=tcp:127.0.0.1:$port-:5900" \
        -device virtio-net-pci,netdev=net || status=$?
    [[ $status -eq 0 ]] || die "qemu ended with status $status"
    # The shell's exit status, as the guest wrote it before it powered off.
    guest_status=$(cat "$results/status" 2>/dev/null || true)
    [[ $guest_status =~ ^[0-9]+$ ]] || die "the guest never finished"
    echo "vm-shell: the guest powered off; the shell ended with status $guest_status"
    exit "$guest_status"
fi

started=$SECONDS
"${qemu[@]}" -serial "file:$results/console.log" -monitor none 2>"$results/qemu.log" &
qemu_pid=$!
# QMP: negotiate, then keep every event line where the guest can read it.
for _ in $(seq 100); do
    [[ -S $run/qmp.sock ]] && break
    kill -0 "$qemu_pid" 2>/dev/null || break
    sleep 0.05
done
if [[ ! -S $run/qmp.sock ]]; then
    wait "$qemu_pid" || true
    die "qemu did not start: $(cat "$results/qemu.log")"
fi
mkfifo "$run/qmp.in"
socat -t 1 - "UNIX-CONNECT:$run/qmp.sock" <"$run/qmp.in" >"$results/qmp.jsonl" &
socat_pid=$!
exec {qmp_in}>"$run/qmp.in"
echo '{"execute": "qmp_capabilities"}' >&"$qmp_in"

status=0
timeout --foreground "$guest_seconds" tail --pid="$qemu_pid" -f /dev/null || status=$?
exec {qmp_in}>&-
if [[ $status -ne 0 ]]; then
    echo "vm-test: the guest did not power off within $guest_seconds s" >&2
fi
wait "$qemu_pid" || echo "vm-test: qemu ended with status $?: $(cat "$results/qemu.log")" >&2
qemu_pid=
guest_status=$(cat "$results/status" 2>/dev/null || echo "none: the guest never finished")

cat "$results/$mode.log" 2>/dev/null || true
# qemu's own word on the reset: its watchdog fired with the reset action, and the guest reset.
if [[ $mode == reset ]]; then
    if grep -q '"event": *"WATCHDOG".*"action": *"reset"' "$results/qmp.jsonl" &&
        grep -q '"event": *"RESET"' "$results/qmp.jsonl"; then
        echo "ok   qemu: the i6300ESB fired with the reset action and the guest reset"
    else
        echo "FAIL qemu: no WATCHDOG event with the reset action and RESET in qmp.jsonl"
        [[ $guest_status == 0 ]] && guest_status="1: qemu saw no watchdog reset"
    fi
fi
echo "vm-test: guest ran $((SECONDS - started)) s, status $guest_status (results in $results)"
if [[ $status -ne 0 || $guest_status != 0 ]]; then
    echo "=== guest kernel log"
    cat "$results/dmesg.txt" 2>/dev/null || cat "$results/console.log"
    for file in "$results"/trace-*.jsonl; do
        [[ -f $file ]] || continue
        echo "=== program trace ${file##*/} (last 80 lines)"
        tail -n 80 "$file"
    done
    for file in "$results"/program-*.log "$results/failures.txt"; do
        [[ -s $file ]] && { echo "=== ${file##*/}"; cat "$file"; }
    done
    exit 1
fi
