#!/usr/bin/env python3
"""Reads the reset run's LAVA job log (lava-run's standard output) and qemu's events back.

    lava-reset-results.py JOB_LOG QMP_EVENTS

Prints one line per check and exits 1 when any failed: the job completed; the first test
armed the reset run; the station rebooted (a new boot id); the resume's timing case passed
with the time from the last pet to the reset within the period (4 s) +- 1 s; qemu's watchdog
fired with the reset action and the guest reset.
"""
import json
import sys

import yaml

PERIOD = 4.0

failures = 0


def check(name, passed, why_not):
    global failures
    if passed:
        print(f"ok   {name}")
    else:
        failures += 1
        print(f"FAIL {name}: {why_not}")


def read_log(path):
    """The job's results and errors: lava-run writes one YAML flow mapping a line."""
    entries = []
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            for line in file:
                if '"lvl": "results"' not in line and '"lvl": "error"' not in line:
                    continue
                try:
                    entry = yaml.safe_load(line.removeprefix("- "))
                except yaml.YAMLError:
                    continue
                if isinstance(entry, dict):
                    entries.append(entry)
    except OSError as error:
        print(f"FAIL the job's log: {error}")
        sys.exit(1)
    return entries


def main():
    log, qmp = sys.argv[1:3]
    entries = read_log(log)
    cases = {}
    for entry in entries:
        message = entry.get("msg")
        if entry.get("lvl") == "results" and isinstance(message, dict):
            cases[(message.get("definition"), message.get("case"))] = message
    errors = [str(entry.get("msg")) for entry in entries if entry.get("lvl") == "error"]

    job = cases.get(("lava", "job"), {})
    check("the job completed", job.get("result") == "pass",
          f"job result {job.get('result', 'none')}; {'; '.join(errors) or 'no error logged'}")

    def case(definition, name):
        # LAVA names a test's results after its stage: 0_wdg-reset-arm, 1_wdg-reset-resume.
        return next((value for (test, case_name), value in cases.items()
                     if case_name == name and str(test).endswith(f"_{definition}")), {})

    armed = case("wdg-reset-arm", "card0.reset-armed")
    check("first test: card0.reset-armed passed", armed.get("result") == "pass",
          f"result {armed.get('result', 'none: no such case')}")
    rebooted = case("wdg-reset-resume", "card0.rebooted")
    check("second test: card0.rebooted passed (a new boot id)",
          rebooted.get("result") == "pass",
          f"result {rebooted.get('result', 'none: no such case')}")
    timing = case("wdg-reset-resume", "card0.timing")
    check("second test: card0.timing passed", timing.get("result") == "pass",
          f"result {timing.get('result', 'none: no such case')}")
    try:
        after = float(timing.get("measurement"))
    except (TypeError, ValueError):
        after = None
    check(f"second test: the reset came {after} {timing.get('units', '')} after the last pet",
          after is not None and PERIOD - 1 <= after <= PERIOD + 1 and timing.get("units") == "s",
          f"expected {PERIOD} +- 1 s, got {timing.get('measurement')} {timing.get('units')}")

    events = []
    try:
        with open(qmp, encoding="utf-8", errors="replace") as file:
            for line in file:
                try:
                    events.append(json.loads(line))
                except ValueError:
                    pass
    except OSError:
        pass
    fired = [e for e in events if e.get("event") == "WATCHDOG"]
    check("qemu: the i6300ESB fired with the reset action, once",
          len(fired) == 1 and fired[0].get("data", {}).get("action") == "reset",
          f"WATCHDOG events: {[e.get('data') for e in fired]}")
    check("qemu: the guest reset", any(e.get("event") == "RESET" for e in events),
          "no RESET event")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
