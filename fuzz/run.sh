#!/usr/bin/env bash
# Builds the fuzz target of the scenario reader (CMake preset "fuzz": clang with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs it for a bounded time from the seed
# corpus, on inputs up to the reader's size limit. Fails when an input crashes the reader,
# trips a sanitizer or breaks one of the target's rules.
#
#   fuzz/run.sh                       # 30 s
#   WDG_FUZZ_SECONDS=600 fuzz/run.sh  # longer
#
# Inputs that found new paths are kept in build/fuzz/corpus/ for the next run; a failing input
# is written there as crash-*.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$root/build/fuzz
seconds=${WDG_FUZZ_SECONDS:-30}

echo "fuzz: building"
mkdir -p "$build"
cmake --preset fuzz >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build --preset fuzz
target=$build/fuzz/scenario_fuzz

mkdir -p "$build/corpus"
log=$build/last-run.log
echo "fuzz: running for ${seconds} s"
status=0
"$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -dict="$root/fuzz/scenario.dict" -artifact_prefix="$build/" \
    "$build/corpus" "$root/fuzz/corpus" >"$log" 2>&1 || status=$?
executions=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
if ((status != 0)); then
    tail -n 60 "$log"
    echo "fuzz: FAILED after ${executions:-?} executions (full log: $log)"
    exit 1
fi
echo "fuzz: ${executions} executions, corpus $(find "$build/corpus" -type f | wc -l) inputs," \
    "no crash, every accepted scenario gave the cards it describes, every refusal named its place"
