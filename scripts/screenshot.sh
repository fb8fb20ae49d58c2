#!/usr/bin/env bash
# Takes the README's screenshot: the window under Xvfb on a scenario, after a few actions.
# Usage: scripts/screenshot.sh [PROGRAM] [OUTPUT]   (defaults: build/default/wdg-sample, docs/screenshot.png)
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-build/default/wdg-sample}
output=${2:-docs/screenshot.png}
work=$(mktemp -d)
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -u "$fd" display
export DISPLAY=:$display

TERVEX_SIM_CONFIG=examples/several-cards.json "$program" &
app=$!
# shellcheck source=scripts/controls.sh
source scripts/controls.sh
window=$(xdotool search --sync --name "^$(window_title)\$" | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$window")"

# click CONTROL: where a user clicks it, from the window's client origin.
click() {
    local x y
    read -r x y < <(control_point "$1")
    xdotool mousemove --sync $((X + x)) $((Y + y)) click 1
    sleep 0.3
}
click DICheck
click ADCCheck
click StatusButton
click TempButton
click GoWDGButton
sleep 2.5
xdotool mousemove $((X + 700)) $((Y + 460))
sleep 0.3
import -window "$window" "$output"
echo "wrote $output"
