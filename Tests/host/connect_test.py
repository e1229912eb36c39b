#!/usr/bin/env python3
"""The built VST3 in the test host, inside vlc-dut with one simulated unit in vlc-unit1: the
plug-in finds the unit by itself, and a host parameter change reaches the unit as a "/knob?"
request within 110 ms; a malformed discovery reply is ignored without harm; with a unit that
stalls, destroying instances still takes under a second.

    connect_test.py <VellacorTestHost> <Vellacor.vst3>
"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "Tools", "UnitSimulator"))
from simulated_unit import SimulatedUnit  # noqa: E402

HOST, PLUGIN = sys.argv[1], sys.argv[2]


class ConnectAndAutomate(unittest.TestCase):
    def test_finds_the_unit_and_sends_a_host_change_at_once(self):
        with tempfile.TemporaryDirectory() as home, \
                SimulatedUnit("10.77.0.2", netns="vlc-unit1", extra_args=["--discovery-bind", "0.0.0.0"]) as unit:
            env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "share"))
            run = subprocess.run(["ip", "netns", "exec", "vlc-dut", HOST, PLUGIN, "automate", "8000"],
                                 env=env, capture_output=True, text=True, timeout=60)
            print(run.stdout)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            set_at = float(next(line.split()[1] for line in run.stdout.splitlines() if line.startswith("SET "))) * 1000

            paths = [r["path"] for r in unit.events("request")]
            self.assertEqual(paths[:2], ["/dinfo", "/dinfo"], paths)  # the search checks the unit, then its serial
            self.assertIn("/info", paths)
            self.assertEqual(unit.events("udp_in")[0]["bytes"], "Ciao Mac ist hier")

            knob = [r for r in unit.events("request")
                    if r["path"].startswith("/knob?7/") and r["t"] * 1000 >= set_at]
            self.assertTrue(knob, paths)
            self.assertLess(knob[0]["t"] * 1000 - set_at, 110, knob[0])
            # Connecting gives the unit its own values back once, so it keeps its settings.
            self.assertEqual([p for p in paths if p.startswith("/knob?") and p not in [k["path"] for k in knob]],
                             ["/knob?1/50/3/50/5/50/7/50/9/50/2/50/4/50/6/50/8/50/0/0/10/0/11/0/12/0"])


class MalformedDiscoveryReply(unittest.TestCase):
    def test_an_overlong_form_in_the_name_is_ignored_and_the_host_lives_on(self):
        # "C0 80" is an overlong NUL: a decoder that trusts the bytes writes past its buffer.
        reply = b'{"name":"A\xc0\x80' + b"A" * 400 + b' VELLACOR"}'
        with tempfile.TemporaryDirectory() as home, \
                SimulatedUnit("10.77.0.2", netns="vlc-unit1", extra_args=["--discovery-bind", "0.0.0.0"]) as unit:
            unit.command("discovery", reply=reply.decode("latin-1"))
            env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "share"))
            run = subprocess.run(["ip", "netns", "exec", "vlc-dut", HOST, PLUGIN, "instances", "1", "4000"],
                                 env=env, capture_output=True, text=True, timeout=60)
            print(run.stdout)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            sent = [r["bytes"].encode("latin-1") for r in unit.events("udp_out") if r["kind"] == "discovery"]
            self.assertIn(reply, sent, "the plug-in never asked, so the reply was never read")
            # Not taken as a unit: the plug-in never turns to it.
            self.assertEqual(unit.events("request"), [])


class ShutdownWhileTheUnitStalls(unittest.TestCase):
    def test_every_destructor_ends_within_a_second(self):
        # The unit accepts connections and never answers, so searches and reads hang in their
        # time-outs while the instances are destroyed.
        with tempfile.TemporaryDirectory() as home, \
                SimulatedUnit("10.77.0.2", netns="vlc-unit1", extra_args=["--discovery-bind", "0.0.0.0"]) as unit:
            unit.command("fault", mode="stall", seconds=30)
            env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "share"))
            run = subprocess.run(["ip", "netns", "exec", "vlc-dut", HOST, PLUGIN, "instances", "5", "4000"],
                                 env=env, capture_output=True, text=True, timeout=60)
            print(run.stdout)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            self.assertTrue(unit.events("stall"), "the unit was never asked, so nothing was stalled")

    def test_loading_and_releasing_the_module_leaves_no_thread(self):
        with tempfile.TemporaryDirectory() as home, \
                SimulatedUnit("10.77.0.2", netns="vlc-unit1", extra_args=["--discovery-bind", "0.0.0.0"]) as unit:
            unit.command("fault", mode="stall", seconds=60)
            env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "share"))
            run = subprocess.run(["ip", "netns", "exec", "vlc-dut", HOST, PLUGIN, "reload", "8", "400", PLUGIN],
                                 env=env, capture_output=True, text=True, timeout=120)
            print(run.stdout)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            self.assertEqual(len([line for line in run.stdout.splitlines() if line.startswith("RELOAD ")]), 8)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
