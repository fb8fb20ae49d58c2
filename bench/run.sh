#!/usr/bin/env bash
# Runs every benchmark built in BUILD_DIR, then measures the CPU use of the idle window.
# Usage: bench/run.sh BUILD_DIR (configured with -DWDG_BUILD_BENCH=ON, best as a release build).
set -euo pipefail

build=${1:?usage: bench/run.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)

shopt -s nullglob
benches=("$build"/bench/*_bench)
if ((${#benches[@]} == 0)); then
    echo "run.sh: no benchmarks in $build/bench; configure with -DWDG_BUILD_BENCH=ON" >&2
    exit 1
fi
for bench in "${benches[@]}"; do
    echo "== $(basename "$bench")"
    env -u TERVEX_SIM_CONFIG -u TERVEX_SIM_TRACE QT_QPA_PLATFORM=offscreen "$bench"
done

bash "$here/idle_cpu.sh" "$build"
