#!/usr/bin/env python3
"""Several instances of the built VST3 in one test-host process, inside vlc-dut, with simulated
units in vlc-unit1..3: the instances elect a master, hand the units out, and each keeps its own
unit in its own settings folder.

    instances_test.py <VellacorTestHost> <Vellacor.vst3>
"""
import contextlib
import glob
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "Tools", "UnitSimulator"))
from simulated_unit import SimulatedUnit  # noqa: E402

HOST, PLUGIN = sys.argv[1], sys.argv[2]
UNITS = [("vlc-unit1", "10.77.0.2"), ("vlc-unit2", "10.77.0.3"), ("vlc-unit3", "10.77.0.4")]


def run_instances(home, instances, seconds):
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "share"))
    run = subprocess.run(["ip", "netns", "exec", "vlc-dut", HOST, PLUGIN, "multi", str(instances), str(seconds)],
                         env=env, capture_output=True, text=True, timeout=seconds + 60)
    return run


def stored_addresses(home, instances):
    folder = os.path.join(home, "share", "Quorvane", "Vellacor")
    addresses = {}
    for slot in range(1, instances + 1):
        path = os.path.join(folder, str(slot), "IP.txt")
        addresses[slot] = open(path).read() if os.path.exists(path) else None
    return addresses


def log_lines(home):
    lines = []
    for path in sorted(glob.glob(os.path.join(home, "share", "Quorvane", "Vellacor", "*.txt"))):
        lines += [":::".join(line.split(":::")[:2]) for line in open(path, encoding="utf-8")]
    return lines


class SharedUnits(unittest.TestCase):
    def check(self, instances, units, seconds=26, stored=None):
        with tempfile.TemporaryDirectory() as home, contextlib.ExitStack() as stack:
            for slot, address in (stored or {}).items():
                folder = os.path.join(home, "share", "Quorvane", "Vellacor", str(slot))
                os.makedirs(folder)
                with open(os.path.join(folder, "IP.txt"), "w") as ip_file:
                    ip_file.write(address)
            simulated = [stack.enter_context(SimulatedUnit(address, netns=netns,
                                                           extra_args=["--discovery-bind", "0.0.0.0"]))
                         for netns, address in UNITS[:units]]
            run = run_instances(home, instances, seconds)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            # A unit in use is asked for its values ("/info"); a stored address alone proves nothing.
            for unit in simulated:
                self.assertIn("/info", [r["path"] for r in unit.events("request")], unit.address)
            return stored_addresses(home, instances), log_lines(home)

    def test_two_instances_two_units(self):
        stored, lines = self.check(2, 2)
        self.assertEqual(sorted(stored.values()), ["10.77.0.2", "10.77.0.3"], stored)
        self.assertIn("35:::Me is master", lines)
        self.assertIn("35:::Plugin Count ist : 2", lines)
        self.assertTrue(any(line.endswith("IP Selected") for line in lines), lines)

    def test_three_instances_keep_their_stored_units(self):
        # With several free units a slave would ask the user; stored addresses need no question.
        mine = {1: "10.77.0.3", 2: "10.77.0.4", 3: "10.77.0.2"}
        stored, lines = self.check(3, 3, seconds=20, stored=mine)
        self.assertEqual(stored, mine, lines)
        self.assertIn("35:::Device gefunden ", lines)  # the master took its stored unit without a sweep

    def test_with_one_unit_the_second_instance_takes_it_too(self):
        stored, _ = self.check(2, 1)
        self.assertEqual(stored, {1: "10.77.0.2", 2: "10.77.0.2"})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
