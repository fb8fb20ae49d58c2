#!/usr/bin/env bash
# Runs a LAVA job with Debian's dispatcher (lava-run, no server) whose test shell runs the
# installed wdg-check on the virtual cards through the test definition of examples/lava, on
# this machine as an ssh device: an sshd of the test's own on a loopback port. Then reads the
# job's results (read_results.py).
#
#   lava_job.sh PREFIX SOURCE_DIR            the job and its checks (CTest lava_job)
#   lava_job.sh PREFIX SOURCE_DIR measure N  N whole jobs against N runs of wdg-check alone
#
# PREFIX holds the installed program (bin/wdg-check, share/wdg-sample/lava/wdg-check-lava).
# It needs root: lava-run keeps its work in /var/lib/lava/dispatcher/tmp, and LAVA 2023.01
# unpacks its overlay at the root of the device's file system (tar -C /), here this machine's
# (/wdg-lava-<id>, removed at the end with the copied overlay). As another user it skips.
set -euo pipefail

prefix=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
mode=${3:-check}
runs=${4:-3}
here=$(cd "$(dirname "$0")" && pwd)

if ((EUID != 0)); then
    echo "skipped: lava-run needs root here (its work folder and the overlay at /)"
    exit 77
fi
for tool in lava-run /usr/sbin/sshd ssh-keygen curl; do
    command -v "$tool" >/dev/null || {
        echo "missing: $tool (scripts/packages-test.txt)" >&2
        exit 1
    }
done

work=$(mktemp -d)
# A job id of this run alone: the dispatcher's work folder and the overlay are named by it.
job_id=$(( ($$ * 1000 + RANDOM % 1000) % 1000000000 ))
made_privsep=
sshd_pid=
lava_pid=
cleanup() {
    # Every step, whatever the one before it did.
    set +e
    # lava-run ends its job (and the test shell) on SIGTERM; then the sshd goes.
    for pid in $lava_pid $sshd_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "/wdg-lava-$job_id" "/wdg-lava-$job_id"-overlay-*.tar.gz \
        "/var/lib/lava/dispatcher/tmp/$job_id"
    [[ -z $made_privsep ]] || rmdir /run/sshd 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# A time-out's signal ends the test through its clean-up too.
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# sshd as root checks for its privilege separation folder; the package makes it at start.
if [[ ! -d /run/sshd ]]; then
    mkdir -m 755 /run/sshd
    made_privsep=1
fi

# The sshd: its own host key, configuration and authorized key, on a free loopback port.
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
user=$(id -un)
# A login gets a shell with a prompt of the test's own, whatever this user's shell files set;
# a command (scp's sftp server) runs as asked.
cat >"$work/session" <<'EOF'
#!/bin/sh
if [ -n "${SSH_ORIGINAL_COMMAND:-}" ]; then
    exec /bin/sh -c "$SSH_ORIGINAL_COMMAND"
fi
export PS1='wdg-lava-station$ '
exec bash --norc --noprofile -i
EOF
chmod +x "$work/session"
cat >"$work/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
AllowUsers $user
PidFile $work/sshd.pid
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
StrictModes no
PrintMotd no
PrintLastLog no
Subsystem sftp /usr/lib/openssh/sftp-server
ForceCommand $work/session
EOF
/usr/sbin/sshd -D -f "$work/sshd_config" -E "$work/sshd.log" &
sshd_pid=$!
for _ in $(seq 50); do
    ssh -p "$port" -i "$work/client_key" -o BatchMode=yes -o StrictHostKeyChecking=no \
        -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR "$user@127.0.0.1" true 2>/dev/null && break
    kill -0 "$sshd_pid" 2>/dev/null || { cat "$work/sshd.log" >&2; exit 1; }
    sleep 0.1
done

# The device dictionary, rendered by hand as the ssh device type renders it.
cat >"$work/device.yaml" <<EOF
constants:
  posix:
    lava_test_sh_cmd: /bin/sh
    lava_test_results_dir: /wdg-lava-%s
    lava_test_shell_file: ~/.bashrc
  shutdown-message: 'The system is going down for reboot NOW'
  kernel-start-message: 'Linux version [0-9]'
  default-shell-prompt: 'lava-test: # '
  spawn_maxread: '4092'
  failure_retry: 1
  boot_retry: 1
parameters:
  pass:
actions:
  deploy:
    connections:
      serial:
      ssh:
    methods:
      ssh:
        options: ['-o', 'Compression=yes', '-o', 'PasswordAuthentication=no', '-o', 'LogLevel=FATAL']
        host: 127.0.0.1
        port: $port
        user: $user
        identity_file: $work/client_key
  boot:
    connections:
      serial:
      ssh:
    methods:
      ssh:
# The station's own card file, which the test shell has from the device's environment.
environment:
  TERVEX_SIM_CONFIG: $work/station-cards.json
timeouts:
  actions:
    lava-test-shell:
      minutes: 3
  connections:
    lava-test-shell:
      seconds: 10
EOF

# A wdg-check that is sent a signal once the first check has ended, as a lab's watchdog
# timer or an operator would: a prefix of its own beside the installed script.
for signal in KILL TERM; do
    fake=$work/prefix-$signal
    mkdir -p "$fake/bin" "$fake/share/wdg-sample/lava"
    ln -s "$prefix/share/wdg-sample/lava/wdg-check-lava" "$fake/share/wdg-sample/lava/"
    cat >"$fake/bin/wdg-check" <<EOF
#!/bin/bash
"$prefix/bin/wdg-check" "\$@" 2> >(tee "$fake/stderr" >&2) &
pid=\$!
until grep -q 'identity: passed' "$fake/stderr" 2>/dev/null; do sleep 0.05; done
kill -$signal \$pid
wait \$pid
EOF
    chmod +x "$fake/bin/wdg-check"
done
# A wdg-check that says all passed but leaves a record cut short.
mkdir -p "$work/prefix-cut/bin" "$work/prefix-cut/share/wdg-sample/lava"
ln -s "$prefix/share/wdg-sample/lava/wdg-check-lava" "$work/prefix-cut/share/wdg-sample/lava/"
cat >"$work/prefix-cut/bin/wdg-check" <<'EOF'
#!/bin/bash
while (($#)); do
    [[ $1 != --json ]] || printf '{"cards": [' >"$2"
    shift
done
EOF
chmod +x "$work/prefix-cut/bin/wdg-check"
printf '{"temperature": {"card": {"low": 0, "high": 1}}}\n' >"$work/too-cool.json"
printf '{"cards": [{"name": "Station card A"}, {"name": "Station card B"}]}\n' \
    >"$work/station-cards.json"
# A card whose temperature read answers EBUSY: its check cannot be tested.
printf '{"cards": [{"name": "Busy card", "faults": [{"op": "WDG_ReadTemp", "status": 1016}]}]}\n' \
    >"$work/busy.json"
mkdir "$work/artefacts"

# definition NAME PREFIX CHECK_OPTIONS [PROFILE [ARTEFACTS [CARDS]]]: one test action's entry.
definition() {
    cat <<EOF
    - from: inline
      name: $1
      path: inline/wdg-check.yaml
      parameters:
        PREFIX: "$2"
        CHECK_OPTIONS: "$3"
        PROFILE: "${4:-}"
        ARTEFACTS: "${5:-}"
        CARDS: "${6:-}"
      repository:
EOF
    sed 's/^/        /' "$source_dir/examples/lava/wdg-check.yaml"
}

job() {
    cat <<EOF
device_type: ssh
job_name: wdg-check on the virtual cards
timeouts:
  job: {minutes: 6}
  action: {minutes: 3}
  connection: {minutes: 1}
priority: medium
visibility: public
actions:
- deploy:
    to: ssh
- boot:
    method: ssh
    connection: ssh
    prompts: ['wdg-lava-station\\$ ']
- test:
    definitions:
EOF
    cat
}

run_job() { # JOB_FILE LOG
    lava-run --job-id "$job_id" --output-dir "$work/out" --device "$work/device.yaml" "$1" \
        >"$2" 2>&1 &
    lava_pid=$!
    wait "$lava_pid"
}

if [[ $mode == measure ]]; then
    definition whole "$prefix" "" | job >"$work/whole.yaml"
    python3 - "$runs" "$work" "$prefix/bin/wdg-check" "$job_id" <<'EOF'
import statistics, subprocess, sys, time
runs, work, program, job_id = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
def seconds(command):
    start = time.monotonic()
    subprocess.run(command, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - start
alone = [seconds([program, "--json", work + "/alone.json"]) for _ in range(runs)]
whole = [seconds(["lava-run", "--job-id", job_id, "--output-dir",
                  work + "/out", "--device", work + "/device.yaml", work + "/whole.yaml"])
         for _ in range(runs)]
print("wdg-check alone: %s s, median %.2f s" % (" ".join("%.2f" % s for s in alone),
                                              statistics.median(alone)))
print("LAVA job:        %s s, median %.2f s" % (" ".join("%.2f" % s for s in whole),
                                              statistics.median(whole)))
print("overhead: median %.2f s" % (statistics.median(whole) - statistics.median(alone)))
EOF
    exit 0
fi

{
    definition sound "$prefix" "--only identity,timing,analog" "" "file://$work/artefacts"
    definition too-cool "$prefix" "--only identity,temperature" "$work/too-cool.json"
    definition busy "$prefix" "--only identity,temperature" "" "" "$work/busy.json"
    definition killed "$work/prefix-KILL" "--only identity,timing"
    definition terminated "$work/prefix-TERM" "--only identity,timing"
    definition cut "$work/prefix-cut" ""
} | job >"$work/job.yaml"

status=0
TIMEFORMAT='lava-run: %R s'
time run_job "$work/job.yaml" "$work/job.log" || status=$?
echo "lava-run: exit status $status"
if ! "${WDG_PYTHON:-/usr/bin/python3}" "$here/read_results.py" "$work/job.log" "$work/artefacts"; then
    grep -v '"lvl": "debug"' "$work/job.log" | tail -80 >&2
    exit 1
fi
