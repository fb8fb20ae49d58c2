#!/usr/bin/env bash
# Installs the program into PREFIX the way `make install` does: the dist preset's optimised
# build, installed stripped. The VM suite runs that build, the one users get, not the tests'
# debug build.
#
#   install-dist.sh PREFIX
set -euo pipefail

prefix=$1
repo=$(cd "$(dirname "$0")/../.." && pwd)
cd "$repo"
cmake --preset dist >/dev/null
cmake --build --preset dist
rm -rf "$prefix"
cmake --install build/dist --prefix "$prefix" --strip >/dev/null
