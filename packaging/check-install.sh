#!/usr/bin/env bash
# Installs a build tree into a scratch prefix and checks the result.
# Usage: check-install.sh BUILD_DIR FILE...  (each FILE relative to the prefix)
set -euo pipefail
build=$1
shift

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

missing=0
for file in "$@"; do
    if [[ ! -f $prefix/$file ]]; then
        echo "not installed: $file"
        missing=1
    fi
done
((missing == 0))

# The installed metainfo must name a menu entry that the same tree installs.
appstreamcli validate-tree --no-net --strict "$prefix"
echo "installed: $*"
