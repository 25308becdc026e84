#!/usr/bin/env python3
"""A stand-in for the radio web service on 127.0.0.1.

Service requests:
  /radio/handshake.php   sign-in: session key, base_url (this server), base_path "/radio"
  /radio/adjust.php      tunes the session to the station in `url`
  /radio/xspf.php        the tuned station's playlist (XSPF); each track's album is the station address
  /image/NAME            a small PNG whose colour follows NAME (the playlists' album art, and the
                         album-art default in the demo)
  /stream/N[.mp3]        a track's stream: stream_bytes bytes of "audio/mpeg"

Test requests:
  /_control?name=value&...  sets switches (reset=1 first restores every default and forgets requests;
                            release=1 ends every stalled reply)
  /_requests                the service requests received so far, one "path?query" line each

Switches:
  handshake   normal | refuse (session FAILED) | empty_session | stall | huge | raw (body = handshake_body)
  expect_user, expect_md5   when set, a sign-in with other values is refused
  adjust      normal | stall | huge;  tune_error=N answers "error=N"
  xspf        normal | empty | malformed | stall | huge | hold (the normal reply, once released) | 404
  each of the three also:  drip (a 200-byte reply, one byte every 0.4 s) | endless (a chunked body that
              never ends) | big (200 MB with its Content-Length, the connection left open for another
              request)
  tracks      tracks per playlist (default 5); track_counts=5,2,0 gives the next playlists these counts
              (one per playlist request, then `tracks` again)
  image       normal | nolength (no Content-Length, the connection closes at the end) | huge (17 MiB,
              no length) | missing (404)
  image_url   the playlists' <image> text instead of this server's /image/N.jpg ("none": no element)
  locations   mp3 (".../stream/N.mp3") | query (".../stream/N.mp3?sid=N") | plain (".../stream/N")
  stream      normal | 404 | stall (headers, then nothing until released) | close (headers, a few bytes,
              then the connection closes early); stream_script=404,normal,... gives the next stream
              requests these modes first
  stream_bytes  length of a normal stream (default 16000: one second at 128 kbit/s)
  adjust_delay_ms, xspf_delay_ms   pauses before answering
"""
import http.server
import itertools
import os
import sys
import threading
import time
import struct
import urllib.parse
import zlib
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import fake_server  # noqa: E402

DEFAULTS = {
    "handshake": "normal",
    "handshake_body": "",
    "expect_user": "",
    "expect_md5": "",
    "adjust": "normal",
    "tune_error": "",
    "xspf": "normal",
    "tracks": "5",
    "adjust_delay_ms": "0",
    "xspf_delay_ms": "0",
    "image": "normal",
    "image_url": "",
    "track_counts": "",
    "locations": "mp3",
    "stream": "normal",
    "stream_script": "",
    "stream_bytes": "16000",
}

lock = threading.Lock()
switches = dict(DEFAULTS)
requests = []
sessions = {}  # session key -> tuned station
release = threading.Event()
key_counter = itertools.count(1)
track_counter = itertools.count(1)


def png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def image_for(path):
    h = zlib.crc32(path.encode("utf-8"))
    return png(16, 16, (h & 0xFF, (h >> 8) & 0xFF, (h >> 16) & 0xFF))


def switch(name):
    with lock:
        return switches[name]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def reply(self, body, content_type="text/plain; charset=utf-8", status=200):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def stall(self, headers_first, content_type="text/plain"):
        if headers_first:
            self.send_response(200)
            self.send_header("Content-Type", content_type)
            self.end_headers()
            self.wfile.write(b"<playlist")
            self.wfile.flush()
        release.wait(60)

    def huge(self, content_type="text/plain", chunks=160):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.end_headers()
        chunk = b"x" * 65536
        try:
            for _ in range(chunks):  # 10 MiB by default
                self.wfile.write(chunk)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def hostile(self, mode, content_type="text/plain"):
        """Answers in one of the hostile ways; False for any other mode."""
        if mode not in ("drip", "endless", "big"):
            return False
        head = "HTTP/1.1 200 OK\r\nContent-Type: %s\r\n" % content_type
        if mode == "drip":
            body = b"x" * 200
            if fake_server.send(self.wfile, (head + "Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body)).encode()):
                fake_server.drip(self.wfile, body, 0.4)
        elif mode == "endless":
            if fake_server.send(self.wfile, (head + "Transfer-Encoding: chunked\r\n\r\n").encode()):
                fake_server.endless_chunks(self.wfile)
        else:
            size = 200000000
            if fake_server.send(self.wfile, (head + "Content-Length: %d\r\n\r\n" % size).encode()):
                fake_server.send_generated(self.wfile, size)
        self.close_connection = True
        return True

    def misbehaves(self, mode, content_type="text/plain", stall_headers=False):
        """Answers the hostile, stall and huge modes the three service requests share; False for others."""
        if self.hostile(mode, content_type):
            return True
        if mode == "stall":
            self.stall(stall_headers, content_type)
            return True
        if mode == "huge":
            self.huge(content_type)
            return True
        return False

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        params = {k: v[0] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}
        if url.path == "/_control":
            with lock:
                if params.get("reset") == "1":
                    switches.clear()
                    switches.update(DEFAULTS)
                    requests.clear()
                    sessions.clear()
                    release.clear()
                for k, v in params.items():
                    if k in switches:
                        switches[k] = v
            if params.get("release") == "1":
                release.set()
            return self.reply("ok")
        if url.path == "/_requests":
            with lock:
                return self.reply("".join(r + "\n" for r in requests))
        with lock:
            requests.append(self.path)
        if url.path == "/radio/handshake.php":
            return self.handshake(params)
        if url.path == "/radio/adjust.php":
            return self.adjust(params)
        if url.path == "/radio/xspf.php":
            return self.xspf(params)
        if url.path.startswith("/image/"):
            return self.image(url.path)
        if url.path.startswith("/stream/"):
            return self.stream()
        self.reply("not found", status=404)

    def image(self, path):
        mode = switch("image")
        if mode == "missing":
            return self.reply("not found", status=404)
        if mode == "huge":
            return self.huge("image/png", 272)
        data = image_for(path)
        if mode == "nolength":
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            self.end_headers()
            fake_server.send(self.wfile, data)
            return
        self.reply(data, content_type="image/png")

    def handshake(self, params):
        mode = switch("handshake")
        if self.misbehaves(mode):
            return
        if mode == "raw":
            return self.reply(switch("handshake_body"))
        refused = mode == "refuse"
        for name, param in (("expect_user", "username"), ("expect_md5", "passwordmd5")):
            wanted = switch(name)
            if wanted and params.get(param) != wanted:
                refused = True
        if refused:
            key = "FAILED"
        elif mode == "empty_session":
            key = ""
        else:
            key = "key%d" % next(key_counter)
            with lock:
                sessions[key] = ""
        host = "127.0.0.1:%d" % self.server.server_address[1]
        self.reply("session=%s\nstream_url=http://%s/stream\nsubscriber=0\nbase_url=%s\nbase_path=/radio\n"
                   % (key, host, host))

    def adjust(self, params):
        time.sleep(int(switch("adjust_delay_ms")) / 1000.0)
        mode = switch("adjust")
        if self.misbehaves(mode):
            return
        error = switch("tune_error")
        if error:
            return self.reply("response=FAILED\nerror=%s\n" % error)
        key = params.get("session", "")
        with lock:
            if key not in sessions:
                return self.reply("response=FAILED\nerror=7\n")
            sessions[key] = params.get("url", "")
        self.reply("response=OK\nurl=%s\nstationname=Station\ndiscovery=0\n" % params.get("url", ""))

    def stream(self):
        with lock:
            script = [m for m in switches["stream_script"].split(",") if m]
            mode = script.pop(0) if script else switches["stream"]
            switches["stream_script"] = ",".join(script)
            size = int(switches["stream_bytes"])
        if mode == "404":
            return self.reply("no such stream", status=404)
        if mode == "stall":
            self.send_response(200)
            self.send_header("Content-Type", "audio/mpeg")
            self.end_headers()
            self.wfile.flush()
            release.wait(60)
            return
        body = bytes((i * 7) & 0xFF for i in range(size))
        if mode == "close":
            self.send_response(200)
            self.send_header("Content-Type", "audio/mpeg")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            self.wfile.write(body[:100])
            self.wfile.flush()
            self.close_connection = True
            return
        self.reply(body, content_type="audio/mpeg")

    def next_track_count(self):
        with lock:
            counts = [c for c in switches["track_counts"].split(",") if c]
            if not counts:
                return int(switches["tracks"])
            switches["track_counts"] = ",".join(counts[1:])
            return int(counts[0])

    def xspf(self, params):
        with lock:
            station = sessions.get(params.get("sk", ""), "")
        time.sleep(int(switch("xspf_delay_ms")) / 1000.0)
        mode = switch("xspf")
        ctype = "application/xspf+xml"
        if self.misbehaves(mode, ctype, stall_headers=True):
            return
        if mode == "hold":
            release.wait(60)
        if mode == "404":
            return self.reply("no such playlist", status=404)
        if mode == "malformed":
            return self.reply('<?xml version="1.0"?><playlist><trackList><track><location>http://x/1.mp3'
                              '</location></track', ctype)
        host = "127.0.0.1:%d" % self.server.server_address[1]
        tracks = []
        image_url = switch("image_url")
        count = 0 if mode == "empty" else self.next_track_count()
        form = {"mp3": "%d.mp3", "query": "%d.mp3?sid=%d", "plain": "%d"}[switch("locations")]
        for i in range(count):
            n = next(track_counter)
            where = form % ((n, n) if form.count("%d") == 2 else (n,))
            tracks.append(
                "<track><location>http://%s/stream/%s</location><title>Track %d</title><id>%d</id>"
                "<album>%s</album><creator>Artist %d</creator><duration>215000</duration>"
                "%s<lastfm:trackauth>auth%d</lastfm:trackauth>"
                "<lastfm:albumId>%d</lastfm:albumId><lastfm:artistId>%d</lastfm:artistId>"
                '<link rel="http://www.last.fm/trackpage">http://www.last.fm/music/%d</link></track>'
                % (host, escape(where), i + 1, n, escape(station), i + 1,
                   "" if image_url == "none" else "<image>%s</image>" % escape(image_url or "http://%s/image/%d.jpg" % (host, n)),
                   n, n, n, n))
        self.reply('<?xml version="1.0" encoding="UTF-8"?>\n<playlist version="1" xmlns:lastfm="http://www.audioscrobbler.net/dtd/xspf-lastfm">'
                   "<title>Station</title><trackList>%s</trackList></playlist>" % "".join(tracks), ctype)


def main():
    fake_server.serve(Handler)


if __name__ == "__main__":
    main()
