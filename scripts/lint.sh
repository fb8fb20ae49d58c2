#!/usr/bin/env bash
# Format check and clang-tidy over the project's C++ sources.
# Usage: scripts/lint.sh BUILD_DIR   (a configured build with compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/lint.sh BUILD_DIR}

mapfile -t sources < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h')
clang-format --dry-run -Werror "${sources[@]}"

# clang-tidy reads the compile commands; headers are checked through the files that include them.
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep -E '^(app|watchdog|io|cardlib)/.*\.cpp$')
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null \
    | tee "$build/clang-tidy.log"
if grep -q -E '(warning|error):' "$build/clang-tidy.log"; then
    echo "lint: clang-tidy findings above" >&2
    exit 1
fi
echo "lint: clean"
