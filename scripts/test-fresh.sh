#!/usr/bin/env bash
# Proves both package lists complete, from a fresh clone of the committed HEAD inside a minimal
# Debian 12 root (debootstrap minbase with only git and make added): first on the run list alone
# (scripts/packages-run.txt), `make build-run` builds the programs, both answer --version, refuse
# to start without a display, and wdg-sample starts offscreen; `make deb` packs them. Then
# `make test` adds the test list and runs the whole suite.
#
# The minimal root is built once and kept as a tarball in WDG_FRESH_CACHE; every run unpacks a new
# copy, so nothing installed by an earlier run is left over. The run happens in its own mount and
# PID namespace: the mounts it makes and every process it starts end with it, also on failure.
#
#   WDG_FRESH_CACHE   where the minimal root is cached (/var/cache/wdg-sample-fresh)
#   WDG_FRESH_DIR     where the root of this run is unpacked (build/fresh)
#   WDG_FRESH_MIRROR  Debian mirror (default: the bookworm mirror of this machine's apt sources)
#   WDG_FRESH_JOBS    parallel compile jobs inside the root (5)
set -euo pipefail

suite=bookworm
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
cache=${WDG_FRESH_CACHE:-/var/cache/wdg-sample-fresh}
work=${WDG_FRESH_DIR:-$repo/build/fresh}
jobs=${WDG_FRESH_JOBS:-5}
root=$work/root

die() {
    echo "test-fresh: $*" >&2
    exit 1
}

# The URI of the first apt source that serves the plain suite (not -updates or -security).
host_mirror() {
    local files=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
    local existing=()
    for file in "${files[@]}"; do [[ -f $file ]] && existing+=("$file"); done
    [[ ${#existing[@]} -gt 0 ]] || return 0
    awk -v suite="$suite" '
        # One-line form: deb [options] URI SUITE COMPONENTS...
        $1 == "deb" {
            n = 2
            if ($2 ~ /^\[/) { while (n <= NF && $n !~ /\]$/) n++; n++ }
            if ($(n + 1) == suite) { print $n; printed = 1; exit }
        }
        # deb822 form: stanzas of Types/URIs/Suites, ended by a blank line or the end of a file.
        function stanza_end() { if (types && uri && found) { print uri; printed = 1; exit } types = uri = found = "" }
        FNR == 1 || /^[[:space:]]*$/ { stanza_end() }
        tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") types = 1 }
        tolower($1) == "uris:" { uri = $2 }
        tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == suite) found = 1 }
        END { if (!printed) stanza_end() }
    ' "${existing[@]}"
}

# Builds the cached minimal root: debootstrap minbase, then git and make.
build_cache() {
    local tarball=$1 mirror=$2 staging
    command -v debootstrap >/dev/null || {
        echo "Installing debootstrap"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
    }
    mkdir -p "$cache"
    staging=$(mktemp -d "$cache/staging.XXXXXX")
    chmod 755 "$staging" # the root directory of the new system, open to its service users
    echo "Building a minimal $suite root from $mirror (cached in $tarball)"
    debootstrap --variant=minbase "$suite" "$staging" "$mirror"
    # Package scripts must not start services inside the root.
    printf '#!/bin/sh\nexit 101\n' >"$staging/usr/sbin/policy-rc.d"
    chmod 755 "$staging/usr/sbin/policy-rc.d"
    cp /etc/resolv.conf "$staging/etc/resolv.conf"
    chroot "$staging" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
        sh -c 'apt-get update -qq && apt-get install -y -qq --no-install-recommends git make ca-certificates && apt-get clean'
    tar -C "$staging" --numeric-owner -cf "$tarball.part" .
    mv "$tarball.part" "$tarball"
    rm -rf --one-file-system "$staging"
}

# Inside the private namespaces: mounts what the build and the tests need, then runs make test.
run_inside() {
    trap 'umount -R "$root/dev" "$root/sys" "$root/proc" 2>/dev/null || true' EXIT
    mount -t proc proc "$root/proc"
    mount -t sysfs -o ro sysfs "$root/sys"
    # A /dev of its own with the usual nodes; the machine's devices stay out of reach.
    mount -t tmpfs -o mode=755,nosuid dev "$root/dev"
    local node
    for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
        IFS=: read -r name major minor <<<"$node"
        mknod -m 666 "$root/dev/$name" c "$major" "$minor"
    done
    mkdir "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
    ln -s pts/ptmx "$root/dev/ptmx"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
    ln -s /proc/self/fd "$root/dev/fd"
    ln -s /proc/self/fd/0 "$root/dev/stdin"
    ln -s /proc/self/fd/1 "$root/dev/stdout"
    ln -s /proc/self/fd/2 "$root/dev/stderr"

    chroot "$root" env -i HOME=/root TERM="${TERM:-dumb}" PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        CMAKE_BUILD_PARALLEL_LEVEL="$jobs" \
        bash -c "$(declare -f run_stages); run_stages"
}

# Inside the root, from the clone: the run list's stage, then the test list's. Runs there through
# its text (declare -f), not called here.
# shellcheck disable=SC2317
run_stages() {
    set -euo pipefail
    # The packages installed and their size.
    installed() {
        dpkg-query -W -f='${db:Status-Abbrev} ${Installed-Size}\n' |
            awk '/^ii/ { n++; kib += $2 } END { printf "%d packages, %d MiB\n", n, kib / 1024 }'
    }
    git -c advice.detachedHead=false clone -q /tmp/wdg-sample.bundle /root/wdg-sample
    cd /root/wdg-sample
    git log --oneline -1
    echo "test-fresh: the minimal root: $(installed)"

    echo "test-fresh: make build-run on scripts/packages-run.txt alone"
    local started=$SECONDS
    make build-run
    echo "test-fresh: after make build-run ($((SECONDS - started)) s): $(installed)"
    local program
    for program in build/default/wdg-sample build/default/panel/wdg-virtual-card; do
        "$program" --version
        local status=0 message
        message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" 2>&1) || status=$?
        echo "$program without a display: status $status: $message"
        [[ $status -eq 1 ]]
    done
    # Still running after three seconds, then closed by SIGTERM.
    status=0
    QT_QPA_PLATFORM=offscreen timeout 3 build/default/wdg-sample || status=$?
    echo "build/default/wdg-sample offscreen: status $status after 3 s (124: it was running)"
    [[ $status -eq 124 ]]
    make deb
    ls -l build/deb/*.deb
    echo "test-fresh: after make deb: $(installed)"

    echo "test-fresh: make test with scripts/packages-test.txt added"
    started=$SECONDS
    make test
    echo "test-fresh: make test passed ($((SECONDS - started)) s): $(installed)"
}

# Outside: prepares a new root from the cached one and runs the inside stage in new namespaces.
main() {
    [[ $(id -u) -eq 0 ]] ||
        exec sudo --preserve-env=WDG_FRESH_CACHE,WDG_FRESH_DIR,WDG_FRESH_MIRROR,WDG_FRESH_JOBS \
            bash "$0" "$@"
    git -C "$repo" diff --quiet HEAD || echo "test-fresh: uncommitted changes are not part of the run" >&2

    local mirror tarball
    mirror=${WDG_FRESH_MIRROR:-$(host_mirror)}
    mirror=${mirror:-http://deb.debian.org/debian}
    tarball=$cache/$suite-minbase-git-make.tar
    [[ -f $tarball ]] || build_cache "$tarball" "$mirror"

    # A new root for every run; refuse to delete one that still has something mounted in it.
    if findmnt -rn -o TARGET | grep -q "^$root\(/\|$\)"; then
        die "$root still has mounts; unmount them first"
    fi
    rm -rf --one-file-system "$root"
    mkdir -p "$root"
    tar -C "$root" --numeric-owner -xf "$tarball"
    chmod 755 "$root"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    git -C "$repo" bundle create -q "$root/tmp/wdg-sample.bundle" HEAD

    local log=$work/fresh.log status=0
    echo "Running both stages on $(git -C "$repo" log --oneline -1) in $root (log: $log)"
    WDG_FRESH_DIR=$work WDG_FRESH_JOBS=$jobs \
        unshare --mount --pid --fork --propagation private bash "$0" --inside 2>&1 | tee "$log" || status=$?
    if [[ $status -eq 0 ]]; then
        echo "test-fresh: both stages passed in a minimal $suite root"
    else
        echo "test-fresh: failed in a minimal $suite root (status $status); see $log" >&2
    fi
    return "$status"
}

# One line, read whole before it runs: the script may be edited during a run of many minutes.
if [[ ${1:-} == --inside ]]; then run_inside; else main "$@"; fi; exit
