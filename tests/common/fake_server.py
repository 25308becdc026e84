"""Start-up shared by the fake HTTP servers: listen on 127.0.0.1 at a free port and tell scripts/with-server
which one through --port-file (written whole, so the waiting script never reads half a number).

Also the hostile ways of sending a reply that both servers offer. Each is bounded: it stops when the client
goes away, and after LIMIT_SECONDS at the latest, so that a test that fails never leaves a server busy."""
import argparse
import http.server
import os
import socket
import threading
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


class Watch:
    """What one reply has sent and when its client went away: a test asks for it (/watch) once the client
    gave up on the reply, to see that the server stopped soon after."""

    def __init__(self):
        self.changed = threading.Condition()
        self.sent = 0
        self.gone_at = None  # when a send failed: the client closed or reset the connection
        self.mark = None
        self.sent_at_mark = 0

    def add(self, n):
        with self.changed:
            self.sent += n

    def gone(self):
        with self.changed:
            if self.gone_at is None:
                self.gone_at = time.monotonic()
            self.changed.notify_all()

    def report(self, wait_seconds):
        """The bytes sent since the first question (the client's refusal, as near as a server can tell),
        and the milliseconds from it until the client went away (-1: not yet, after waiting up to
        wait_seconds). Asking again waits again, from the same first question."""
        with self.changed:
            if self.mark is None:
                self.mark, self.sent_at_mark = time.monotonic(), self.sent
            self.changed.wait_for(lambda: self.gone_at is not None, wait_seconds)
            after = self.sent - self.sent_at_mark
            if self.gone_at is None:
                return after, -1
            return after, max(0, int((self.gone_at - self.mark) * 1000))


watches_lock = threading.Lock()
watches = {}


def watch(name):
    """The watch of that name, made on first use (by the reply or by the question, whichever comes first)."""
    with watches_lock:
        return watches.setdefault(name, Watch())


class WatchedWriter:
    """A reply's output that counts what was sent and notes when the client went away."""

    def __init__(self, wfile, w):
        self.wfile = wfile
        self.watch = w

    def write(self, data):
        try:
            self.wfile.write(data)
        except OSError:
            self.watch.gone()
            raise
        self.watch.add(len(data))

    def flush(self):
        try:
            self.wfile.flush()
        except OSError:
            self.watch.gone()
            raise

    def __getattr__(self, name):  # closed, close: as the socket's own writer
        return getattr(self.wfile, name)


def watch_reply(handler, name, sndbuf):
    """Makes the handler's output watched under name, with the socket's send buffer set to sndbuf bytes (0:
    the system's), so that what the server sends ahead of the client is bounded."""
    if sndbuf:
        handler.connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, sndbuf)
    # A client that neither reads nor closes would hold a blocked send for ever.
    handler.connection.settimeout(LIMIT_SECONDS)
    handler.wfile = WatchedWriter(handler.wfile, watch(name))
