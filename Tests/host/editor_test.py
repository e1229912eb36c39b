#!/usr/bin/env python3
"""The built VST3's editor in the test host, on a display (run under Tests/gui/with-xvfb) inside a
loopback-only namespace with one simulated unit at the instance's stored address: the instance
connects, its editor opens in a window and shows the front panel; then the unit stops answering and
the editor shows its no-unit page within the bound; then it closes without a hang. The host judges
the pages from the screen and writes them as vst3-page4.png and vst3-page5.png into the snapshot
folder.

    editor_test.py <VellacorTestHost> <Vellacor.vst3> <snapshot folder> <ms the page may take>
                   <ms a close may take> <ms from the unit's stop to the no-unit page>
"""
import os
import queue
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "Tools", "UnitSimulator"))
from simulated_unit import SimulatedUnit  # noqa: E402

HOST, PLUGIN, SNAPSHOTS, PAGE_MS, CLOSE_MS, LOST_MS = sys.argv[1:7]
UNIT = "127.0.0.2"


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    return struct.unpack(">II", header[16:24])


class HostRun:
    """The host as a child process whose output lines are read while it runs."""

    def __init__(self, command, env):
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True)
        self.lines = queue.Queue()
        self.output = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def next_line(self, deadline):
        """The next output line, or None when the host has ended or the deadline has passed."""
        try:
            line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            return None
        if line is not None:
            self.output.append(line)
            print(line, end="")
        return line

    def finish(self, deadline):
        while self.next_line(deadline) is not None:
            pass
        try:
            return self.process.wait(timeout=max(0.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None

    def field(self, key, index):
        return float(next(line.split()[index] for line in self.output if line.startswith(key + " ")))


class EditorOnAConnectedUnit(unittest.TestCase):
    def test_the_front_panel_shows_a_lost_unit_and_the_editor_closes(self):
        front_panel = os.path.join(SNAPSHOTS, "vst3-page4.png")
        no_unit = os.path.join(SNAPSHOTS, "vst3-page5.png")
        with tempfile.TemporaryDirectory() as home, SimulatedUnit(UNIT) as unit:
            folder = os.path.join(home, "share", "Quorvane", "Vellacor", "1")
            os.makedirs(folder)
            with open(os.path.join(folder, "IP.txt"), "w") as ip_file:
                ip_file.write(UNIT)
            env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "share"))
            # The host waits up to 10 s for the no-unit page; the bound is checked here.
            host = HostRun([HOST, PLUGIN, "editor", front_panel, "3000", PAGE_MS, CLOSE_MS, no_unit, "10000"], env)
            deadline = time.monotonic() + int(PAGE_MS) / 1000 + 40
            stopped_at = None
            while stopped_at is None:
                line = host.next_line(deadline)
                if line is None:
                    break
                if line.startswith("MAIN "):
                    # Connects are refused from now on, as with a unit that was switched off.
                    unit.command("reboot", seconds=60)
                    stopped_at = time.time()
            code = host.finish(deadline)
            output = "".join(host.output)
            self.assertEqual(code, 0, output)
            opened_at = host.field("OPEN", 1)
            # The instance had its unit's values before the editor opened.
            self.assertTrue([r for r in unit.events("request") if r["path"] == "/info" and r["t"] < opened_at],
                            [r["path"] for r in unit.events("request")])
            self.assertIsNotNone(stopped_at, output)
            self.assertLess(host.field("NOUNIT", 1) - stopped_at, int(LOST_MS) / 1000, output)
        self.assertEqual(png_size(front_panel), (880, 159))  # the editor's size at the default scale
        self.assertEqual(png_size(no_unit), (880, 159))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
