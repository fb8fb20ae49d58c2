#!/usr/bin/env bash
# Builds the fuzz target of the scenario reader with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a bounded time from the seed corpus. Fails when
# an input crashes the reader, trips a sanitizer or breaks one of the target's rules.
#
#   fuzz/run.sh                       # 30 s
#   WDG_FUZZ_SECONDS=600 fuzz/run.sh  # longer
#
# WDG_FUZZ_BUILD names the build directory (default build/fuzz); inputs that found new paths
# are kept in its corpus/ for the next run, a failing input is written there as crash-*.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${WDG_FUZZ_BUILD:-$root/build/fuzz}
seconds=${WDG_FUZZ_SECONDS:-30}
target=$build/scenario_fuzz
sources=("$root/fuzz/scenario_fuzz.cpp" "$root/cardlib/sim/sim_scenario.cpp")

mkdir -p "$build/corpus"
if [[ ! -x $target || -n $(find "${sources[@]}" "$root/cardlib" -newer "$target" -name '*.[ch]*') ]]; then
    echo "fuzz: building $target"
    clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror \
        -I"$root/cardlib" -I"$root/cardlib/sim" "${sources[@]}" -o "$target"
fi

log=$build/last-run.log
echo "fuzz: running for ${seconds} s"
status=0
"$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 -print_final_stats=1 \
    -dict="$root/fuzz/scenario.dict" -artifact_prefix="$build/" \
    "$build/corpus" "$root/fuzz/corpus" >"$log" 2>&1 || status=$?
executions=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
if ((status != 0)); then
    tail -n 60 "$log"
    echo "fuzz: FAILED after ${executions:-?} executions (full log: $log)"
    exit 1
fi
echo "fuzz: ${executions} executions, corpus $(find "$build/corpus" -type f | wc -l) inputs," \
    "no crash, every refusal named its place"
