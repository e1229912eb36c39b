"""Starts a unit simulator as a child process (optionally inside a network namespace) and drives it
through its control socket. Import this from tests:

    with SimulatedUnit("10.77.0.2", netns="vlc-unit1") as unit:
        unit.command("fault", mode="stall", path="/dinfo", count=1, seconds=2)
        ...
        unit.wait_for(lambda e: e["event"] == "request" and e["path"] == "/dinfo")
"""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SIMULATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "unit_simulator.py")


class SimulatedUnit:
    def __init__(self, address, netns=None, http_port=80, time_limit=120.0, extra_args=(), keep_capture=False):
        self.address = address
        self.keep_capture = keep_capture
        self.netns = netns
        self.folder = tempfile.mkdtemp(prefix="vlc-unit-")
        self.control_path = os.path.join(self.folder, "control.sock")
        self.capture_path = os.path.join(self.folder, "capture.jsonl")
        command = [sys.executable, SIMULATOR, "--address", address, "--http-port", str(http_port),
                   "--control", self.control_path, "--capture", self.capture_path,
                   "--time-limit", str(time_limit), *extra_args]
        if netns:
            command = ["ip", "netns", "exec", netns, *command]
        self.process = subprocess.Popen(command)
        self.http_port = self.wait_until_ready()["http_port"]

    def wait_until_ready(self, timeout=5.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                shutil.rmtree(self.folder, ignore_errors=True)
                raise RuntimeError("unit simulator exited with %d" % self.process.returncode)
            try:
                return self.command("get")
            except OSError:
                time.sleep(0.05)
        self.stop()
        raise RuntimeError("unit simulator did not start within %.0f s" % timeout)

    def command(self, cmd, **fields):
        """Sends one control command; returns the answer, raises if the simulator refused it."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
            sock.settimeout(3.0)
            sock.connect(self.control_path)
            sock.sendall((json.dumps(dict(fields, cmd=cmd)) + "\n").encode())
            answer = b""
            while not answer.endswith(b"\n"):
                data = sock.recv(65536)
                if not data:
                    break
                answer += data
        result = json.loads(answer)
        if not result.get("ok"):
            raise ValueError("control command %s failed: %s" % (cmd, result.get("error")))
        return result

    def events(self, event=None):
        """The capture so far; with event, only records of that kind."""
        try:
            with open(self.capture_path, encoding="utf-8") as capture:
                records = [json.loads(line) for line in capture if line.endswith("\n")]
        except FileNotFoundError:
            return []
        return [r for r in records if event is None or r["event"] == event]

    def mark(self):
        """A position in the capture for wait_for(since=...): only later records count."""
        return len(self.events())

    def wait_for(self, predicate, timeout=3.0, since=0):
        """The first capture record that satisfies predicate, waiting up to timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            for record in self.events()[since:]:
                if predicate(record):
                    return record
            if time.monotonic() >= deadline:
                raise TimeoutError("no matching capture record within %.1f s" % timeout)
            time.sleep(0.02)

    def stop(self):
        if self.process.poll() is None:
            try:
                self.command("quit")
                self.process.wait(timeout=3)
            except (OSError, ValueError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait(timeout=3)
        if not self.keep_capture:
            shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()
