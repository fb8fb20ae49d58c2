#!/usr/bin/env bash
# The reset run as a LAVA job: lava-run (Debian's lava-dispatcher, no server) runs
# examples/lava/reset-run-job.yaml on the test guest as a station of LAVA's qemu device type,
# and its results are read back (lava-reset-results.py). Called by run-vm.sh in its lava mode
# with the guest's qemu command, whose i6300ESB resets the guest when it fires.
#
#   lava-reset.sh RESULTS RUN REPO -- QEMU_COMMAND...
#
# RESULTS is the guest's results share (lava-run's log and output go there too), RUN a folder
# for this run's files, REPO the source tree. The job's test definitions come from a git
# repository made in RUN of the tree's examples/lava, so that the job runs what the tree holds.
set -euo pipefail

results=$1
run=$2
repo=$3
shift 4
here=$(cd "$(dirname "$0")" && pwd)

die() {
    echo "vm-lava: $*" >&2
    exit 1
}
lava_run=$(command -v lava-run) || die "lava-run is missing: install lava-dispatcher"
# The Python that runs lava-run, which has its modules and PyYAML, for the helpers here too.
python=$(sed -n '1s/^#! *//p' "$lava_run")

# lava-run keeps each job's files in DISPATCHER_DOWNLOAD_DIR/JOB and removes them at the end;
# the station fetches its overlay from there through qemu's forward to lava-http.py.
download_dir=$("$python" -c 'from lava_common.constants import DISPATCHER_DOWNLOAD_DIR as d; print(d)')
[[ -w $download_dir ]] ||
    die "lava-run keeps its jobs' files in $download_dir, which this user cannot write"
job_id=wdgreset$$
job_dir=$download_dir/$job_id

mkdir -p "$run/testdefs/examples"
cp -r "$repo/examples/lava" "$run/testdefs/examples/"
git -C "$run/testdefs" init -q
git -C "$run/testdefs" add examples
git -C "$run/testdefs" -c user.name=wdg-vm -c user.email=wdg-vm@localhost commit -q -m testdefs

"$python" - "$repo/examples/lava/reset-run-job.yaml" "$run/testdefs" >"$run/job.yaml" <<'EOF'
import sys, yaml
job = yaml.safe_load(open(sys.argv[1]))
for action in job["actions"]:
    for definition in action.get("test", {}).get("definitions", []):
        definition["repository"] = sys.argv[2]
yaml.safe_dump(job, sys.stdout, sort_keys=False)
EOF

# The device: LAVA's qemu type as a server would render it, with this guest's command line
# and a minimal boot for the boot that no power cycle starts.
"$python" - "$python" "$here/lava-http.py" "$download_dir" "$job_dir" "$@" >"$run/device.yaml" <<'EOF'
import shlex, sys, yaml
python, http, download_dir, job_dir, command, *options = sys.argv[1:]
forward = f"guestfwd=tcp:10.0.2.100:80-cmd:{python} {http} {download_dir} {job_dir}"
options += ["-serial", "stdio", "-monitor", "none",
            "-netdev", f"user,id=net,restrict=on,{forward}",
            "-device", "virtio-net-pci,netdev=net"]
device = {
    "device_type": "qemu",
    "available_architectures": ["amd64"],
    "constants": {
        "kernel-start-message": "Linux version [0-9]",
        "default-shell-prompt": "lava-test: # ",
        "spawn_maxread": "4092",
        "boot_retry": 1,
        "failure_retry": 1,
        "shutdown-message": "reboot: Restarting system",
        "posix": {
            "lava_test_sh_cmd": "/bin/sh",
            # The station's root is read-only: the overlay goes to its /run.
            "lava_test_results_dir": "/run/lava-%s",
            "lava_test_shell_file": "~/.bashrc",
        },
    },
    "actions": {
        "deploy": {"methods": {"overlay": None}, "connections": {"serial": None}},
        "boot": {
            "connections": {"serial": None},
            "methods": {
                "qemu": {"parameters": {"command": command,
                                        "options": [shlex.quote(o) for o in options]}},
                "minimal": None,
            },
        },
    },
    "timeouts": {"actions": {}, "connections": {}},
}
yaml.safe_dump(device, sys.stdout, sort_keys=False)
EOF
echo "dispatcher_http_ip: 10.0.2.100" >"$run/dispatcher.yaml"

# qemu's own word on the reset: its events, read from the moment lava-run starts it. The reader
# takes its input from a pipe that this script holds open; closing it ends the reader.
mkfifo "$run/qmp.in"
exec {qmp_in}<>"$run/qmp.in"
echo '{"execute": "qmp_capabilities"}' >&"$qmp_in"
read_events() {
    local _
    exec {qmp_in}>&-
    for _ in $(seq 1200); do
        if [[ -S $run/qmp.sock ]]; then
            exec socat -t 1 - "UNIX-CONNECT:$run/qmp.sock" <"$run/qmp.in" >"$results/qmp.jsonl" \
                2>/dev/null
        fi
        sleep 0.1
    done
}
read_events &
reader=$!
# By then qemu has ended, and with it the reader's connection; a reader still waiting for the
# socket is stopped.
# shellcheck disable=SC2317 # the exec only closes the pipe, the function goes on
stop_reader() {
    exec {qmp_in}>&-
    kill "$reader" 2>/dev/null || true
    wait "$reader" 2>/dev/null || true
    rm -rf "$job_dir"
}
trap stop_reader EXIT

mkdir -p "$results/lava"
started=$SECONDS
status=0
"$lava_run" --job-id "$job_id" --output-dir "$results/lava" --device "$run/device.yaml" \
    --dispatcher "$run/dispatcher.yaml" "$run/job.yaml" >"$results/lava-job.yaml" 2>&1 || status=$?
echo "vm-lava: lava-run ended with status $status after $((SECONDS - started)) s (log in $results/lava-job.yaml)"
checks=0
"$python" "$here/lava-reset-results.py" "$results/lava-job.yaml" "$results/qmp.jsonl" || checks=$?
if [[ $status -ne 0 ]]; then
    echo "FAIL lava-run: exit status $status"
    exit 1
fi
exit "$checks"
