#!/usr/bin/env bash
# wdg-check's whole run in real time, on one virtual card and on eight: the run against the sum of
# its checks' inherent waits, and eight cards against one, since cards are checked side by side.
# The waits: the timing and the event checks each run the timing test (five pets a second apart,
# then the 4 s period to the time-out: 9 s); the analog check reads at one poll tick and the
# outputs check writes and reads back its twelve patterns one a tick (100 ms each: 1.3 s); the
# other checks wait for nothing.
# Usage: bench/check_run.sh WDG_CHECK RESULTS_DIR
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

check=$1 results=$2
readonly InherentWait=19.3

# Eight virtual cards as the default two are made: a card file of eight empty cards.
cards=$results/eight-cards.json
jq -n '{cards: [range(8) | {}]}' >"$cards"

# Seconds of one run of wdg-check with ARGS, its JSON report checked for a pass of every case.
run_seconds() {
    local report=$1 started ended
    shift
    started=$(date +%s.%N)
    env -u TERVEX_SIM_CONFIG "$check" --json "$report" "$@" >"$report.out" 2>&1 ||
        fail "wdg-check $* did not pass: $(tail -3 "$report.out")"
    ended=$(date +%s.%N)
    awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.3f\n", b - a }'
}

one=$(run_seconds "$results/check-one.json" --card 0)
eight=$(run_seconds "$results/check-eight.json" --cards "$cards")
(($(jq '.cases | length' "$results/check-eight.json") == 8 * $(jq '.cases | length' \
    "$results/check-one.json"))) || fail "the eight-card run did not check every card"
figure "wdg-check, one card: the whole run" "$one" "$InherentWait" s ratio 1.02
figure "wdg-check, eight cards against one" "$eight" "$one" s ratio 1.1
