#!/usr/bin/env python3
"""The built VST3's editor in the test host, on a display (run under Tests/gui/with-xvfb) inside a
loopback-only namespace with one simulated unit at the instance's stored address: the instance
connects, its editor opens in a window and shows the front panel, then closes without a hang. The
host judges the page from the screen and writes it as vst3-page4.png into the snapshot folder.

    editor_test.py <VellacorTestHost> <Vellacor.vst3> <snapshot folder> <ms the page may take> <ms a close may take>
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "Tools", "UnitSimulator"))
from simulated_unit import SimulatedUnit  # noqa: E402

HOST, PLUGIN, SNAPSHOTS, PAGE_MS, CLOSE_MS = sys.argv[1:6]
UNIT = "127.0.0.2"


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    return struct.unpack(">II", header[16:24])


class EditorOnAConnectedUnit(unittest.TestCase):
    def test_the_front_panel_shows_and_the_editor_closes(self):
        snapshot = os.path.join(SNAPSHOTS, "vst3-page4.png")
        with tempfile.TemporaryDirectory() as home, SimulatedUnit(UNIT) as unit:
            folder = os.path.join(home, "share", "Quorvane", "Vellacor", "1")
            os.makedirs(folder)
            with open(os.path.join(folder, "IP.txt"), "w") as ip_file:
                ip_file.write(UNIT)
            env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "share"))
            run = subprocess.run([HOST, PLUGIN, "editor", snapshot, "3000", PAGE_MS, CLOSE_MS],
                                 env=env, capture_output=True, text=True, timeout=int(PAGE_MS) / 1000 + 40)
            print(run.stdout)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            opened_at = float(next(line.split()[1] for line in run.stdout.splitlines() if line.startswith("OPEN ")))
            # The instance had its unit's values before the editor opened.
            self.assertTrue([r for r in unit.events("request") if r["path"] == "/info" and r["t"] < opened_at],
                            [r["path"] for r in unit.events("request")])
        self.assertEqual(png_size(snapshot), (880, 159))  # the editor's size at the default scale


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
