#!/usr/bin/env bash
# Takes the README's screenshot: the window under Xvfb on a scenario, after a few actions.
# Usage: scripts/screenshot.sh [PROGRAM] [OUTPUT]   (defaults: build/default/wdg-sample, docs/screenshot.png)
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-build/default/wdg-sample}
output=${2:-docs/screenshot.png}
# shellcheck source=xvfb.sh
source scripts/xvfb.sh
trap 'kill "${app:-}" 2>/dev/null || true; stop_xvfb' EXIT
start_xvfb 1024x768x24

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
