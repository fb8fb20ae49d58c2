"""Reads the results of lava_job.sh's LAVA job from lava-run's log and checks them.

   read_results.py JOB_LOG ARTEFACTS_DIR

The job's test action runs the definition five times: `sound` (identity, timing and analog on
the station's two cards, the reports uploaded to ARTEFACTS_DIR), `too-cool` (a profile whose
card temperature limit a sound card fails), `busy` (a card whose temperature read answers
EBUSY: could not test), `killed` and `terminated` (wdg-check sent SIGKILL or SIGTERM once
identity has passed) and `cut` (a wdg-check that exits 0 with its record cut short). Prints every problem found; exits 1 if there was one.
"""
import json
import os
import sys
import xml.etree.ElementTree as ElementTree

import yaml

log_path, artefacts = sys.argv[1], sys.argv[2]
problems = []


def expect(condition, text):
    if not condition:
        problems.append(text)
    return condition


# lava-run writes one log entry a line, each a YAML mapping: level, time, message.
entries = []
with open(log_path, encoding="utf-8") as log:
    for line in log:
        if line.startswith("{"):
            entries.append(yaml.safe_load(line))
results = [(i, e["msg"]) for i, e in enumerate(entries) if e.get("lvl") == "results"]
# What the test shell printed, in order, signals included.
target = [e["msg"] for e in entries if e.get("lvl") == "target" and isinstance(e.get("msg"), str)]


def cases(definition):
    """The cases a definition reported, by name: (log entry, result)."""
    found = {}
    for number, result in results:
        if result.get("definition") != "lava" and \
                result.get("definition", "").split("_", 1)[-1] == definition:
            expect(result["case"] not in found, "%s: %s reported twice" % (definition, result["case"]))
            found[result["case"]] = (number, result)
    return found


def logged_before(definition, name, text):
    """Whether the test shell printed text after the case before name's and before name's
    own signal, in the run of definition (its lines between its start and end signals)."""
    lines = None
    for line in target:
        if line.startswith("<LAVA_SIGNAL_STARTRUN ") and line.split()[1].endswith("_" + definition):
            lines = []
        elif lines is not None:
            if line.startswith("<LAVA_SIGNAL_ENDRUN "):
                break
            lines.append(line)
    since = 0
    for i, line in enumerate(lines or []):
        if line.startswith("<LAVA_SIGNAL_TESTCASE "):
            if line.startswith("<LAVA_SIGNAL_TESTCASE TEST_CASE_ID=%s " % name):
                return any(text in earlier for earlier in lines[since:i])
            since = i + 1
    return False


job = [r for _, r in results if r.get("definition") == "lava" and r.get("case") == "job"]
expect(job and job[-1]["result"] == "pass", "the job did not end as a pass: %s" % job)
names = ["sound", "too-cool", "busy", "killed", "terminated", "cut"]
ended = {r["case"] for _, r in results if r.get("definition") == "lava"}
for name in names:
    # The definition's own result, from its end signal: its test shell ran to the end.
    expect(any(c.endswith("_" + name) for c in ended), "%s: the test shell did not end" % name)
    # Whether every case of the run record was reported.
    record_case = cases(name).get("wdg-check-record", (0, {}))[1]
    expect(record_case.get("result") == ("fail" if name in ("killed", "cut") else "pass"),
           "%s: wdg-check-record is %s" % (name, record_case))

# sound: each check of each card passes with its measurements, as the uploaded record has them.
sound = cases("sound")
record = None
record_path = os.path.join(artefacts, "wdg-check.json")
if expect(os.path.isfile(record_path), "sound: no JSON report uploaded"):
    with open(record_path, encoding="utf-8") as f:
        record = json.load(f)
    # Without CARDS, the station's card file from the device's environment.
    expect([c["name"] for c in record["cards"]] == ["Station card A", "Station card B"],
           "sound: the cards checked are %s" % record["cards"])
units = {"pets_accepted": None, "pet_spacing_max": "s", "pet_spacing_min": "s",
         "timeout_after_last_pet": "s", "internal_temperature": "°C", "humidity": "%RH",
         "voltage_12v": "mV", "voltage_3v3": "mV", "external_temperature": "mV", "light": "mV"}
ranges = {"pets_accepted": (5, 5), "pet_spacing_max": (0.5, 1.5), "pet_spacing_min": (0.5, 1.5),
          "timeout_after_last_pet": (3.8, 5.0), "voltage_12v": (11400, 12600),
          "voltage_3v3": (3135, 3465)}
for card in (0, 1):
    for check, measured in (("identity", []), ("timing", list(units)[:4]),
                            ("analog", list(units)[4:])):
        name = "card%d.%s" % (card, check)
        if not expect(name in sound, "sound: no case %s" % name):
            continue
        expect(sound[name][1]["result"] == "pass", "sound: %s is %s" % (name, sound[name][1]))
        for m in measured:
            case = sound.get(name + "." + m, (0, {}))[1]
            if not expect(case.get("result") == "pass", "sound: %s.%s: %s" % (name, m, case)):
                continue
            expect(case.get("units") == units[m], "sound: %s.%s units %s" % (name, m, case))
            low, high = ranges.get(m, (float("-inf"), float("inf")))
            expect(low <= case["measurement"] <= high, "sound: %s.%s out of range" % (name, m))
            if record:
                value = [x["value"] for c in record["cases"] for x in c["measurements"]
                         if c["card"] == card and c["check"] == check and x["name"] == m]
                expect(value and abs(value[0] - case["measurement"]) < 1e-9,
                       "sound: %s.%s is %s, the record has %s" % (name, m, case, value))
run = sound.get("wdg-check-run", (0, {}))[1]
expect(run.get("result") == "pass" and run.get("measurement") == 0,
       "sound: wdg-check-run is %s" % run)
expect(len(sound) == 2 * (3 + len(units)) + 4, "sound: cases %s" % sorted(sound))
# The reports as references to the uploaded files, which their readers read.
for kind, file in (("json", "wdg-check.json"), ("junit", "wdg-check.xml")):
    reference = sound.get("wdg-check-report-" + kind, (0, {}))[1]
    expect(reference.get("result") == "pass" and
           reference.get("reference") == "file://%s/%s" % (artefacts, file),
           "sound: the %s report's reference is %s" % (kind, reference))
junit_path = os.path.join(artefacts, "wdg-check.xml")
if expect(os.path.isfile(junit_path), "sound: no JUnit report uploaded"):
    testcases = ElementTree.parse(junit_path).getroot().iter("testcase")
    expect(len(list(testcases)) == 6, "sound: the JUnit report has not six cases")

# too-cool: the temperature fails on both cards with its measurement; the run fails (1).
too_cool = cases("too-cool")
for card in (0, 1):
    name = "card%d.temperature" % card
    case = too_cool.get(name, (0, {}))[1]
    expect(case.get("result") == "fail", "too-cool: %s is %s" % (name, case))
    expect(logged_before("too-cool", name, "%s failed: card_temperature" % name),
           "too-cool: no failure message logged before %s" % name)
    reading = too_cool.get(name + ".card_temperature", (0, {}))[1]
    expect(reading.get("result") == "fail" and reading.get("units") == "°C" and
           reading.get("measurement", 0) > 1, "too-cool: %s.card_temperature: %s" % (name, reading))
    expect(too_cool.get("card%d.identity" % card, (0, {}))[1].get("result") == "pass",
           "too-cool: card%d.identity did not pass" % card)
run = too_cool.get("wdg-check-run", (0, {}))[1]
expect(run.get("result") == "fail" and run.get("measurement") == 1,
       "too-cool: wdg-check-run is %s" % run)

# busy: the temperature could not be tested: a skip with its reason, and no passing run (3).
busy = cases("busy")
case = busy.get("card0.temperature", (0, {}))[1]
expect(case.get("result") == "skip", "busy: card0.temperature is %s" % case)
expect(logged_before("busy", "card0.temperature", "card0.temperature skipped: WDG_ReadTemp refused"),
       "busy: no reason logged before card0.temperature")
run = busy.get("wdg-check-run", (0, {}))[1]
expect(run.get("result") == "fail" and run.get("measurement") == 3,
       "busy: wdg-check-run is %s" % run)

# killed: no record, so no case but the record's and the run's, which fails with 128 + 9.
killed = cases("killed")
expect(set(killed) == {"wdg-check-record", "wdg-check-run"}, "killed: cases %s" % sorted(killed))
run = killed.get("wdg-check-run", (0, {}))[1]
expect(run.get("result") == "fail" and run.get("measurement") == 137,
       "killed: wdg-check-run is %s" % run)

# terminated: the record of the checks that ended (identity), none for timing; 128 + 15.
terminated = cases("terminated")
expect(set(terminated) == {"card0.identity", "card1.identity", "wdg-check-record",
                           "wdg-check-run"},
       "terminated: cases %s" % sorted(terminated))
run = terminated.get("wdg-check-run", (0, {}))[1]
expect(run.get("result") == "fail" and run.get("measurement") == 143,
       "terminated: wdg-check-run is %s" % run)
expect(any("the run was interrupted" in line for line in target),
       "terminated: the interruption was not logged")

# cut: wdg-check's 0 stands, but the record that could not be read fails its own case.
cut = cases("cut")
expect(set(cut) == {"wdg-check-record", "wdg-check-run"}, "cut: cases %s" % sorted(cut))
expect(any("could not be read" in line for line in target), "cut: the unread record not logged")

for problem in problems:
    print("lava_job: " + problem)
if not problems:
    print("lava_job: %d results read, all as expected" % len(results))
sys.exit(1 if problems else 0)
