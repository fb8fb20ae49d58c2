#!/usr/bin/env bash
# Installs the Debian packages that are missing (apt, with sudo when not root).
#
#   setup.sh run    what building and running need: scripts/packages-run.txt
#   setup.sh test   that and what the tests add: scripts/packages-test.txt, and the German
#                   locale the tests format numbers in
set -euo pipefail
cd "$(dirname "$0")"

usage() {
    echo "usage: setup.sh run|test" >&2
    exit 2
}
[[ $# -eq 1 ]] || usage
case $1 in
run) lists=(packages-run.txt) ;;
test) lists=(packages-run.txt packages-test.txt) ;;
*) usage ;;
esac

mapfile -t wanted < <(grep -h -v -E '^\s*(#|$)' "${lists[@]}")
missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
done
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

if [[ ${#missing[@]} -gt 0 ]]; then
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[[ $1 == test ]] || exit 0
# The tests check number formatting under a German C library locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    "${sudo[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo[@]}" locale-gen >/dev/null
fi
