#!/usr/bin/env python3
"""A small HTTP server for the fetch tests, on 127.0.0.1 (port 0; the port is written to --port-file).

Every reply is written by hand so that a test can choose each part of it through the query:

  /reply?code=200&reason=OK      status line (the reason phrase is sent exactly as given, also empty)
        &length=auto|none|N      Content-Length: the real length, left out (the body ends at close), or N
        &size=N                  a body of N bytes ("abc..z" repeated)  -- or --
        &hex=41FF00              the body's bytes in hexadecimal       -- or --
        &text=...                the body as UTF-8 text
        &stall=S&stall_at=headers|body
                                 sleep S seconds before anything is sent, or after the headers and the
                                 first half of the body
  /echo                          200 OK; body "METHOD target" LF, then the request headers (one per
                                 line), an empty line and the request body
Requests through a proxy (an absolute target "http://host/...") are served the same way.
"""
import binascii
import http.server
import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import fake_server  # noqa: E402


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # quiet
        pass

    def do_GET(self):
        self.serve()

    def do_POST(self):
        self.serve()

    def request_body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n > 0 else b""

    def write(self, data):
        try:
            self.wfile.write(data)
            self.wfile.flush()
        except OSError:
            pass

    def serve(self):
        body_in = self.request_body()
        target = self.path
        parsed = urllib.parse.urlsplit(target)
        q = {k: v[-1] for k, v in urllib.parse.parse_qs(parsed.query, keep_blank_values=True).items()}
        self.close_connection = True
        if parsed.path == "/echo":
            head = "%s %s\n" % (self.command, target)
            head += "".join("%s: %s\n" % (k, v) for k, v in self.headers.items())
            body = head.encode("utf-8") + b"\n" + body_in
            self.write(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)
            return
        if parsed.path != "/reply":
            self.write(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        if "hex" in q:
            body = binascii.unhexlify(q["hex"])
        elif "text" in q:
            body = q["text"].encode("utf-8")
        else:
            size = int(q.get("size", "0"))
            pattern = b"abcdefghijklmnopqrstuvwxyz"
            body = (pattern * (size // len(pattern) + 1))[:size]
        stall = float(q.get("stall", "0"))
        stall_at = q.get("stall_at", "headers")
        if stall and stall_at == "headers":
            time.sleep(stall)
        head = "HTTP/1.1 %s %s\r\n" % (q.get("code", "200"), q.get("reason", "OK"))
        length = q.get("length", "auto")
        if length == "auto":
            head += "Content-Length: %d\r\n" % len(body)
        elif length != "none":
            head += "Content-Length: %s\r\n" % length
        head += "Content-Type: text/plain\r\nConnection: close\r\n\r\n"
        if stall and stall_at == "body":
            half = len(body) // 2
            self.write(head.encode("latin-1") + body[:half])
            time.sleep(stall)
            self.write(body[half:])
        else:
            self.write(head.encode("latin-1") + body)


def main():
    fake_server.serve(Handler)


if __name__ == "__main__":
    sys.exit(main())
