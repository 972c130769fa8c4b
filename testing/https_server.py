#!/usr/bin/env python3
"""A loopback HTTPS server for the update tests.

Listens on 127.0.0.1 only, on a free port, with a certificate for 127.0.0.1
made at start with the openssl command. It answers canned bodies from a
routes file (JSON, read again for every request, so a test may change it
between requests) and records every request's path and headers, one JSON
line each, in a log file.

A route, by request path:
  {"status": 200,                 the status (default 200)
   "body": "text" | "body_file": "/path",
   "length": true | false | N,    Content-Length: the body's size (default),
                                  none (the connection then closes after
                                  the body), or the number N
   "chunks": [400, 400, 200],     pieces written with a pause between them
   "close_after": 600,            the connection closes after this many bytes
   "headers": {"Location": "…"}}  further response headers
A path without a route answers 404.

  https_server.py --dir DIR [--lifetime SECONDS] [--watch-stdin]
prints "PORT <port> CA <certificate file>" on one line once it listens, and
serves until it is stopped, standard input closes (with --watch-stdin) or the
lifetime (120 s) has passed.
"""
import argparse
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time


def make_certificate(folder):
    key = os.path.join(folder, "key.pem")
    cert = os.path.join(folder, "cert.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
         "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return key, cert


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--lifetime", type=float, default=120.0)
    parser.add_argument("--watch-stdin", action="store_true")
    args = parser.parse_args()
    folder = args.dir
    routes_file = os.path.join(folder, "routes.json")
    log_file = os.path.join(folder, "requests.jsonl")
    log_lock = threading.Lock()
    key, cert = make_certificate(folder)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *_):
            pass

        def do_GET(self):
            with log_lock, open(log_file, "a", encoding="utf-8") as log:
                log.write(json.dumps({"path": self.path,
                                      "headers": [[k, v] for k, v in self.headers.items()]}) + "\n")
            try:
                with open(routes_file, encoding="utf-8") as f:
                    routes = json.load(f)
            except (OSError, ValueError):
                routes = {}
            route = routes.get(self.path)
            if route is None:
                route = {"status": 404, "body": "not here"}
            if "body_file" in route:
                with open(route["body_file"], "rb") as f:
                    body = f.read()
            else:
                body = route.get("body", "").encode("utf-8")
            status = route.get("status", 200)
            length = route.get("length", True)
            self.send_response(status)
            for name, value in route.get("headers", {}).items():
                self.send_header(name, value)
            if length is True:
                self.send_header("Content-Length", str(len(body)))
            elif length is not False:
                self.send_header("Content-Length", str(length))
            if length is False or "close_after" in route:
                self.send_header("Connection", "close")
                self.close_connection = True
            self.end_headers()
            self.wfile.flush()
            if "close_after" in route:
                body = body[: route["close_after"]]
            pieces = []
            sizes = route.get("chunks")
            if sizes:
                at = 0
                for size in sizes:
                    pieces.append(body[at:at + size])
                    at += size
                if at < len(body):
                    pieces.append(body[at:])
            else:
                pieces = [body]
            for i, piece in enumerate(pieces):
                if i:
                    time.sleep(0.15)
                self.wfile.write(piece)
                self.wfile.flush()
            if self.close_connection:
                try:
                    self.connection.shutdown(2)
                except OSError:
                    pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(f"PORT {server.server_address[1]} CA {cert}", flush=True)

    deadline = time.monotonic() + args.lifetime
    stop = threading.Event()

    def watch_input():
        try:
            sys.stdin.read()
        finally:
            stop.set()

    if args.watch_stdin:
        threading.Thread(target=watch_input, daemon=True).start()
    while not stop.is_set() and time.monotonic() < deadline:
        stop.wait(0.2)
    server.shutdown()


if __name__ == "__main__":
    main()
