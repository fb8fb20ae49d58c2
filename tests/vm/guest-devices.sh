# shellcheck shell=bash
# Finding the guest's devices by what the kernel calls them, for guest-main.sh and the suite
# (sourced).

# watchdog_named IDENTITY: the watchdog device (watchdogN) whose identity is IDENTITY.
watchdog_named() {
    local dir
    for dir in /sys/class/watchdog/watchdog*; do
        [[ $(cat "$dir/identity" 2>/dev/null) == "$1" ]] && { echo "${dir##*/}"; return 0; }
    done
    return 1
}
