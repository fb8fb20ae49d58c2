#!/usr/bin/env bash
# Writes the guest's initramfs (busybox, the first-stage init and the modules it loads) to OUT as
# an uncompressed cpio archive, which the kernel unpacks without a decompressor.
#
#   make-initramfs.sh OUT KERNEL_VERSION
set -euo pipefail

out=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

mkdir -p "$staging"/{bin,dev,proc,sys,modules}
cp /bin/busybox "$staging/bin/busybox"
cp "$here/initramfs-init" "$staging/init"
chmod 755 "$staging/init"
for module in virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci \
    netfs fscache 9pnet 9pnet_virtio 9p; do
    cp "$(modinfo -n -k "$version" "$module")" "$staging/modules/$module.ko"
done
(cd "$staging" && find . | busybox cpio -o -H newc 2>/dev/null) >"$out.part"
mv "$out.part" "$out"
