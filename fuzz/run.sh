#!/usr/bin/env bash
# Builds the fuzz targets of the scenario reader, of the live channel's message reader, of its
# framing over the socket and of the front panel's reader of the channel's lines (CMake preset
# "fuzz": clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for
# a bounded time from its seed corpus, on inputs up to its reader's size limit. Fails when an input
# crashes a reader, trips a sanitizer or breaks one of the target's rules.
#
#   fuzz/run.sh                       # 30 s each
#   WDG_FUZZ_SECONDS=600 fuzz/run.sh  # longer
#
# Inputs that found new paths are kept in build/fuzz/<target>-corpus/ for the next run; a
# failing input is written to build/fuzz/ as <target>-crash-*.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$root/build/fuzz
seconds=${WDG_FUZZ_SECONDS:-30}

echo "fuzz: building"
mkdir -p "$build"
cmake --preset fuzz >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build --preset fuzz

# fuzz TARGET CORPUS DICT RULES: runs one target; RULES says what a clean run showed.
fuzz() {
    local target=$1 corpus=$2 dict=$3 rules=$4
    local kept=$build/$target-corpus log=$build/$target-last-run.log
    mkdir -p "$kept"
    echo "fuzz: running $target for ${seconds} s"
    local status=0
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -dict="$dict" -artifact_prefix="$build/$target-" "$kept" "$corpus" >"$log" 2>&1 ||
        status=$?
    local executions
    executions=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
    if ((status != 0)); then
        tail -n 60 "$log"
        echo "fuzz: $target FAILED after ${executions:-?} executions (full log: $log)"
        exit 1
    fi
    echo "fuzz: $target: ${executions} executions, corpus $(find "$kept" -type f | wc -l)" \
        "inputs, no crash, $rules"
}

fuzz scenario_fuzz "$root/fuzz/corpus" "$root/fuzz/scenario.dict" \
    "every accepted scenario gave the cards it describes, every refusal named its place"
fuzz channel_fuzz "$root/fuzz/channel-corpus" "$root/fuzz/channel.dict" \
    "every accepted message was the one it describes, every refusal named its place"
fuzz channel_framing_fuzz "$root/fuzz/framing-corpus" "$root/fuzz/framing.dict" \
    "every tool had each of its lines answered once, then an orderly end"
fuzz panel_reader_fuzz "$root/fuzz/panel-corpus" "$root/fuzz/panel.dict" \
    "every line taken held only values the panel shows, no text a control or direction character"
