#!/usr/bin/env python3
"""A small HTTP server for the fetch tests, on 127.0.0.1 (port 0; the port is written to --port-file).

Every reply is written by hand so that a test can choose each part of it through the query:

  /reply?code=200&reason=OK      status line (the reason phrase is sent exactly as given, also empty)
        &length=auto|none|N      Content-Length: the real length, left out (the body ends at close), or N
        &size=N                  a body of N bytes ("abc..z" repeated, made as it is sent)  -- or --
        &hex=41FF00              the body's bytes in hexadecimal       -- or --
        &text=...                the body as UTF-8 text
        &stall=S&stall_at=headers|body
                                 sleep S seconds before anything is sent, or after the headers and the
                                 first half of the body
        &drip=headers|body       send the header lines (after the status line) or the body one byte a
                                 second (&drip_interval=S for another pace)
        &keep=1                  no "Connection: close" header (the client may hope to use it again)
        &chunked=1|endless       the body in chunks (no Content-Length); endless: 64-byte chunks every
                                 &chunk_interval=S seconds (default 0.05, 0 for as fast as taken) forever
        &watch=NAME&sndbuf=N     count what this reply sends under NAME, with a send buffer of N bytes
  /watch?name=NAME&wait_ms=M     asked once the client gave up on reply NAME: "after=N" LF "gone_ms=T" LF,
                                 the bytes sent since the first such question, and the milliseconds from it
                                 until the client closed or reset the connection (-1: not yet, after
                                 waiting up to M ms, default 500; ask again to wait longer)
  /hops?n=K&code=302             redirects to /hops?n=K-1 (a relative Location); n=0 answers "arrived"
  /loop?code=302                 redirects to itself (counted)
  /redirect?to=URL&code=302      redirects to URL
  /echo                          200 OK; body "METHOD target" LF, then the request headers (one per
                                 line), an empty line and the request body
  /stats                         "loop=N" LF "tls=N" LF: requests to /loop, and connections that began
                                 with a TLS handshake (a client that followed a redirect to https://)
Requests through a proxy (an absolute target "http://host/...") are served the same way.
"""
import binascii
import http.server
import os
import socket
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fake_server  # noqa: E402
from fake_server import send  # noqa: E402

stats_lock = threading.Lock()
stats = {"loop": 0, "tls": 0}


def count(name):
    with stats_lock:
        stats[name] += 1


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # quiet
        pass

    def handle(self):
        try:
            first = self.connection.recv(1, socket.MSG_PEEK)
        except OSError:
            return
        if first == b"\x16":  # a TLS record: nobody here speaks it
            count("tls")
            return
        super().handle()

    def do_GET(self):
        self.serve()

    def do_POST(self):
        self.serve()

    def request_body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n > 0 else b""

    def write(self, data):
        send(self.wfile, data)

    def redirect(self, code, location):
        self.write(b"HTTP/1.1 %s Moved\r\nLocation: %s\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                   % (code.encode(), location.encode("latin-1")))

    def serve(self):
        body_in = self.request_body()
        target = self.path
        parsed = urllib.parse.urlsplit(target)
        q = {k: v[-1] for k, v in urllib.parse.parse_qs(parsed.query, keep_blank_values=True).items()}
        self.close_connection = True
        code = q.get("code", "302")
        if parsed.path == "/echo":
            head = "%s %s\n" % (self.command, target)
            head += "".join("%s: %s\n" % (k, v) for k, v in self.headers.items())
            body = head.encode("utf-8") + b"\n" + body_in
            self.write(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)
            return
        if parsed.path == "/stats":
            with stats_lock:
                body = ("loop=%d\ntls=%d\n" % (stats["loop"], stats["tls"])).encode()
            self.write(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)
            return
        if parsed.path == "/watch":
            after, gone_ms = fake_server.watch(q.get("name", "")).report(int(q.get("wait_ms", "500")) / 1000)
            body = ("after=%d\ngone_ms=%d\n" % (after, gone_ms)).encode()
            self.write(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)
            return
        if parsed.path == "/hops":
            n = int(q.get("n", "0"))
            if n > 0:
                return self.redirect(code, "/hops?n=%d&code=%s" % (n - 1, code))
            q = {"text": "arrived"}
        elif parsed.path == "/loop":
            count("loop")
            return self.redirect(code, target)
        elif parsed.path == "/redirect":
            return self.redirect(code, q.get("to", "/"))
        elif parsed.path != "/reply":
            self.write(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        self.reply(q)

    def reply(self, q):
        if "watch" in q:
            fake_server.watch_reply(self, q["watch"], int(q.get("sndbuf", "0")))
        body = None
        if "hex" in q:
            body = binascii.unhexlify(q["hex"])
        elif "text" in q:
            body = q["text"].encode("utf-8")
        size = len(body) if body is not None else int(q.get("size", "0"))

        def body_part(start, n):
            return body[start:start + n] if body is not None else fake_server.pattern_bytes(start, n)

        stall = float(q.get("stall", "0"))
        stall_at = q.get("stall_at", "headers")
        drip_at = q.get("drip", "")
        interval = float(q.get("drip_interval", "1"))
        chunked = q.get("chunked", "")
        if stall and stall_at == "headers":
            time.sleep(stall)
        status = "HTTP/1.1 %s %s\r\n" % (q.get("code", "200"), q.get("reason", "OK"))
        head = ""
        length = q.get("length", "auto")
        if chunked:
            head += "Transfer-Encoding: chunked\r\n"
        elif length == "auto":
            head += "Content-Length: %d\r\n" % size
        elif length != "none":
            head += "Content-Length: %s\r\n" % length
        head += "Content-Type: text/plain\r\n"
        head += "\r\n" if q.get("keep") == "1" else "Connection: close\r\n\r\n"
        if drip_at == "headers":
            self.write(status.encode("latin-1"))
            if not fake_server.drip(self.wfile, ("X-Drip: %s\r\n" % ("x" * 200)).encode(), interval):
                return
            self.write(head.encode("latin-1"))
        else:
            self.write((status + head).encode("latin-1"))
        if chunked == "endless":
            return fake_server.endless_chunks(self.wfile, 64, float(q.get("chunk_interval", "0.05")))
        if chunked:
            return fake_server.chunked(self.wfile, size) if body is None else \
                send(self.wfile, b"%x\r\n%s\r\n0\r\n\r\n" % (len(body), body) if body else b"0\r\n\r\n")
        if drip_at == "body":
            return fake_server.drip(self.wfile, body_part(0, size), interval)
        half = size // 2 if stall and stall_at == "body" else size
        if body is not None:
            self.write(body[:half])
        elif not fake_server.send_generated(self.wfile, half):
            return
        if half < size:
            time.sleep(stall)
            if body is not None:
                self.write(body[half:])
            else:
                fake_server.send_generated(self.wfile, size - half, half)


def main():
    fake_server.serve(Handler)


if __name__ == "__main__":
    sys.exit(main())
