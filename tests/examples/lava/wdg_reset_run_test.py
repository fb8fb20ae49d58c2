#!/usr/bin/env python3
"""examples/lava/wdg-reset-run reports no pass that wdg-check did not give.

Runs the script as LAVA's test shell does, with the installed wdg-check on virtual cards and a
lava-test-case of its own that writes down each case, on the paths where the reset run cannot
be armed or its verdict cannot pass. The passing path needs a machine that resets: the virtual
machine's vm_lava_reset.

    wdg_reset_run_test.py WDG_CHECK
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                      "examples", "lava", "wdg-reset-run")
WDG_CHECK = None


class WdgResetRunTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        top = self.folder.name
        self.bin = os.path.join(top, "bin")
        self.state = os.path.join(top, "state")
        self.cases = os.path.join(top, "cases")
        os.makedirs(self.bin)
        with open(os.path.join(self.bin, "lava-test-case"), "w", encoding="utf-8") as file:
            file.write(f'#!/bin/sh\necho "$*" >>{self.cases}\n')
        os.chmod(os.path.join(self.bin, "lava-test-case"), 0o755)
        os.symlink(WDG_CHECK, os.path.join(self.bin, "wdg-check"))
        self.record = os.path.join(self.state, "wdg-check", "reset-run-card0.jsonl")

    def tearDown(self):
        self.folder.cleanup()

    def card_file(self, card):
        path = os.path.join(self.folder.name, "cards.json")
        with open(path, "w", encoding="utf-8") as file:
            json.dump({"cards": [card]}, file)
        return path

    def run_script(self, step, cards, **parameters):
        environment = {
            "PATH": f"{self.bin}:{os.environ['PATH']}", "HOME": self.folder.name,
            "CARD": "0", "STATE_DIR": self.state, "CARDS": cards, **parameters}
        done = subprocess.run(["bash", SCRIPT, step], env=environment, capture_output=True,
                              text=True, timeout=60, check=False)
        try:
            with open(self.cases, encoding="utf-8") as file:
                return done, file.read().splitlines()
        except FileNotFoundError:
            return done, []

    def write_record(self, boot_id):
        os.makedirs(os.path.dirname(self.record), exist_ok=True)
        start = {"reset_run": 1, "card": 0, "name": "Virtual card 0", "id": 0, "period_s": 4,
                 "low_s": 3.8, "high_s": 5, "heartbeat_s": 0.1, "boot_id": boot_id,
                 "last_pet": "2027-01-02T16:37:04.982Z", "last_pet_clock": 14.7}
        with open(self.record, "w", encoding="utf-8") as file:
            file.write(json.dumps(start) + "\n")
            file.write('{"heartbeat":1,"time":"2027-01-02T16:37:08.964Z","clock":18.68}\n')

    def test_arm_fails_when_the_run_ends_before_its_record(self):
        # The start refused: the run ends at once, with no record; an old record is not kept.
        self.write_record("an earlier boot")
        cards = self.card_file({"faults": [{"op": "WDG_Start", "status": 5}]})
        done, cases = self.run_script("arm", cards)
        self.assertEqual(cases, ["card0.reset-armed --result fail"], done.stdout + done.stderr)
        self.assertIn("before the reset run was armed", done.stderr)
        self.assertFalse(os.path.exists(self.record))

    def test_arm_fails_and_stops_a_run_that_did_not_arm_in_time(self):
        # A virtual card never resets the machine: the run writes no record, and is stopped.
        done, cases = self.run_script("arm", self.card_file({}), ARM_SECONDS="1")
        self.assertEqual(cases, ["card0.reset-armed --result fail"], done.stdout + done.stderr)
        self.assertIn("not armed within 1 s; wdg-check stopped", done.stderr)
        log = os.path.join(self.state, "wdg-check", "reset-run-card0.log")
        with open(log, encoding="utf-8") as file:
            self.assertIn("ended safely", file.read())

    def test_resume_fails_without_a_record(self):
        done, cases = self.run_script("resume", self.card_file({}))
        self.assertEqual(cases, ["card0.rebooted --result fail", "card0.timing --result fail"],
                         done.stdout + done.stderr)
        self.assertIn("no record at", done.stderr)

    def test_resume_fails_on_a_record_of_this_boot(self):
        # No restart since the run: neither case passes, whatever the record says.
        with open("/proc/sys/kernel/random/boot_id", encoding="ascii") as file:
            self.write_record(file.read().strip())
        done, cases = self.run_script("resume", self.card_file({}))
        self.assertEqual(len(cases), 2, done.stdout + done.stderr)
        self.assertEqual(cases[0], "card0.rebooted --result fail")
        self.assertTrue(cases[1].startswith("card0.timing --result fail"), cases[1])


if __name__ == "__main__":
    WDG_CHECK = os.path.abspath(sys.argv.pop(1))
    unittest.main()
