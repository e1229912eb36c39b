#!/usr/bin/env python3
"""Measures the built VST3 in the test host against a simulated unit and prints one table, with an
empty VST3 built with the same flags beside it where a figure has a floor. Runs as root on a bench
that scripts/netbench built (scripts/bench does both); every process it starts has a time-out.

    bench.py <VellacorTestHost> <Vellacor.vst3> <VellacorEmpty.vst3> [--editor-bench <VellacorEditorBench>]
"""
import argparse
import contextlib
import math
import os
import platform
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "Tools", "UnitSimulator"))
from simulated_unit import SimulatedUnit  # noqa: E402

HIGH_BOOST_UNIT_CONTROL = 7  # the unit's control for the knob the test host moves
UNIT_RANGE = 100.0  # the simulator's default range for every knob: 0..100
LATENCY_CHANGES, LATENCY_GAP_MS, LATENCY_JITTER_MS = 40, 300, 50
RATE_HZ, RATE_SECONDS = 100, 3
LIFECYCLES, HOLD_MS = 11, 1000
IDLE_MEASURE_MS = 10000
PHASE_SECONDS = 6
EDITOR_MEASURE_MS = 5000
PHASES = ["normal", "stall", "refuse", "gone"]


def bench_info():
    run = subprocess.run([os.path.join(ROOT, "scripts", "netbench"), "info"],
                         capture_output=True, text=True, timeout=10, check=True)
    return dict(line.split("=", 1) for line in run.stdout.split())


class Bench:
    def __init__(self, host, plugin, empty, settle_ms):
        self.host, self.plugin, self.empty, self.settle_ms = host, plugin, empty, settle_ms
        info = bench_info()
        self.dut_ns, self.unit_ns, self.unit_address = info["DUT_NS"], info["UNIT1_NS"], info["UNIT1_ADDRESS"]

    @contextlib.contextmanager
    def unit(self, stored_slots=0):
        """A simulated unit and a fresh settings folder in which stored_slots instances already
        know the unit's address, so they connect without a search."""
        with tempfile.TemporaryDirectory(prefix="vlc-bench-") as home, \
                SimulatedUnit(self.unit_address, netns=self.unit_ns, time_limit=300,
                              extra_args=["--discovery-bind", "0.0.0.0"]) as unit:
            for slot in range(1, stored_slots + 1):
                folder = os.path.join(home, "share", "Quorvane", "Vellacor", str(slot))
                os.makedirs(folder)
                with open(os.path.join(folder, "IP.txt"), "w") as ip_file:
                    ip_file.write(self.unit_address)
            unit.home = home
            yield unit

    def host_command(self, plugin, *args):
        return ["ip", "netns", "exec", self.dut_ns, self.host, plugin, *map(str, args)]

    def run_host(self, unit, plugin, *args, timeout):
        env = dict(os.environ, HOME=unit.home, XDG_DATA_HOME=os.path.join(unit.home, "share"))
        run = subprocess.run(self.host_command(plugin, *args), env=env, capture_output=True, text=True,
                             timeout=timeout)
        if run.returncode != 0:
            raise RuntimeError("test host %s failed:\n%s%s" % (args, run.stdout, run.stderr))
        return run.stdout.splitlines()

    def start_host(self, unit, plugin, *args):
        env = dict(os.environ, HOME=unit.home, XDG_DATA_HOME=os.path.join(unit.home, "share"))
        return subprocess.Popen(self.host_command(plugin, *args), env=env, stdout=subprocess.PIPE, text=True)


def fields(lines, tag):
    return [line.split()[1:] for line in lines if line.startswith(tag + " ")]


def knob_values(path, control):
    """The values a "/knob?u/v/u/v..." request carries for one unit control."""
    numbers = path[len("/knob?"):].split("/")
    return [float(v) for u, v in zip(numbers[::2], numbers[1::2]) if u == str(control)]


def arrival(requests, set_at, value):
    """When the first knob request after set_at carrying value reached the unit (None if none did)."""
    for request in requests:
        if request["t"] >= set_at and any(abs(v - value * UNIT_RANGE) < 0.6 for v in
                                          knob_values(request["path"], HIGH_BOOST_UNIT_CONTROL)):
            return request["t"]
    return None


def knob_requests(unit):
    return [r for r in unit.events("request") if r["path"].startswith("/knob?")]


def percentile(values, fraction):
    """Linear interpolation between the closest ranks (as numpy's default)."""
    ordered = sorted(values)
    position = fraction * (len(ordered) - 1)
    low = math.floor(position)
    high = min(low + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (position - low)


def has_connected(unit, before):
    return any(r["path"] == "/info" and r["t"] < before for r in unit.events("request"))


def measure_latency(bench):
    with bench.unit(stored_slots=1) as unit:
        lines = bench.run_host(unit, bench.plugin, "automate", bench.settle_ms, LATENCY_CHANGES, LATENCY_GAP_MS,
                               LATENCY_JITTER_MS, timeout=bench.settle_ms / 1000 + 60)
        changes = [(float(t), float(v)) for t, v in fields(lines, "SET")]
        requests = knob_requests(unit)
        connected = has_connected(unit, changes[0][0])
    delays = []
    for set_at, value in changes:
        arrived = arrival(requests, set_at, value)
        if arrived is not None:
            delays.append((arrived - set_at) * 1000)
    result = {"arrived": "%d of %d" % (len(delays), len(changes))}
    if delays:
        result.update(p50=percentile(delays, 0.5), p99=percentile(delays, 0.99), max=max(delays))
    if not connected:
        result["note"] = "the unit was not connected before the first change"
    return result


def measure_automation(bench):
    with bench.unit(stored_slots=1) as unit:
        count = RATE_HZ * RATE_SECONDS
        lines = bench.run_host(unit, bench.plugin, "automate", bench.settle_ms, count, 1000 // RATE_HZ, 0,
                               timeout=bench.settle_ms / 1000 + RATE_SECONDS + 60)
        changes = [(float(t), float(v)) for t, v in fields(lines, "SET")]
        requests = knob_requests(unit)
    first, last = changes[0][0], changes[-1][0]
    during = [r for r in requests if first <= r["t"] <= last]
    arrived = arrival(requests, last, changes[-1][1])
    return {"rate": len(during) / (last - first), "host_rate": (len(changes) - 1) / (last - first),
            "last_delay": None if arrived is None else (arrived - last) * 1000}


def measure_lifecycle(bench, plugin):
    with bench.unit(stored_slots=1) as unit:
        lines = bench.run_host(unit, plugin, "lifecycle", LIFECYCLES, HOLD_MS,
                               timeout=LIFECYCLES * (HOLD_MS / 1000 + 5) + 30)
        infos = [r["t"] for r in unit.events("request") if r["path"] == "/info"]
    lives = [tuple(map(float, life)) for _, *life in fields(lines, "LIFE")]
    warm = lives[1:]
    reached = sum(1 for created_at, create, destroy in lives
                  if any(created_at - create <= t <= created_at + HOLD_MS / 1000 + destroy for t in infos))
    return {"load": float(fields(lines, "LOAD")[0][0]) * 1000,
            "create_cold": lives[0][1] * 1000, "destroy_cold": lives[0][2] * 1000,
            "create_warm": statistics.median(c for _, c, _ in warm) * 1000,
            "destroy_warm": statistics.median(d for _, _, d in warm) * 1000,
            "reached": reached}


def measure_idle(bench, plugin, count, settle_ms):
    with bench.unit(stored_slots=count) as unit:
        lines = bench.run_host(unit, plugin, "idle", count, settle_ms, IDLE_MEASURE_MS,
                               timeout=count * 0.3 + (settle_ms + IDLE_MEASURE_MS) / 1000 + 60)
    _, cpu, rss = fields(lines, "IDLE")[0]
    return {"cpu": float(cpu), "rss": int(rss) / 1024}


def measure_editor(bench, editor_bench):
    """The editor in process under Xvfb: two instances with the unit's address stored."""
    with bench.unit(stored_slots=2) as unit:
        env = dict(os.environ, HOME=unit.home, XDG_DATA_HOME=os.path.join(unit.home, "share"))
        command = ["ip", "netns", "exec", bench.dut_ns, os.path.join(ROOT, "Tests", "gui", "with-xvfb"),
                   editor_bench, str(EDITOR_MEASURE_MS)]
        run = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120)
        if run.returncode != 0:
            raise RuntimeError("editor bench: " + run.stdout + run.stderr)
    ctor, main_page, re_ctor, re_main, cpu, first_kb, second_kb = map(float, fields(run.stdout.splitlines(), "EDITOR")[0])
    return {"ctor": ctor, "main": main_page, "re_ctor": re_ctor, "re_main": re_main, "cpu": cpu,
            "first_mib": first_kb / 1024, "second_mib": second_kb / 1024}


def wait_for_line(process, tag, timeout):
    """The fields of the host's first output line that starts with tag, read as it comes."""
    deadline = time.monotonic() + timeout
    lines = []
    for line in process.stdout:
        lines.append(line)
        if line.startswith(tag + " "):
            return line.split()[1:]
        if time.monotonic() > deadline:
            break
    raise RuntimeError("no %s from the test host:\n%s" % (tag, "".join(lines)))


def measure_stalls(bench, plugin, settle_ms):
    """The longest message-thread gap while the unit works normally, stalls every reply, refuses
    connections and is gone (its link down), then the destructor's time while it is gone."""
    run_ms = len(PHASES) * PHASE_SECONDS * 1000 + 500
    with bench.unit(stored_slots=1) as unit:
        host = bench.start_host(unit, plugin, "stall", settle_ms, run_ms, 100)
        watchdog = threading.Timer((settle_ms + run_ms) / 1000 + 60, host.kill)
        watchdog.start()
        link = ["ip", "-n", bench.unit_ns, "link", "set", "eth0"]
        try:
            ready = float(wait_for_line(host, "READY", settle_ms / 1000 + 30)[0])
            starts = [ready + k * PHASE_SECONDS for k in range(len(PHASES))]
            faults = {"stall": lambda: unit.command("fault", mode="stall", seconds=PHASE_SECONDS),
                      "refuse": lambda: unit.command("fault", mode="refuse", seconds=PHASE_SECONDS),
                      "gone": lambda: subprocess.run(link + ["down"], check=True, timeout=10)}
            for phase, start in zip(PHASES, starts):
                time.sleep(max(0.0, start - time.time()))
                unit.command("fault", mode="none")
                if phase in faults:
                    faults[phase]()
            output, _ = host.communicate(timeout=run_ms / 1000 + 30)
        finally:
            watchdog.cancel()
            if host.poll() is None:
                host.kill()
                host.wait(timeout=10)
            subprocess.run(link + ["up"], timeout=10)
    if host.returncode != 0:
        raise RuntimeError("test host stall failed:\n" + output)
    lines = output.splitlines()
    gaps = [(float(end), float(ms)) for end, ms in fields(lines, "GAP")]
    destroy_end, destroy_seconds = map(float, fields(lines, "DESTROY")[0])
    destroy_start = destroy_end - destroy_seconds
    bounds = starts + [destroy_start]
    result = {}
    for k, phase in enumerate(PHASES):
        # A gap counts for every phase it overlaps.
        inside = [ms for end, ms in gaps if end - ms / 1000 < bounds[k + 1] and end >= bounds[k]]
        result[phase] = max(inside, default=0.0)
    result["destroy"] = destroy_seconds * 1000
    result["destroy_gap"] = gaps[-1][1]
    return result


class Failed(dict):
    """The result of a measurement that failed: every figure is missing."""

    def __missing__(self, key):
        return None


def cell(value, digits=1):
    if value is None:
        return "n/a"
    if isinstance(value, str):
        return value
    return "%.*f" % (digits, value)


def ratio(ours, floor):
    if not isinstance(ours, (int, float)) or not isinstance(floor, (int, float)) or floor <= 0:
        return ""
    return "%.1fx" % (ours / floor)


def machine():
    model = platform.processor() or platform.machine()
    with contextlib.suppress(OSError):
        with open("/proc/cpuinfo") as cpuinfo:
            model = next((line.split(":", 1)[1].strip() for line in cpuinfo if line.startswith("model name")),
                         model)
    return "%s, %d cores, Linux %s" % (model, os.cpu_count(), platform.release())


def print_table(rows, notes):
    header = ("#", "measure", "Vellacor", "empty VST3", "ratio")
    table = [header] + [(n, m, cell(a, d), cell(b, d) if b is not None else "", ratio(a, b))
                        for n, m, a, b, d in rows]
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]

    def line(row):
        return "| " + " | ".join(text.ljust(width) for text, width in zip(row, widths)) + " |"

    print(line(header))
    print("|" + "|".join("-" * (width + 2) for width in widths) + "|")
    for row in table[1:]:
        print(line(row))
    print()
    for note in notes:
        print(note)


def main():
    # Ended by the wrapper or its time-out: leave through the context managers, which stop the
    # simulators and remove the settings folders.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("host")
    parser.add_argument("plugin")
    parser.add_argument("empty")
    parser.add_argument("--editor-bench", help="VellacorEditorBench, for the editor's rows")
    parser.add_argument("--settle-ms", type=int, default=8000,
                        help="time an instance gets to connect before a measurement starts")
    options = parser.parse_args()
    bench = Bench(options.host, options.plugin, options.empty, options.settle_ms)
    settle = options.settle_ms
    started = time.monotonic()

    def step(name, function, *args):
        """One measurement; a failed one leaves its cells "n/a" and the others still run."""
        print("bench: %s ..." % name, file=sys.stderr, flush=True)
        try:
            return function(*args)
        except (RuntimeError, OSError, ValueError, IndexError, subprocess.SubprocessError) as error:
            print("bench: %s failed: %s" % (name, error), file=sys.stderr, flush=True)
            return Failed()

    latency = step("knob->unit latency", measure_latency, bench)
    automation = step("automation", measure_automation, bench)
    life = step("instantiate/destroy", measure_lifecycle, bench, bench.plugin)
    empty_life = step("instantiate/destroy, empty VST3", measure_lifecycle, bench, bench.empty)
    idle = {count: step("%d idle" % count, measure_idle, bench, bench.plugin, count, settle)
            for count in (1, 16)}
    empty_idle = {count: step("%d idle, empty VST3" % count, measure_idle, bench, bench.empty, count, 1000)
                  for count in (1, 16)}
    stalls = step("message thread while the unit fails", measure_stalls, bench, bench.plugin, settle)
    empty_stalls = step("message thread, empty VST3", measure_stalls, bench, bench.empty, 1000)
    editor = step("editor", measure_editor, bench, options.editor_bench) if options.editor_bench else Failed()

    warm = "warm, median of %d" % (LIFECYCLES - 1)
    rows = [
        ("1", "knob->unit latency p50 (ms) [a]", latency.get("p50"), None, 1),
        ("1", "knob->unit latency p99 (ms) [a]", latency.get("p99"), None, 1),
        ("1", "knob->unit latency max (ms) [a]", latency.get("max"), None, 1),
        ("1", "changes that reached the unit", latency["arrived"], None, 0),
        ("2", "%d changes/s for %d s: knob requests/s at the unit [b]" % (RATE_HZ, RATE_SECONDS),
         automation["rate"], None, 1),
        ("2", "  delay of the last value (ms) [b]", automation["last_delay"], None, 1),
        ("3", "load + scan, first in process (ms) [c]", life["load"], empty_life["load"], 1),
        ("3", "instantiate, cold (ms) [c]", life["create_cold"], empty_life["create_cold"], 1),
        ("3", "destroy, cold (ms) [c]", life["destroy_cold"], empty_life["destroy_cold"], 1),
        ("3", "instantiate, %s (ms) [c]" % warm, life["create_warm"], empty_life["create_warm"], 1),
        ("3", "destroy, %s (ms) [c]" % warm, life["destroy_warm"], empty_life["destroy_warm"], 1),
    ]
    for count in (1, 16):
        rows += [
            ("4", "CPU, %d idle instance%s (%% of one core) [d]" % (count, "s" if count > 1 else ""),
             idle[count]["cpu"], empty_idle[count]["cpu"], 2),
            ("4", "VmRSS, %d idle instance%s (MiB) [d]" % (count, "s" if count > 1 else ""),
             idle[count]["rss"], empty_idle[count]["rss"], 1),
        ]
    for phase, text in (("normal", "unit answers"), ("stall", "unit stalls every reply"),
                        ("refuse", "unit refuses connections"), ("gone", "unit gone (link down)")):
        rows.append(("5", "longest message-thread gap, %s (ms) [e]" % text, stalls[phase], empty_stalls[phase], 1))
    rows += [("5", "destroy while the unit is gone (ms) [e]", stalls["destroy"], empty_stalls["destroy"], 1),
             ("5", "  message-thread gap around it (ms) [e]", stalls["destroy_gap"], empty_stalls["destroy_gap"], 1)]
    rows += [("6", "editor constructor, first open (ms) [f]", editor["ctor"], None, 1),
             ("6", "  main page shown after (ms) [f]", editor["main"], None, 0),
             ("6", "editor constructor, reopen (ms) [f]", editor["re_ctor"], None, 1),
             ("6", "  main page shown after (ms) [f]", editor["re_main"], None, 0),
             ("6", "CPU, open editor on the main page (% of one core) [f]", editor["cpu"], None, 2),
             ("6", "resident memory added by the first editor (MiB) [f]", editor["first_mib"], None, 1),
             ("6", "resident memory added by a further editor (MiB) [f]", editor["second_mib"], None, 1)]

    notes = [
        "Release build; %s; run took %.0f s." % (machine(), time.monotonic() - started),
        "Every instance runs in the test host in a loopback-only namespace with one simulated unit; "
        "instances get %.1f s to connect before a measurement (a stored unit address, no search)." % (settle / 1000),
        "[a] %d changes of \"High Boost\", each %d ms plus 0-%d ms (uniform, seeded) after the previous one, "
        "so the 100 ms send throttle never holds one back; from the host's setValueNotifyingHost to the "
        "simulator's capture of the first \"/knob?\" request carrying the value; p99 interpolates between "
        "the two closest ranks.%s" % (LATENCY_CHANGES, LATENCY_GAP_MS, LATENCY_JITTER_MS,
                                      " " + latency["note"] if latency.get("note") else ""),
        "[b] The host sets a new value every %d ms (achieved %s changes/s); requests counted from the first "
        "change to the last; the delay runs from the last change to the request carrying its value."
        % (1000 // RATE_HZ, cell(automation["host_rate"])),
        "[c] Load + scan: loading the module and listing its plug-ins, which creates and destroys one "
        "component. Each instance is held %d ms and destroyed (%s of %d Vellacor instances read the unit's "
        "\"/info\" meanwhile); cold is the first createPluginInstance in the process."
        % (HOLD_MS, cell(life["reached"], 0), LIFECYCLES),
        "[d] utime+stime of the host process from /proc/self/stat over %d s after the settling time "
        "(1 s for the empty VST3), VmRSS at the end; instances are created 300 ms apart." % (IDLE_MEASURE_MS // 1000),
        "[e] A 1 ms juce::Timer on the host's message thread records the longest gap between its callbacks "
        "while the host moves \"High Boost\" every 200 ms; %d s per phase, in order; the instance is "
        "destroyed at the end of the last. The plug-in's own message loop runs on a thread of JUCE's VST3 "
        "wrapper, so this is what the host's message thread sees through calls into the plug-in."
        % PHASE_SECONDS,
        "[f] The editor in process (VellacorEditorBench) under Xvfb, on a unit connected by its stored "
        "address: the constructor on the message thread, the time until the main page shows (pictures "
        "decoded), CPU over %d s with the needle following the unit's meter, VmRSS before and after "
        "opening; the further editor belongs to a second instance." % (EDITOR_MEASURE_MS // 1000),
    ]
    print_table(rows, notes)


if __name__ == "__main__":
    main()
