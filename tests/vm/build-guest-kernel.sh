#!/usr/bin/env bash
# Prepares what the guest boots that Debian does not ship ready: the uncompressed ELF kernel
# (qemu boots it about 2.5 s faster than the bzImage) and gpio-sim, which Debian's kernels leave
# out, built as an out-of-tree module from linux-source against the installed headers.
#
#   build-guest-kernel.sh CACHE KERNEL_VERSION
#
# Writes CACHE/vmlinux and CACHE/gpio-sim.ko once per kernel version and prints nothing when
# they are already there.
set -euo pipefail

cache=$1
version=$2
source_tarball=$(compgen -G '/usr/src/linux-source-*.tar.xz' | head -n 1 || true)

[[ -f $cache/vmlinux && -f $cache/gpio-sim.ko ]] && exit 0
[[ -n $source_tarball ]] || { echo "no /usr/src/linux-source-*.tar.xz: install linux-source-6.1" >&2; exit 1; }
[[ -d /lib/modules/$version/build ]] || { echo "no headers for $version: install linux-headers-amd64" >&2; exit 1; }

work=$cache/work
rm -rf "$work"
mkdir -p "$work"
top=$(basename "$source_tarball" .tar.xz)
tar -xJf "$source_tarball" -C "$work" "$top/drivers/gpio/gpio-sim.c" "$top/drivers/gpio/gpiolib.h" \
    "$top/kernel/irq/irq_sim.c" "$top/scripts/extract-vmlinux"

# One module of the simulator and the interrupt simulator it needs. irq_to_desc is not exported
# to modules; generic_handle_irq takes the interrupt number and does the same lookup itself.
module=$work/module
mkdir -p "$module"
cp "$work/$top/drivers/gpio/gpio-sim.c" "$module/gpio-sim-core.c"
cp "$work/$top/drivers/gpio/gpiolib.h" "$module/"
sed 's/handle_simple_irq(irq_to_desc(\(.*\)));/generic_handle_irq(\1);/' \
    "$work/$top/kernel/irq/irq_sim.c" >"$module/irq_sim.c"
grep -q 'generic_handle_irq(irqnum);' "$module/irq_sim.c" ||
    { echo "irq_sim.c changed upstream: the irq_to_desc call was not found" >&2; exit 1; }
printf 'obj-m := gpio-sim.o\ngpio-sim-y := gpio-sim-core.o irq_sim.o\n' >"$module/Kbuild"
make -s -C "/lib/modules/$version/build" M="$module" -j "$(nproc)" modules >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }

bash "$work/$top/scripts/extract-vmlinux" "/boot/vmlinuz-$version" >"$work/vmlinux"
mv "$module/gpio-sim.ko" "$cache/gpio-sim.ko"
mv "$work/vmlinux" "$cache/vmlinux"
rm -rf "$work"
