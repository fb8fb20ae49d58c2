# shellcheck shell=bash
# The window's controls as tests/controls.json lists them, for scripts that drive the program
# (sourced). Needs jq.

readonly CONTROL_TABLE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/controls.json"

# control_point NAME: "X Y", where a user clicks the control in the window's client area: 6 px
# in from its left edge at half its height, on a button's face and on a check box's indicator.
control_point() {
    jq -r --arg name "$1" '
        def entry($n): .controls | map(select(.name == $n)) | .[0];
        def origin($n): entry($n) as $e
            | if $e.parent == null then [0, 0]
              else origin($e.parent) as $p | [$p[0] + $e.rect[0], $p[1] + $e.rect[1]] end;
        entry($name) as $e
        | if $e == null then error("no control \($name) in the control table") else . end
        | origin($name) | "\(.[0] + 6) \(.[1] + ($e.rect[3] / 2 | floor))"' "$CONTROL_TABLE"
}

# window_title: the caption of the program's window.
window_title() {
    jq -r 'first(.controls[] | select(.parent == null)) | .caption' "$CONTROL_TABLE"
}
