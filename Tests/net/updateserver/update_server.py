#!/usr/bin/env python3
"""A stand-in update server for the update check's wire test: HTTPS on one port, and a plain
HTTP port that only records whether anything reached it. The serial part of the request path
chooses the reply. Every request is written to the log file as "METHOD PATH"."""
import argparse
import http.server
import socket
import ssl
import threading

REPLIES = {
    "45678": (200, b'{"id":7,"update":true,"link":"/dl/page"}'),
    "NOUPD": (200, b'{"id":7,"update":false,"link":""}'),
    "E404x": (404, b"<h1>Error 404</h1>"),
}


def handler_for(log_path, plain_port):
    class Handler(http.server.BaseHTTPRequestHandler):
        def reply(self):
            with open(log_path, "a") as log:
                log.write(f"{self.command} {self.path}\n")
            parts = self.path.split("/")
            serial = parts[3] if len(parts) > 3 else ""
            if serial == "REDIR":
                self.send_response(302)
                self.send_header("Location", f"http://updates.vellacor.example:{plain_port}{self.path}")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            status, body = REPLIES.get(serial, (200, b"unknown"))
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            self.reply()

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            if length:
                self.rfile.read(length)
            self.reply()

        def log_message(self, *args):
            pass

    return Handler


def stall(port):
    """Accepts connections and never answers: the TLS handshake waits until the client gives up."""
    listener = socket.create_server(("127.0.0.1", port))
    held = []
    while True:
        held.append(listener.accept()[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--plain-port", type=int, required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--stall-port", type=int, default=0)
    args = parser.parse_args()

    handler = handler_for(args.log, args.plain_port)
    secure = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", args.plain_port), handler)
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    if args.stall_port:
        threading.Thread(target=stall, args=(args.stall_port,), daemon=True).start()
    secure.serve_forever()


if __name__ == "__main__":
    main()
