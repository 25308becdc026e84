"""Start-up shared by the fake HTTP servers: listen on 127.0.0.1 at a free port and tell scripts/with-server
which one through --port-file (written whole, so the waiting script never reads half a number).

Also the hostile ways of sending a reply that both servers offer. Each is bounded: it stops when the client
goes away, and after LIMIT_SECONDS at the latest, so that a test that fails never leaves a server busy."""
import argparse
import http.server
import os
import time

LIMIT_SECONDS = 150
PATTERN = b"abcdefghijklmnopqrstuvwxyz"


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def serve(handler):
    ap = argparse.ArgumentParser()
    ap.add_argument("--port-file", required=True)
    args = ap.parse_args()
    server = Server(("127.0.0.1", 0), handler)
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(args.port_file + ".tmp", args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


def pattern_bytes(start, n):
    """n bytes of "abc..z" repeated, from offset start of the endless pattern."""
    k = len(PATTERN)
    reps = (start % k + n) // k + 1
    return (PATTERN * reps)[start % k:start % k + n]


def send(wfile, data):
    """False once the client is gone."""
    try:
        wfile.write(data)
        wfile.flush()
        return True
    except OSError:
        return False


def send_generated(wfile, size, start=0):
    """size bytes of the pattern (from offset start), made as they are sent: 200 MB never sit in memory."""
    block = pattern_bytes(0, 65536 + len(PATTERN))
    sent = 0
    deadline = time.monotonic() + LIMIT_SECONDS
    while sent < size and time.monotonic() < deadline:
        offset = (start + sent) % len(PATTERN)
        n = min(65536, size - sent)
        if not send(wfile, block[offset:offset + n]):
            return False
        sent += n
    return sent == size


def drip(wfile, data, interval=1.0):
    """data one byte at a time, interval seconds apart."""
    deadline = time.monotonic() + LIMIT_SECONDS
    for i in range(len(data)):
        if time.monotonic() > deadline or not send(wfile, data[i:i + 1]):
            return False
        time.sleep(interval)
    return True


def endless_chunks(wfile, size=64, interval=0.05):
    """A chunked body that never ends: a chunk of size bytes every interval seconds (0: as fast as the
    client takes them)."""
    chunk = b"%x\r\n" % size + pattern_bytes(0, size) + b"\r\n"
    deadline = time.monotonic() + LIMIT_SECONDS
    while time.monotonic() < deadline:
        if not send(wfile, chunk):
            return
        if interval:
            time.sleep(interval)


def chunked(wfile, size, chunk=4096):
    """size bytes of the pattern as a chunked body, then its end."""
    sent = 0
    while sent < size:
        n = min(chunk, size - sent)
        if not send(wfile, b"%x\r\n" % n + pattern_bytes(sent, n) + b"\r\n"):
            return False
        sent += n
    return send(wfile, b"0\r\n\r\n")
