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
window=$(xdotool search --sync --name "Quorvane WDG/DIO/Pelmar Sample" | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$window")"

# Client coordinates of a few controls: ControlPanel starts at (264, 40).
click() { xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1; sleep 0.3; }
click 620 153   # "Read Digital Inputs"
click 620 297   # "Read Analog Inputs"
click 530 268   # "Read Status"
click 530 212   # "Read Temp"
click 350 196   # "Test Watchdog Timing"
sleep 2.5
xdotool mousemove $((X + 700)) $((Y + 460))
sleep 0.3
import -window "$window" "$output"
echo "wrote $output"
