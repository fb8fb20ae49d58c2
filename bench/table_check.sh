#!/usr/bin/env bash
# Checks bench/table.sh on rows of known outcome, before a run spends minutes on figures that it
# would then print wrongly: ratios, a baseline below the table's resolution, a baseline of zero,
# a target of zero, bounds met and not met.
# Usage: bench/table_check.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
tab=$'\t'
cat >"$figures" <<ROWS
flat tick${tab}6.23${tab}6.18${tab}µs${tab}ratio${tab}1.2
slow tick${tab}8.00${tab}6.00${tab}µs${tab}ratio${tab}1.2
panel CPU${tab}0.295${tab}0.00042${tab}% of a core${tab}at-most${tab}0.371
idle ratio${tab}0.3${tab}0${tab}ms${tab}ratio${tab}1.2
distance${tab}0.33${tab}0${tab}ms${tab}within${tab}2
plot window${tab}0.2651${tab}-${tab}% of a core${tab}none${tab}-
ROWS
expected='| figure | measured | baseline | ratio | bound | met |
|---|---|---|---|---|---|
| flat tick | 6.23 µs | 6.18 µs | 1.01 | ≤ 1.2 × baseline | yes |
| slow tick | 8.00 µs | 6.00 µs | 1.33 | ≤ 1.2 × baseline | NO |
| panel CPU | 0.295 % of a core | 0.00042 % of a core | baseline below resolution | ≤ 0.371 % of a core | yes |
| idle ratio | 0.30 ms | 0 ms | baseline below resolution | ≤ 1.2 × baseline | NO |
| distance | 0.33 ms | 0 ms | - | baseline ± 2 ms | yes |
| plot window | 0.265 % of a core | - | - | - | - |

NOT MET: slow tick: 8.00 µs, bound ≤ 1.2 × baseline (baseline 6.00 µs)
NOT MET: idle ratio: 0.30 ms, bound ≤ 1.2 × baseline (baseline 0 ms)'
if ! printed=$(bash "$here/table.sh" "$figures" 2>&1) || [[ $printed != "$expected" ]]; then
    echo "bench: bench/table.sh prints its rows wrongly:" >&2
    diff <(echo "$expected") <(echo "$printed") >&2 || true
    exit 1
fi
