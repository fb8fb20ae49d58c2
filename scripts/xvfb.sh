# shellcheck shell=bash
# Sourced by the scripts that need an X display. The server picks a free display number itself
# (-displayfd), so that runs side by side never share one.

# start_xvfb [SCREEN]: starts a private Xvfb server (SCREEN as WIDTHxHEIGHTxDEPTH, default
# 1280x1024x24) and returns once it accepts clients; exports DISPLAY and sets XVFB_PID. The
# caller stops it with stop_xvfb, from its EXIT trap. Without -noreset the server resets
# whenever its last client leaves and refuses connections meanwhile. XVFB_START_SECONDS bounds
# the wait (10 s; an emulated machine wants more). A server that did not start is stopped: left
# running, it would hold its caller's output pipe open.
start_xvfb() {
    local screen=${1:-1280x1024x24} errors fd display="" seconds=${XVFB_START_SECONDS:-10}
    errors=$(mktemp)
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 "$screen" -nolisten tcp -noreset 2>"$errors" &
    XVFB_PID=$!
    # The server writes its display number and a line break once it is ready.
    read -r -t "$seconds" -u "$fd" display || true
    exec {fd}<&-
    if [[ -z $display ]]; then
        echo "Xvfb did not start within $seconds s: $(cat "$errors")" >&2
        rm -f "$errors"
        stop_xvfb
        return 1
    fi
    rm -f "$errors"
    export DISPLAY=:$display
}

# stop_xvfb: stops the server start_xvfb started, if any.
stop_xvfb() {
    [[ -n ${XVFB_PID:-} ]] || return 0
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
}
