#!/usr/bin/env bash
# Format check and clang-tidy over the project's C++ sources.
# Usage: scripts/lint.sh BUILD_DIR   (a configured build with compile_commands.json)
# WDG_LINT_JOBS caps the clang-tidy processes (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/lint.sh BUILD_DIR}

mapfile -t sources < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h')
clang-format --dry-run -Werror "${sources[@]}"

# clang-tidy reads the compile commands; headers are checked through the files that include them.
# The benchmarks are built only in the release build: a tree configured with them, and not built,
# gives their compile commands.
bench_build=$build/lint-bench
cmake -S . -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWDG_BUILD_BENCH=ON \
    -DWDG_BUILD_TESTS=OFF >/dev/null
# The fuzz targets build with clang only (libFuzzer): a clang tree configured with them gives
# theirs the same way.
fuzz_build=$build/lint-fuzz
cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DWDG_BUILD_FUZZ=ON -DWDG_BUILD_TESTS=OFF >/dev/null
units_in() { printf '%s\n' "${sources[@]}" | grep -E "^($1)/.*\.cpp\$"; }
tidy() { xargs -P "${WDG_LINT_JOBS:-$(nproc)}" -n 4 clang-tidy -p "$1" --quiet 2>/dev/null; }
{
    units_in 'app|procedures|display|watchdog|io|shell|cardlib|cli|panel|check|tests' | tidy "$build"
    units_in bench | tidy "$bench_build"
    units_in fuzz | tidy "$fuzz_build"
} | tee "$build/clang-tidy.log"
if grep -q -E '(warning|error):' "$build/clang-tidy.log"; then
    echo "lint: clang-tidy findings above" >&2
    exit 1
fi
echo "lint: clean"
