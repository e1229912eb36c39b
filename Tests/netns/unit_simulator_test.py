"""Self-tests of Tools/UnitSimulator with plain socket clients.

VLC_TOPOLOGY=netns: run inside vlc-dut (ip netns exec vlc-dut ...) after `scripts/netbench up`;
the simulators run in vlc-unit1/vlc-unit2 and discovery is tested by broadcast.
VLC_TOPOLOGY=loopback (default): the simulator serves 127.0.0.77 on a free port, away from the
addresses other loopback tests use; broadcast cases skip.
"""

import os
import random
import socket
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Tools", "UnitSimulator"))
from simulated_unit import SIMULATOR, SimulatedUnit  # noqa: E402

TOPOLOGY = os.environ.get("VLC_TOPOLOGY", "loopback")
NAME, SERIAL, MAC = "Vellacor Test", "VT00000042", "02:56:4c:00:00:42"
IDENTITY = ["--name", NAME, "--serial", SERIAL, "--mac", MAC]
FAST_UPDATE = ["--install-seconds", "0.3", "--restart-seconds", "0.6", "--pot-seconds", "0.05"]


def bench_info():
    with open("/run/vlc-netbench/info") as info:
        return dict(line.strip().split("=", 1) for line in info if "=" in line)


if TOPOLOGY == "netns":
    BENCH = bench_info()
    UNIT_ADDRESS, UNIT_NS = BENCH["UNIT1_ADDRESS"], BENCH["UNIT1_NS"]
    CLIENT_ADDRESS = BENCH["DUT_ADDRESS"]
    OTHER_CLIENT_ADDRESS = BENCH.get("DUT_ADDRESS_B")
    HTTP_PORT = 80
    UNIT_ARGS = ["--discovery-bind", "0.0.0.0"]
    DISCOVERY_SOURCE_PORT = 4028  # the plug-in's port; only the bench may take it
else:
    BENCH = {}
    UNIT_ADDRESS, UNIT_NS = "127.0.0.77", None
    CLIENT_ADDRESS, OTHER_CLIENT_ADDRESS = "127.0.0.1", "127.0.0.78"
    HTTP_PORT = 0
    UNIT_ARGS = []
    DISCOVERY_SOURCE_PORT = 0


def start_unit(extra=(), address=UNIT_ADDRESS, netns=UNIT_NS):
    return SimulatedUnit(address, netns=netns, http_port=HTTP_PORT, time_limit=60,
                         extra_args=[*UNIT_ARGS, *IDENTITY, *extra])


def get_request(path, host=UNIT_ADDRESS):
    """The exact bytes the plug-in sends for a GET."""
    return b"GET %s HTTP/1.1\r\nHost:%s\r\nContent-Length:0\r\nConnection: close\r\n\r\n" % (
        path.encode(), host.encode())


def chunk_request(name, data, start, total, host=UNIT_ADDRESS):
    """The exact bytes the plug-in sends for one upload chunk."""
    head = "POST /up HTTP/1.1\r\nHost: %s\r\nContent-Length: %d\r\nContent-Name: %s\r\n" \
           "Content-Range: %d-%d/%d\r\nConnection: close\r\n\r\n" % (
               host, len(data), name, start, start + len(data), total)
    return head.encode() + data


def connect(unit, source=None):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.settimeout(3.0)
    try:
        if source:
            sock.bind((source, 0))
        sock.connect((unit.address, unit.http_port))
    except OSError:
        sock.close()
        raise
    return sock


def read_until_close(sock):
    reply = b""
    while True:
        data = sock.recv(4096)
        if not data:
            return reply
        reply += data


def exchange(unit, request, source=None):
    with connect(unit, source) as sock:
        sock.sendall(request)
        return read_until_close(sock)


def get(unit, path):
    return exchange(unit, get_request(path))


def body(reply):
    return reply.split(b"\r\n\r\n", 1)[1]


def ok_reply(content_type, content):
    return b"HTTP/1.1 200 OK\r\nContent-Type: %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s" % (
        content_type, len(content), content)


def value_text(groups=None, meter=99):
    groups = groups or {}
    rows = []
    for g in range(14):
        default = [0, 1, 0, 0, 0] if g in (0, 10, 11, 12) else [7, 14, 0, 0, 0] if g == 13 else [50, 100, 0, 0, 0]
        rows.append(", ".join(str(n) for n in groups.get(g, default)))
    return b'{"%s":[[%s]],"meter": %d}' % (NAME.encode(), "],[".join(rows).encode(), meter)


def image(length_field, image_type, payload_length):
    return struct.pack("<II", length_field, image_type) + bytes(random.Random(7).randrange(256)
                                                                for _ in range(payload_length))


def upload(unit, name, data, order=lambda chunks: chunks):
    starts = list(range(0, len(data), 255))
    for start in order(starts):
        with connect(unit) as sock:
            # The plug-in closes at once without reading anything.
            sock.sendall(chunk_request(name, data[start:start + 255], start, len(data)))


class HttpEndpoints(unittest.TestCase):
    def setUp(self):
        self.unit = start_unit()

    def tearDown(self):
        self.unit.stop()

    def test_exact_replies(self):
        dinfo = (b'{SNR: "VT00000042", dname: "Vellacor Test", mac: "02:56:4c:00:00:42", FWVer: "1.4.017", '
                 b'type: "VELLACOR", model: "VELLACOR studio compressor and equaliser", hw: "rev C", '
                 b'ip: "%s"}' % UNIT_ADDRESS.encode())
        cases = [
            ("/info", ok_reply(b"application/json",
                               value_text()[:-1] + b',"port": 49152,"fileBsy":0,"dstate": 255}')),
            ("/dinfo", ok_reply(b"application/json", dinfo)),
            ("/", ok_reply(b"text/html", b"<html><head><title>Vellacor Test</title></head><body>"
                                         b"<h1>Vellacor Test</h1><p>VT00000042</p></body></html>")),
            ("/missing", b"HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 46\r\n"
                         b"Connection: close\r\n\r\n<html><body>Error 404: Not Found</body></html>"),
        ]
        for path, expected in cases:
            with self.subTest(path=path):
                self.assertEqual(get(self.unit, path), expected)

    def test_fields_sit_where_the_plugin_reads_them(self):
        info, dinfo = get(self.unit, "/info"), get(self.unit, "/dinfo")
        self.assertGreaterEqual(len(dinfo), 200)
        self.assertIn(b"VELLACOR", dinfo)
        cases = [  # reply, key, offset from the key's start, width, expected
            (info, b"port", 7, 5, b"49152"),
            (info, b"fileBsy", 9, 2, b"0,"),
            (info, b"dstate", 9, 3, b"255"),
            (dinfo, b"{SNR: ", 7, 10, SERIAL.encode()),
            (dinfo, b"dname:", 8, len(NAME) + 1, NAME.encode() + b'"'),
            (dinfo, b"mac:", 6, 17, MAC.encode()),
            (dinfo, b"FWVer: ", 8, 7, b"1.4.017"),
        ]
        for reply, key, offset, width, expected in cases:
            with self.subTest(key=key):
                start = reply.find(key)
                self.assertGreater(start, 0)
                self.assertEqual(reply[start + offset:start + offset + width], expected)

    def test_one_read_gets_the_whole_reply(self):
        for path in ("/info", "/dinfo"):
            with self.subTest(path=path), connect(self.unit) as sock:
                sock.sendall(get_request(path))
                time.sleep(0.2)
                first = sock.recv(524287)
                self.assertEqual(first, get(self.unit, path))

    def test_request_in_pieces_is_answered_without_waiting_for_close(self):
        request = get_request("/info")
        with connect(self.unit) as sock:
            for piece in (request[:7], request[7:30], request[30:]):
                sock.sendall(piece)
                time.sleep(0.05)
            self.assertEqual(read_until_close(sock), get(self.unit, "/info"))

    def test_set_requests_change_the_reported_values(self):
        cases = [  # path, groups it changes (applied one after the other)
            ("/knob?3/5.5/5/7", {3: [5, 100, 0, 0, 0], 5: [7, 100, 0, 0, 0]}),
            ("/knob?1/127.5/3/127.5/5/127.5/7/127.5/9/127.5/2/127.5/",
             {g: [100, 100, 0, 0, 0] for g in (1, 3, 5, 7, 9, 2)}),
            ("/knob?0/1/10/1/11/0/12/1", {0: [1, 1, 0, 0, 0], 10: [1, 1, 0, 0, 0], 12: [1, 1, 0, 0, 0]}),
            ("/knob?13/8", {13: [8, 14, 0, 0, 0]}),
            ("/knob?4/x/6/-20/99/5", {6: [0, 100, 0, 0, 0]}),
        ]
        groups = {}
        for path, changed in cases:
            with self.subTest(path=path):
                groups.update(changed)
                self.assertEqual(body(get(self.unit, path)), b"OK")
                self.assertEqual(body(get(self.unit, "/info")).split(b',"port"')[0], value_text(groups)[:-1])

    def test_balance_is_stored(self):
        for text, value in (("1.5", 1.5), ("-3", -3.0)):
            with self.subTest(text=text):
                self.assertEqual(body(get(self.unit, "/balance?" + text)), b"OK")
                self.assertEqual(self.unit.command("get")["balance"], value)

    def test_control_changes_what_the_unit_reports(self):
        cases = [  # command, fields, path, expected piece of the reply
            ("set", {"serial": "AB12345678"}, "/dinfo", b'{SNR: "AB12345678"'),
            ("set", {"name": "Rack 7"}, "/dinfo", b'dname: "Rack 7"'),
            ("set", {"name": "Rack 7"}, "/info", b'{"Rack 7":[['),
            ("set", {"mac": "02:00:00:00:00:07"}, "/dinfo", b'mac: "02:00:00:00:00:07"'),
            ("set", {"firmware": "1.3.999"}, "/dinfo", b'FWVer: "1.3.999"'),
            ("set", {"meter": 0}, "/info", b'"meter": 0,'),
            ("set", {"port": 50000}, "/info", b'"port": 50000,'),
            ("group", {"index": 3, "value": 9, "max": 20, "min": 1, "fourth": 4, "changed": 1}, "/info",
             b"],[9, 20, 1, 4, 1],["),
        ]
        for command, fields, path, expected in cases:
            with self.subTest(command=command, fields=fields, path=path):
                self.unit.command(command, **fields)
                self.assertIn(expected, get(self.unit, path))

    def test_a_knob_request_clears_the_changed_flag(self):
        self.unit.command("group", index=4, value=30, changed=1)
        get(self.unit, "/knob?4/60")
        self.assertEqual(self.unit.command("get")["groups"][4], [60, 100, 0, 0, 0])


class Faults(unittest.TestCase):
    def setUp(self):
        self.unit = start_unit()
        self.normal = get(self.unit, "/dinfo")

    def tearDown(self):
        self.unit.stop()

    def test_reply_faults(self):
        cases = [  # fault fields, expected reply to /dinfo
            ({"mode": "short", "bytes": 3}, b"HTT"),
            ({"mode": "short", "bytes": 0}, b""),
            ({"mode": "error404"}, get(self.unit, "/missing")),
            ({"mode": "split", "delay": 0.2}, self.normal),
        ]
        for fields, expected in cases:
            with self.subTest(**fields):
                self.unit.command("fault", path="/dinfo", count=1, **fields)
                self.assertEqual(get(self.unit, "/dinfo"), expected)
                self.assertEqual(get(self.unit, "/dinfo"), self.normal, "the fault outlived its count")

    def test_split_reply_arrives_in_two_reads(self):
        self.unit.command("fault", mode="split", at=20, delay=0.3)
        with connect(self.unit) as sock:
            sock.sendall(get_request("/dinfo"))
            time.sleep(0.1)
            self.assertEqual(sock.recv(65536), self.normal[:20])
            self.assertEqual(read_until_close(sock), self.normal[20:])

    def test_path_filter_leaves_other_paths_alone(self):
        self.unit.command("fault", mode="short", bytes=0, path="/dinfo")
        self.assertEqual(get(self.unit, "/dinfo"), b"")
        self.assertEqual(get(self.unit, "/dinfo"), b"")
        self.assertTrue(get(self.unit, "/info").startswith(b"HTTP/1.1 200 OK"))

    def test_stall_accepts_and_never_answers(self):
        self.unit.command("fault", mode="stall", seconds=0.6)
        with connect(self.unit) as sock:
            sock.sendall(get_request("/info"))
            sock.settimeout(0.3)
            self.assertRaises(socket.timeout, sock.recv, 1)
            sock.settimeout(2.0)
            self.assertEqual(read_until_close(sock), b"")

    def test_refuse_until_cleared_or_expired(self):
        self.unit.command("fault", mode="refuse")
        self.assertRaises(ConnectionRefusedError, connect, self.unit)
        self.unit.command("fault", mode="none")
        self.assertEqual(get(self.unit, "/dinfo"), self.normal)
        self.unit.command("fault", mode="refuse", seconds=0.3)
        self.assertRaises(ConnectionRefusedError, connect, self.unit)
        time.sleep(0.5)
        self.assertEqual(get(self.unit, "/dinfo"), self.normal)

    def test_reboot_is_gone_for_its_time(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as listener:
            listener.bind((CLIENT_ADDRESS, 0))
            self.unit.command("set", port=listener.getsockname()[1])
            self.unit.command("reboot", seconds=0.8)
            self.assertRaises(ConnectionRefusedError, connect, self.unit)
            self.assertIsNone(discover(self.unit.address, timeout=0.2))
            time.sleep(0.1)
            drain(listener)
            self.assertEqual(receive_datagrams(listener, 0.2), [])
            time.sleep(0.7)
            self.assertEqual(get(self.unit, "/dinfo"), self.normal)
            self.assertIsNotNone(discover(self.unit.address, timeout=1.0))


def drain(sock):
    sock.setblocking(False)
    try:
        while True:
            sock.recvfrom(65536)
    except BlockingIOError:
        pass


def receive_datagrams(sock, seconds):
    """Every datagram that arrives within the given time, as (payload, sender address)."""
    received = []
    deadline = time.monotonic() + seconds
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return received
        sock.settimeout(left)
        try:
            data, peer = sock.recvfrom(65536)
        except socket.timeout:
            return received
        received.append((data, peer[0]))


def discover(destination, timeout=1.0, source_port=DISCOVERY_SOURCE_PORT):
    """Sends the discovery request like the plug-in; returns the first (reply, sender) or None."""
    replies = discover_all(destination, timeout, source_port, first_only=True)
    return replies[0] if replies else None


def discover_all(destination, timeout=1.0, source_port=DISCOVERY_SOURCE_PORT, payload=b"Ciao Mac ist hier", first_only=False):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        sock.bind((CLIENT_ADDRESS if TOPOLOGY == "loopback" else "0.0.0.0", source_port))
        sock.sendto(payload, (destination, 4029))
        replies = []
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and not (first_only and replies):
            sock.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                data, peer = sock.recvfrom(4096)
            except socket.timeout:
                break
            replies.append((data, peer[0]))
        return replies


def discovery_reply(name, serial):
    return b'{"name": "%s", "type": "VELLACOR", "serial": "%s"}' % (name.encode(), serial.encode())


class Discovery(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.unit = start_unit()

    @classmethod
    def tearDownClass(cls):
        cls.unit.stop()

    def test_exact_request_gets_the_named_reply(self):
        self.assertEqual(discover(UNIT_ADDRESS), (discovery_reply(NAME, SERIAL), UNIT_ADDRESS))

    def test_reply_goes_to_the_senders_port(self):
        self.assertEqual(discover(UNIT_ADDRESS, source_port=45123), (discovery_reply(NAME, SERIAL), UNIT_ADDRESS))

    def test_other_payloads_are_ignored(self):
        for payload in (b"Ciao Mac ist hier\x00", b"ciao mac ist hier", b"Ciao Mac ist hie", b""):
            with self.subTest(payload=payload):
                self.assertEqual(discover_all(UNIT_ADDRESS, timeout=0.3, payload=payload), [])

    def test_a_given_reply_replaces_the_units_own_until_cleared(self):
        given = b'{"name":"A\xc0\x80' + b"A" * 400 + b' VELLACOR"}'
        self.unit.command("discovery", reply=given.decode("latin-1"))
        try:
            self.assertEqual(discover(UNIT_ADDRESS), (given, UNIT_ADDRESS))
        finally:
            self.unit.command("discovery", reply=None)
        self.assertEqual(discover(UNIT_ADDRESS), (discovery_reply(NAME, SERIAL), UNIT_ADDRESS))

    @unittest.skipUnless(TOPOLOGY == "netns", "broadcast only inside the bench")
    def test_broadcast_reaches_every_unit(self):
        second = start_unit(["--name", "Vellacor Two", "--serial", "VT00000043"],
                            address=BENCH["UNIT2_ADDRESS"], netns=BENCH["UNIT2_NS"])
        try:
            replies = sorted(discover_all(BENCH["BROADCAST"], timeout=0.5))
            self.assertEqual(replies, sorted([(discovery_reply(NAME, SERIAL), UNIT_ADDRESS),
                                              (discovery_reply("Vellacor Two", "VT00000043"),
                                               BENCH["UNIT2_ADDRESS"])]))
        finally:
            second.stop()

    @unittest.skipUnless("BROADCAST_B" in BENCH, "needs netbench --second-subnet")
    def test_broadcast_on_the_second_subnet_is_answered_from_there(self):
        self.assertEqual(discover_all(BENCH["BROADCAST_B"], timeout=0.5),
                         [(discovery_reply(NAME, SERIAL), BENCH["UNIT1_ADDRESS_B"])])


class ValueDatagrams(unittest.TestCase):
    def setUp(self):
        self.unit = start_unit()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.listener.bind((CLIENT_ADDRESS, 0))
        self.unit.command("set", port=self.listener.getsockname()[1])

    def tearDown(self):
        self.listener.close()
        self.unit.stop()

    def test_nothing_before_the_first_request(self):
        self.assertEqual(receive_datagrams(self.listener, 0.2), [])

    def test_value_text_every_20_ms_from_the_unit(self):
        get(self.unit, "/info")
        datagrams = receive_datagrams(self.listener, 1.0)
        self.assertTrue(25 <= len(datagrams) <= 60, len(datagrams))  # 50 expected; slack for a loaded machine
        self.assertEqual(set(datagrams), {(value_text(), UNIT_ADDRESS)})

    def test_modes(self):
        get(self.unit, "/info")
        cases = [  # mode, check of what arrives in 0.2 s
            ("oversize", lambda d: {len(p) for p, _ in d} == {2100} and d[0][0].startswith(value_text())),
            ("garbage", lambda d: {p for p, _ in d} == {b'\xff\x00garbage{"x"[[1, 2]]\x7f'}),
            ("stop", lambda d: d == []),
            ("normal", lambda d: d and {p for p, _ in d} == {value_text()}),
        ]
        for mode, check in cases:
            with self.subTest(mode=mode):
                self.unit.command("datagrams", mode=mode)
                time.sleep(0.05)
                drain(self.listener)
                self.assertTrue(check(receive_datagrams(self.listener, 0.2)))

    @unittest.skipUnless(OTHER_CLIENT_ADDRESS, "needs a second client address")
    def test_datagrams_follow_the_latest_requester(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as other:
            other.bind((OTHER_CLIENT_ADDRESS, self.listener.getsockname()[1]))
            get(self.unit, "/info")
            exchange(self.unit, get_request("/info"), source=OTHER_CLIENT_ADDRESS)
            time.sleep(0.05)
            drain(self.listener)
            self.assertTrue(receive_datagrams(other, 0.2))
            self.assertEqual(receive_datagrams(self.listener, 0.2), [])


class FirmwareUpload(unittest.TestCase):
    def setUp(self):
        self.unit = start_unit(FAST_UPDATE + ["--firmware", "1.3.999", "--new-firmware", "1.4.017"])

    def tearDown(self):
        self.unit.stop()

    def unit_event(self, what, timeout=3.0):
        return self.unit.wait_for(lambda e: e["event"] == "unit" and e["what"] == what, timeout)

    def test_display_image_in_any_chunk_order(self):
        data = image(1000 - 8, 240, 1000 - 8)
        for order_name, order in (("forward", lambda s: s), ("reverse", lambda s: s[::-1])):
            with self.subTest(order=order_name):
                since = self.unit.mark()
                with connect(self.unit) as sock:  # a first chunk makes the unit busy
                    sock.sendall(chunk_request("dware", data[:255], 0, len(data)))
                self.unit.wait_for(lambda e: e["event"] == "close" and e["received"] > 255, since=since)
                self.assertIn(b'"fileBsy":1,', get(self.unit, "/info"))
                upload(self.unit, "dware", data, order)
                accepted = self.unit.wait_for(
                    lambda e: e.get("what") in ("image_accepted", "image_rejected"), since=since)
                self.assertEqual(accepted, dict(accepted, what="image_accepted", name="dware", length=1000))
                self.unit.wait_for(lambda e: e.get("what") == "installed", timeout=2.0, since=since)
                self.assertIn(b'"fileBsy":0,', get(self.unit, "/info"))

    def test_bad_images_are_rejected(self):
        cases = [  # upload name, image, reason
            ("dware", image(100, 240, 92), "length field does not match"),
            ("dware", image(92, 224, 92), "wrong image type"),
            ("fware", image(92, 240, 92), "wrong image type"),
            ("xware", image(92, 240, 92), "unknown file name"),
            ("fware", b"\x00\x00\x00", "shorter than its header"),
        ]
        for name, data, reason in cases:
            with self.subTest(name=name, reason=reason):
                since = self.unit.mark()
                upload(self.unit, name, data)
                verdict = self.unit.wait_for(
                    lambda e: e.get("what") in ("image_accepted", "image_rejected"), since=since)
                self.assertEqual((verdict["what"], verdict["name"], verdict["reason"]), ("image_rejected", name, reason))
                self.assertIn(b'"fileBsy":0,', get(self.unit, "/info"))

    def test_chunk_with_a_wrong_range_is_refused(self):
        reply = exchange(self.unit, chunk_request("dware", b"x" * 10, 0, 5))
        self.assertTrue(reply.startswith(b"HTTP/1.1 400 "), reply)

    def test_mainboard_image_restarts_and_updates_the_pots(self):
        upload(self.unit, "fware", image(600 - 8, 224, 600 - 8))
        self.unit_event("image_accepted")
        self.unit_event("reboot")
        self.assertRaises(ConnectionRefusedError, connect, self.unit)
        self.unit_event("back")
        self.assertIn(b'FWVer: "1.4.017"', get(self.unit, "/dinfo"))
        self.unit.wait_for(lambda e: e.get("dstate") == 255)
        pots = [e["dstate"] for e in self.unit.events("unit") if e["what"] == "pot_updated"]
        self.assertEqual(pots, [1, 3, 7, 15, 31, 63, 127, 255])
        info = get(self.unit, "/info")
        start = info.find(b"dstate")
        self.assertEqual(info[start + 9:start + 12], b"255")


class Capture(unittest.TestCase):
    def setUp(self):
        self.unit = start_unit()

    def tearDown(self):
        self.unit.stop()

    def test_probe_request_reply_and_datagrams_are_recorded(self):
        with connect(self.unit):
            pass
        self.unit.wait_for(lambda e: e["event"] == "close")
        request = get_request("/dinfo")
        reply = get(self.unit, "/dinfo")
        discover(UNIT_ADDRESS)
        self.unit.wait_for(lambda e: e["event"] == "udp_out" and e["kind"] == "discovery")
        self.unit.wait_for(lambda e: e["event"] == "close" and e["conn"] == 2)
        records = [e for e in self.unit.events() if e["event"] != "control"]
        kinds = [(e["event"], e.get("conn")) for e in records if "conn" in e or e["event"] == "start"]
        self.assertEqual(kinds[:7], [("start", None), ("connect", 1), ("close", 1), ("connect", 2),
                                     ("request", 2), ("reply", 2), ("close", 2)])
        probe_close, http_request, http_reply = records[2], records[4], records[5]
        self.assertEqual((probe_close["reason"], probe_close["received"]), ("peer closed before a request", 0))
        self.assertEqual(http_request["bytes"].encode("latin-1"), request)
        self.assertEqual((http_reply["bytes"].encode("latin-1"), http_reply["fault"]), (reply, "none"))
        udp = [e for e in records if e["event"] in ("udp_in", "udp_out")][:2]
        self.assertEqual([(e["event"], e["bytes"].encode("latin-1")) for e in udp],
                         [("udp_in", b"Ciao Mac ist hier"), ("udp_out", discovery_reply(NAME, SERIAL))])
        times = [e["t"] for e in records]
        self.assertEqual(times, sorted(times))

    def test_value_datagrams_are_recorded(self):
        get(self.unit, "/info")
        out = self.unit.wait_for(lambda e: e["event"] == "udp_out" and e["kind"] == "normal")
        self.assertEqual((out["peer"], out["bytes"].encode("latin-1")), ("%s:49152" % CLIENT_ADDRESS, value_text()))


@unittest.skipUnless(TOPOLOGY == "netns", "the silent-drop address exists only inside the bench")
class Bench(unittest.TestCase):
    def test_silent_drop_address_times_out_instead_of_refusing(self):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as sock:
            sock.settimeout(0.5)
            self.assertRaises(socket.timeout, sock.connect, (BENCH["SILENT_DROP_ADDRESS"], 80))


class TimeLimit(unittest.TestCase):
    def test_simulator_ends_by_itself(self):
        unit = SimulatedUnit(UNIT_ADDRESS, netns=UNIT_NS, http_port=HTTP_PORT, time_limit=0.5, extra_args=UNIT_ARGS)
        try:
            self.assertEqual(unit.process.wait(timeout=3), 0)
            self.assertEqual([e["event"] for e in unit.events()][-2:], ["time_limit", "stop"])
        finally:
            unit.stop()


if __name__ == "__main__":
    unittest.main()
