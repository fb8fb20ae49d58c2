# shellcheck shell=bash
# The checks' lines of the guest's scripts (sourced): one line per check with the guest's uptime,
# to see where a slow run spends its time, and the count of failed checks in `failures`.
failures=0

guest_time() {
    local up _
    read -r up _ </proc/uptime
    echo "$up"
}
ok() { echo "$(guest_time) ok   $1"; }
not_ok() {
    echo "$(guest_time) FAIL $1: $2"
    failures=$((failures + 1))
}
