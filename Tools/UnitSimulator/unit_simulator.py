#!/usr/bin/env python3
"""A simulated Vellacor unit: HTTP on port 80, UDP discovery on port 4029, value datagrams and
firmware upload, with fault modes set at run time over a Unix control socket.

Everything runs in one single-threaded event loop that ends at the hard time limit, so a test
that forgets the simulator cannot leave it running. Standard library only.
"""

import argparse
import heapq
import ipaddress
import json
import os
import selectors
import socket
import sys
import time

KEY_WORD = "VELLACOR"
DISCOVERY_REQUEST = b"Ciao Mac ist hier"
DISCOVERY_PORT = 4029
GROUP_COUNT = 14
SWITCH_GROUPS = (0, 10, 11, 12)
BRIGHTNESS_GROUP = 13
IMAGE_TYPES = {"dware": 240, "fware": 224}
ALL_POTS = 255
OVERSIZE_DATAGRAM_BYTES = 2100  # above the 2047 bytes the plug-in's receive accepts
GARBAGE_DATAGRAM = b'\xff\x00garbage{"x"[[1, 2]]\x7f'
HTTP_FAULTS = ("none", "refuse", "stall", "split", "short", "error404")
DATAGRAM_MODES = ("normal", "stop", "oversize", "garbage")
RECEIVE_LIMIT = 1 << 20  # a request larger than this is dropped


def http_reply(status, body, content_type="text/html"):
    head = "HTTP/1.1 %s\r\nContent-Type: %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % (
        status, content_type, len(body))
    return head.encode("latin-1") + body


def not_found():
    return http_reply("404 Not Found", b"<html><body>Error 404: Not Found</body></html>")


def default_groups():
    groups = [[50, 100, 0, 0, 0] for _ in range(GROUP_COUNT)]
    for g in SWITCH_GROUPS:
        groups[g] = [0, 1, 0, 0, 0]
    groups[BRIGHTNESS_GROUP] = [7, 14, 0, 0, 0]
    return groups


class Capture:
    """Timestamped JSON lines; raw bytes are stored as latin-1 text so they map back 1:1."""

    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8") if path else None

    def write(self, event, **fields):
        if not self.file:
            return
        record = {"t": round(time.time(), 6), "event": event}
        for key, value in fields.items():
            record[key] = value.decode("latin-1") if isinstance(value, (bytes, bytearray)) else value
        self.file.write(json.dumps(record) + "\n")
        self.file.flush()

    def close(self):
        if self.file:
            self.file.close()


class Upload:
    """One file arriving in chunks; complete once every byte of its range was received."""

    def __init__(self, total):
        self.total = total
        self.data = bytearray(total)
        self.have = bytearray(total)

    def add(self, start, chunk):
        self.data[start:start + len(chunk)] = chunk
        self.have[start:start + len(chunk)] = b"\x01" * len(chunk)

    def received(self):
        return self.total - self.have.count(0)


class HttpConnection:
    def __init__(self, unit, sock, peer, number):
        self.unit = unit
        self.sock = sock
        self.peer = peer
        self.number = number
        self.buffer = bytearray()
        self.answered = False  # a complete request was taken; later input is ignored
        self.closed = False
        self.idle_deadline = unit.schedule(unit.args.idle_seconds, self.idle_timeout)

    def on_readable(self):
        try:
            data = self.sock.recv(65536)
        except OSError:
            data = b""
        if not data:
            self.close("peer closed" if self.buffer or self.answered else "peer closed before a request")
            return
        if self.answered:
            return
        self.buffer += data
        if len(self.buffer) > RECEIVE_LIMIT:
            self.close("request too large")
            return
        request = self.complete_request()
        if request is not None:
            self.answered = True
            self.unit.cancel(self.idle_deadline)
            self.unit.handle_request(self, *request)

    def complete_request(self):
        """(method, path, headers, body) once the head and its Content-Length body are in."""
        end = self.buffer.find(b"\r\n\r\n")
        if end < 0:
            return None
        lines = bytes(self.buffer[:end]).decode("latin-1").split("\r\n")
        parts = lines[0].split(" ")
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        try:
            length = max(0, int(headers.get("content-length", "0") or "0"))
        except ValueError:
            length = 0
        body_start = end + 4
        if len(self.buffer) < body_start + length:
            return None
        method = parts[0] if parts else ""
        path = parts[1] if len(parts) > 1 else ""
        return method, path, headers, bytes(self.buffer[body_start:body_start + length])

    def send(self, data):
        """One write of the whole reply; the socket is blocking with a bound for this."""
        try:
            self.sock.setblocking(True)
            self.sock.settimeout(2.0)
            self.sock.sendall(data)
            self.sock.setblocking(False)
        except OSError:
            pass

    def idle_timeout(self):
        self.close("idle time-out")

    def close(self, reason):
        if self.closed:
            return
        self.closed = True
        self.unit.cancel(self.idle_deadline)
        self.unit.capture.write("close", conn=self.number, peer=self.peer, received=len(self.buffer),
                                reason=reason)
        self.unit.forget_connection(self)
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


class UnitSimulator:
    def __init__(self, args):
        self.args = args
        self.capture = Capture(args.capture)
        self.selector = selectors.DefaultSelector()
        self.timers = []
        self.timer_sequence = 0
        self.cancelled = set()
        self.running = True
        self.deadline = time.monotonic() + args.time_limit

        address_number = int(ipaddress.IPv4Address(args.address))
        self.serial = args.serial or "VC%08d" % (address_number % 100000000)
        self.name = args.name or "Vellacor %d" % (address_number & 0xFF)
        self.mac = args.mac or "02:56:4c:%02x:%02x:%02x" % tuple(address_number.to_bytes(4, "big")[1:])
        self.firmware = args.firmware
        self.device_port = args.device_port
        self.groups = default_groups()
        self.meter = 99
        self.balance = 0.0
        self.client = None  # where value datagrams go: the source of the latest HTTP request

        self.http_fault = {"mode": "none"}
        self.datagram_mode = "normal"
        self.datagram_interval = args.datagram_interval
        self.discovery_reply = None  # bytes sent instead of the unit's own discovery reply
        self.file_busy = 0
        self.dstate = ALL_POTS
        self.uploads = {}
        self.rebooting = False

        self.http_port = args.http_port
        self.listener = None
        self.discovery = None
        self.connections = {}
        self.connection_count = 0
        self.sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sender.bind((args.address, 0))
        self.control = self.open_control(args.control)
        self.open_network()
        self.schedule(self.datagram_interval, self.send_values)

    # --- timers -------------------------------------------------------------------------------

    def schedule(self, delay, action):
        self.timer_sequence += 1
        heapq.heappush(self.timers, (time.monotonic() + delay, self.timer_sequence, action))
        return self.timer_sequence

    def cancel(self, timer_id):
        self.cancelled.add(timer_id)

    def run_due_timers(self):
        now = time.monotonic()
        while self.timers and self.timers[0][0] <= now:
            _, number, action = heapq.heappop(self.timers)
            if number in self.cancelled:
                self.cancelled.discard(number)
                continue
            action()

    # --- sockets ------------------------------------------------------------------------------

    def open_control(self, path):
        if os.path.exists(path):
            os.unlink(path)
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.bind(path)
        sock.listen(8)
        sock.setblocking(False)
        self.selector.register(sock, selectors.EVENT_READ, self.accept_control)
        return sock

    def open_network(self):
        self.update_listener()
        self.discovery = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.discovery.bind((self.args.discovery_bind or self.args.address, DISCOVERY_PORT))
        self.discovery.setblocking(False)
        self.selector.register(self.discovery, selectors.EVENT_READ, self.on_discovery)

    def update_listener(self):
        """Listen unless the unit is away or refuses connections (the kernel then answers RST)."""
        wanted = not self.rebooting and self.http_fault["mode"] != "refuse"
        if wanted and not self.listener:
            self.open_listener()
        elif not wanted and self.listener:
            self.close_listener()

    def open_listener(self):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind((self.args.address, self.http_port))
        self.http_port = sock.getsockname()[1]
        sock.listen(64)
        sock.setblocking(False)
        self.selector.register(sock, selectors.EVENT_READ, self.accept_http)
        self.listener = sock

    def close_listener(self):
        if self.listener:
            self.selector.unregister(self.listener)
            self.listener.close()
            self.listener = None

    def close_network(self):
        self.close_listener()
        for connection in list(self.connections.values()):
            connection.close("unit went away")
        if self.discovery:
            self.selector.unregister(self.discovery)
            self.discovery.close()
            self.discovery = None

    def forget_connection(self, connection):
        self.connections.pop(connection.number, None)
        try:
            self.selector.unregister(connection.sock)
        except (KeyError, ValueError):
            pass

    # --- HTTP ---------------------------------------------------------------------------------

    def accept_http(self, sock):
        try:
            client, peer = sock.accept()
        except OSError:
            return
        client.setblocking(False)
        self.connection_count += 1
        connection = HttpConnection(self, client, "%s:%d" % peer, self.connection_count)
        self.connections[connection.number] = connection
        self.capture.write("connect", conn=connection.number, peer=connection.peer)
        self.selector.register(client, selectors.EVENT_READ, lambda _: connection.on_readable())

    def handle_request(self, connection, method, path, headers, body):
        self.client = connection.peer.rsplit(":", 1)[0]
        self.capture.write("request", conn=connection.number, peer=connection.peer, method=method,
                           path=path, bytes=connection.buffer)
        reply = self.route(method, path, headers, body)
        fault = self.take_http_fault(path)
        mode = fault["mode"] if fault else "none"
        if mode == "stall":
            self.capture.write("stall", conn=connection.number)
            self.schedule(fault.get("seconds", 30), lambda: connection.close("stall ended"))
            return
        if mode == "error404":
            reply = not_found()
        if mode == "short":
            reply = reply[:fault.get("bytes", 3)]
        if mode == "split":
            cut = fault.get("at", len(reply) // 2)
            self.write_reply(connection, reply[:cut], mode)
            self.schedule(fault.get("delay", 0.2), lambda: self.finish_reply(connection, reply[cut:], mode))
            return
        self.finish_reply(connection, reply, mode)

    def write_reply(self, connection, data, mode):
        if connection.closed:
            return
        self.capture.write("reply", conn=connection.number, fault=mode, bytes=data)
        if data:
            connection.send(data)

    def finish_reply(self, connection, data, mode):
        self.write_reply(connection, data, mode)
        connection.close("replied")

    def take_http_fault(self, path):
        fault = self.http_fault
        if fault["mode"] in ("none", "refuse") or not path.startswith(fault.get("path", "")):
            return None
        if "count" in fault:
            fault["count"] -= 1
            if fault["count"] <= 0:
                self.http_fault = {"mode": "none"}
        return fault

    def route(self, method, path, headers, body):
        if method == "POST" and path == "/up":
            return self.receive_chunk(headers, body)
        if method != "GET":
            return not_found()
        if path == "/info":
            return http_reply("200 OK", self.info_text().encode("latin-1"), "application/json")
        if path == "/dinfo":
            return http_reply("200 OK", self.dinfo_text().encode("latin-1"), "application/json")
        if path.startswith("/knob?"):
            self.apply_knobs(path)
            return http_reply("200 OK", b"OK", "text/plain")
        if path.startswith("/balance?"):
            self.apply_balance(path)
            return http_reply("200 OK", b"OK", "text/plain")
        if path in ("/", "/index.html"):
            return http_reply("200 OK", self.web_page().encode("latin-1"))
        return not_found()

    def value_text(self):
        groups = "],[".join(", ".join(str(int(n)) for n in group) for group in self.groups)
        return '{"%s":[[%s]],"meter": %d}' % (self.name, groups, self.meter)

    def info_text(self):
        # "fileBsy" needs its value right after the colon and a comma behind it; "dstate" and
        # "port" carry a blank after the colon.
        return self.value_text()[:-1] + ',"port": %d,"fileBsy":%d,"dstate": %d}' % (
            self.device_port, self.file_busy, self.dstate)

    def dinfo_text(self):
        return ('{SNR: "%s", dname: "%s", mac: "%s", FWVer: "%s", type: "%s", '
                'model: "%s studio compressor and equaliser", hw: "rev C", ip: "%s"}' % (
                    self.serial, self.name, self.mac, self.firmware, KEY_WORD, KEY_WORD, self.args.address))

    def web_page(self):
        return "<html><head><title>%s</title></head><body><h1>%s</h1><p>%s</p></body></html>" % (
            self.name, self.name, self.serial)

    def apply_knobs(self, path):
        tokens = [t for t in path[len("/knob?"):].split("/") if t]
        applied = []
        for control_text, value_text in zip(tokens[0::2], tokens[1::2]):
            try:
                control, value = int(control_text), float(value_text)
            except ValueError:
                continue
            if not 0 <= control < GROUP_COUNT:
                continue
            group = self.groups[control]
            group[0] = min(max(value, group[2]), group[1])
            group[4] = 0
            applied.append([control, group[0]])
        self.capture.write("unit", what="knobs", path=path, applied=applied)

    def apply_balance(self, path):
        try:
            self.balance = float(path[len("/balance?"):])
        except ValueError:
            return
        self.capture.write("unit", what="balance", value=self.balance)

    # --- firmware upload ----------------------------------------------------------------------

    def receive_chunk(self, headers, body):
        name = headers.get("content-name", "")
        try:
            span, _, total_text = headers["content-range"].partition("/")
            start_text, _, end_text = span.partition("-")
            start, end, total = int(start_text), int(end_text), int(total_text)
        except (KeyError, ValueError):
            return self.chunk_error(name, "no usable Content-Range")
        if not (0 <= start < end <= total and end - start == len(body)):
            return self.chunk_error(name, "Content-Range does not match the data")
        upload = self.uploads.get(name)
        if upload is None or upload.total != total:
            upload = self.uploads[name] = Upload(total)
        self.file_busy = 1
        upload.add(start, body)
        if upload.received() == total:
            del self.uploads[name]
            self.install(name, bytes(upload.data))
        return http_reply("200 OK", b"OK", "text/plain")

    def chunk_error(self, name, reason):
        self.capture.write("unit", what="chunk_rejected", name=name, reason=reason)
        return http_reply("400 Bad Request", b"Error 400", "text/plain")

    def install(self, name, image):
        problem = self.image_problem(name, image)
        if problem:
            self.file_busy = 0
            self.capture.write("unit", what="image_rejected", name=name, reason=problem)
            return
        self.capture.write("unit", what="image_accepted", name=name, length=len(image))
        if name == "dware":
            self.schedule(self.args.install_seconds, self.display_installed)
        else:
            self.schedule(self.args.install_seconds, self.restart_with_new_firmware)

    @staticmethod
    def image_problem(name, image):
        if name not in IMAGE_TYPES:
            return "unknown file name"
        if len(image) < 8:
            return "shorter than its header"
        if int.from_bytes(image[0:4], "little") != len(image) - 8:
            return "length field does not match"
        if int.from_bytes(image[4:8], "little") != IMAGE_TYPES[name]:
            return "wrong image type"
        return None

    def display_installed(self):
        self.file_busy = 0
        self.capture.write("unit", what="installed", name="dware")

    def restart_with_new_firmware(self):
        self.file_busy = 0
        self.firmware = self.args.new_firmware
        self.dstate = 0
        self.reboot(self.args.restart_seconds, self.next_pot)

    def next_pot(self):
        self.dstate = (self.dstate << 1) | 1
        self.capture.write("unit", what="pot_updated", dstate=self.dstate)
        if self.dstate != ALL_POTS:
            self.schedule(self.args.pot_seconds, self.next_pot)

    # --- reboot -------------------------------------------------------------------------------

    def reboot(self, seconds, after=None):
        if self.rebooting:
            return
        self.rebooting = True
        self.capture.write("unit", what="reboot", seconds=seconds)
        self.close_network()

        def back():
            self.rebooting = False
            self.open_network()
            self.capture.write("unit", what="back")
            if after:
                self.schedule(self.args.pot_seconds, after)

        self.schedule(seconds, back)

    # --- UDP ----------------------------------------------------------------------------------

    def on_discovery(self, sock):
        try:
            data, peer = sock.recvfrom(4096)
        except OSError:
            return
        self.capture.write("udp_in", peer="%s:%d" % peer, port=DISCOVERY_PORT, bytes=data)
        if data != DISCOVERY_REQUEST:
            return
        reply = self.discovery_reply
        if reply is None:
            reply = ('{"name": "%s", "type": "%s", "serial": "%s"}' % (self.name, KEY_WORD, self.serial)).encode(
                "latin-1")
        self.send_datagram(sock, reply, peer, "discovery")

    def send_datagram(self, sock, data, peer, kind):
        try:
            sock.sendto(data, peer)
        except OSError as error:
            self.capture.write("udp_error", peer="%s:%d" % peer, kind=kind, error=str(error))
            return
        self.capture.write("udp_out", peer="%s:%d" % peer, kind=kind, bytes=data)

    def send_values(self):
        self.schedule(self.datagram_interval, self.send_values)
        if self.rebooting or self.client is None or self.datagram_mode == "stop":
            return
        if self.datagram_mode == "oversize":
            data = self.value_text().encode("latin-1").ljust(OVERSIZE_DATAGRAM_BYTES, b" ")
        elif self.datagram_mode == "garbage":
            data = GARBAGE_DATAGRAM
        else:
            data = self.value_text().encode("latin-1")
        self.send_datagram(self.sender, data, (self.client, self.device_port), self.datagram_mode)

    # --- control ------------------------------------------------------------------------------

    def accept_control(self, sock):
        try:
            client, _ = sock.accept()
        except OSError:
            return
        client.setblocking(False)
        pending = bytearray()

        def on_readable(_):
            data = b""
            try:
                data = client.recv(65536)
            except OSError:
                pass
            if not data:
                self.selector.unregister(client)
                client.close()
                return
            pending.extend(data)
            while b"\n" in pending:
                line, _, rest = bytes(pending).partition(b"\n")
                pending[:] = rest
                answer = self.control_command(line)
                try:
                    client.setblocking(True)
                    client.settimeout(2.0)
                    client.sendall((json.dumps(answer) + "\n").encode())
                    client.setblocking(False)
                except OSError:
                    pass

        self.selector.register(client, selectors.EVENT_READ, on_readable)

    def control_command(self, line):
        try:
            command = json.loads(line)
            self.capture.write("control", command=command)
            handler = getattr(self, "command_" + command.get("cmd", ""), None)
            if handler is None:
                return {"ok": False, "error": "unknown command"}
            return dict({"ok": True}, **(handler(command) or {}))
        except (ValueError, TypeError, KeyError, IndexError, AttributeError) as error:
            return {"ok": False, "error": str(error)}

    def command_get(self, _):
        return {"name": self.name, "serial": self.serial, "mac": self.mac, "firmware": self.firmware,
                "port": self.device_port, "meter": self.meter, "balance": self.balance,
                "groups": self.groups, "client": self.client, "address": self.args.address,
                "http_port": self.http_port, "http_fault": self.http_fault,
                "datagrams": self.datagram_mode, "file_busy": self.file_busy, "dstate": self.dstate,
                "rebooting": self.rebooting, "uploads": {n: u.received() for n, u in self.uploads.items()}}

    def command_set(self, command):
        fields = {"name": str, "serial": str, "mac": str, "firmware": str, "port": int, "meter": int,
                  "client": str, "dstate": int}
        for key, kind in fields.items():
            if key in command:
                value = kind(command[key])
                setattr(self, {"port": "device_port"}.get(key, key), value)

    def command_group(self, command):
        group = self.groups[int(command["index"])]
        for column, key in enumerate(("value", "max", "min", "fourth", "changed")):
            if key in command:
                group[column] = float(command[key])

    def command_fault(self, command):
        mode = command["mode"]
        if mode not in HTTP_FAULTS:
            raise ValueError("unknown fault mode " + mode)
        self.http_fault = {k: v for k, v in command.items() if k != "cmd"}
        self.update_listener()
        if mode == "refuse" and "seconds" in command:
            self.schedule(float(command["seconds"]), self.end_refusal)

    def end_refusal(self):
        if self.http_fault["mode"] == "refuse":
            self.http_fault = {"mode": "none"}
            self.update_listener()

    def command_datagrams(self, command):
        mode = command.get("mode", self.datagram_mode)
        if mode not in DATAGRAM_MODES:
            raise ValueError("unknown datagram mode " + mode)
        self.datagram_mode = mode
        self.datagram_interval = float(command.get("interval", self.datagram_interval))

    def command_discovery(self, command):
        reply = command.get("reply")
        self.discovery_reply = None if reply is None else reply.encode("latin-1")

    def command_reboot(self, command):
        self.reboot(float(command["seconds"]))

    def command_quit(self, _):
        self.running = False

    # --- main loop ----------------------------------------------------------------------------

    def run(self):
        self.capture.write("start", address=self.args.address, http_port=self.http_port, name=self.name,
                           serial=self.serial)
        while self.running:
            now = time.monotonic()
            if now >= self.deadline:
                self.capture.write("time_limit")
                break
            self.run_due_timers()
            next_timer = self.timers[0][0] if self.timers else self.deadline
            timeout = max(0.0, min(next_timer, self.deadline) - time.monotonic())
            for key, _ in self.selector.select(timeout):
                key.data(key.fileobj)
        self.shutdown()

    def shutdown(self):
        self.close_network()
        self.selector.unregister(self.control)
        self.control.close()
        if os.path.exists(self.args.control):
            os.unlink(self.args.control)
        self.capture.write("stop")
        self.capture.close()


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--address", default="127.0.0.1", help="IPv4 address to serve on")
    parser.add_argument("--http-port", type=int, default=80, help="TCP port of the HTTP server (0: any)")
    parser.add_argument("--discovery-bind", default="",
                        help="address the discovery socket binds to; 0.0.0.0 also hears broadcasts "
                             "(default: --address, which hears only unicast)")
    parser.add_argument("--control", required=True, help="path of the Unix control socket")
    parser.add_argument("--capture", default="", help="JSON-lines capture file (appended)")
    parser.add_argument("--time-limit", type=float, default=300.0, help="seconds until the simulator exits")
    parser.add_argument("--name", default="", help="unit name (default: Vellacor <last address byte>)")
    parser.add_argument("--serial", default="", help="ten-character serial (default from the address)")
    parser.add_argument("--mac", default="", help="MAC text in /dinfo (default from the address)")
    parser.add_argument("--firmware", default="1.4.017", help="firmware version a.b.ccc")
    parser.add_argument("--new-firmware", default="1.4.017", help="version after a mainboard update")
    parser.add_argument("--device-port", type=int, default=49152, help="value datagram port named in /info")
    parser.add_argument("--datagram-interval", type=float, default=0.02, help="seconds between datagrams")
    parser.add_argument("--idle-seconds", type=float, default=10.0,
                        help="a connection without a complete request is closed after this")
    parser.add_argument("--install-seconds", type=float, default=2.0, help="time to install an image")
    parser.add_argument("--restart-seconds", type=float, default=3.0, help="time gone after a mainboard image")
    parser.add_argument("--pot-seconds", type=float, default=0.5, help="time per pot firmware update")
    return parser.parse_args(argv)


def main(argv=None):
    simulator = UnitSimulator(parse_arguments(argv))
    simulator.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
