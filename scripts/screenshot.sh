#!/usr/bin/env bash
# Takes the README's screenshots: the window under Xvfb on a scenario, after a few actions, the
# front panel of the same program's virtual cards during its timing test, where it opens beside
# the window, and both windows as they stand side by side on the 1280 x 1024 screen.
# Usage: scripts/screenshot.sh [PROGRAM] [OUTPUT] [PANEL] [PANEL_OUTPUT] [BOTH_OUTPUT]
#   (defaults: build/default/wdg-sample, docs/screenshot.png, build/default/panel/wdg-virtual-card,
#    docs/panel-screenshot.png, docs/side-by-side.png)
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-build/default/wdg-sample}
output=${2:-docs/screenshot.png}
panel=${3:-build/default/panel/wdg-virtual-card}
panel_output=${4:-docs/panel-screenshot.png}
both_output=${5:-docs/side-by-side.png}
work=$(mktemp -d)
# shellcheck source=xvfb.sh
source scripts/xvfb.sh
trap 'kill "${front:-}" "${app:-}" 2>/dev/null || true; stop_xvfb; rm -rf "$work"' EXIT
start_xvfb 1280x1024x24

TERVEX_SIM_CONFIG=examples/several-cards.json TERVEX_SIM_CHANNEL=$work/channel.sock "$program" &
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

# The front panel of the same cards while the timing test runs, where it opens: beside the window.
"$panel" --socket "$work/channel.sock" &
front=$!
panel_window=$(xdotool search --sync --name "^Card front panel\$" | head -n 1)
sleep 1.5
import -window "$panel_window" "$panel_output"
echo "wrote $panel_output"

# Both windows, cut from the screen around them.
eval "$(xdotool getwindowgeometry --shell "$panel_window" | sed 's/^/PANEL_/')"
left=$((X < PANEL_X ? X : PANEL_X))
top=$((Y < PANEL_Y ? Y : PANEL_Y))
right=$((X + WIDTH > PANEL_X + PANEL_WIDTH ? X + WIDTH : PANEL_X + PANEL_WIDTH))
bottom=$((Y + HEIGHT > PANEL_Y + PANEL_HEIGHT ? Y + HEIGHT : PANEL_Y + PANEL_HEIGHT))
import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage "$both_output"
echo "wrote $both_output"
