#!/bin/bash
# The test guest for a person: the installed program under Xvfb on the card file, shown by a VNC
# server that qemu forwards to 127.0.0.1 on the host, and a root shell on the console. The VNC
# password is made anew at each boot and printed here. Leaving the shell powers the guest off.
set -u
# shellcheck source=SCRIPTDIR/../../scripts/xvfb.sh
. "$GUEST_REPO/scripts/xvfb.sh"

modprobe virtio_net || exit 1
busybox ip link set eth0 up
busybox ip addr add 10.0.2.15/24 dev eth0

XVFB_START_SECONDS=60 start_xvfb 1024x768x24 || exit 1
QT_QPA_PLATFORM=xcb TERVEX_SIM_CONFIG=$WDG_CARDS TERVEX_SIM_TRACE=$WDG_RESULTS/trace-shell.jsonl \
    TERVEX_SIM_CHANNEL=off "$WDG_PROGRAM" >"$WDG_RESULTS/program-shell.log" 2>&1 &
program=$!
# What runs in the background holds the log's pipe open: it ends with the shell, so that the
# guest can power off.
vnc=
trap 'kill $program $vnc 2>/dev/null; stop_xvfb' EXIT

password=$(tr -dc 'a-zA-Z0-9' </dev/urandom | head -c 8)
x11vnc -storepasswd "$password" /run/vm/vnc.pass >/dev/null 2>&1
x11vnc -display "$DISPLAY" -rfbauth /run/vm/vnc.pass -rfbport 5900 -forever -shared \
    -o "$WDG_RESULTS/x11vnc.log" >/dev/null 2>&1 &
vnc=$!

cat <<TEXT

The program runs on the card file $WDG_CARDS:
  card 0: $WDG_HARDWARE (i6300ESB), gpio-sim $WDG_GPIO_CHIP (inputs on lines 0-5, outputs on 8-12),
          the PC speaker $WDG_SPEAKER, the nvme hwmon chip $WDG_NVME_HWMON
  card 1: $WDG_SOFT (softdog, soft_noboot=1)
  card 2: a virtual card
Its window: VNC on the host's 127.0.0.1 at the port vm-shell printed, password $password
Try:  echo pull-up >$WDG_GPIO_SIM/sim_gpio1/pull
      cat $WDG_GPIO_SIM/sim_gpio8/value
      cat /sys/class/watchdog/$WDG_HARDWARE/state; dmesg | tail
      dd if=/dev/port bs=1 skip=97 count=1 2>/dev/null | od -An -tx1   (speaker gate: bits 0-1)
The program again:  QT_QPA_PLATFORM=xcb TERVEX_SIM_CONFIG=$WDG_CARDS $WDG_PROGRAM &
Leave the shell (exit) to power the guest off.

TEXT
export DISPLAY PS1='vm# '
setsid --ctty bash --norc -i <>/dev/ttyS0 >&0 2>&0
