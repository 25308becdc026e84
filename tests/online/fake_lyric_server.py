"""One fake service for every online lyric source (Viewlyrics, LrcDB, LyrDB, LeosLyrics, the ailrc search
engine and site, Lyricsfly) on 127.0.0.1. Each request is checked against the source's format (method, path,
parameters, agent, body); anything else gets 404. The query title picks the scenario. GET /_log lists the
sources searched since GET /_reset, one per line, in order; GET /_answered lists the requests answered
in a source's format (not with 404), as "SOURCE search" or "SOURCE download PATH"."""
import os
import re
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import fake_server  # noqa: E402
import http.server  # noqa: E402

KEY = "80417391720-qzvtk.invalid/jotpage/songtxt-via-webtune-pg"
DOMAIN = "ailrc.test"
AGENTS = {
    "viewlyrics": "MiniLyrics",
    "lrcdb": "BRISQUEL",
    "lyrdb": "BRISQUEL",
    "leos": "BRISQUEL",
    "ailrc": "Mozilla Firefox",
    "lyricsfly": "Mozilla/4.0 (compatible) Greasemonkey",
}
HOSTILE = {"Malformed", "Empty", "Not OK", "Stall", "Huge"}

log = []
answered = []
counts = {}
lock = threading.Lock()


def count(key):
    with lock:
        counts[key] = counts.get(key, 0) + 1
        return counts[key]


# ---------------------------------------------------------------------------------------------------------
# Search replies: (body) or None for a request this scenario does not expect.

def viewlyrics(host, title, artist):
    def fi(artist="Abba", filename="a.lrc", link="/dl/waterloo.LRC", rate="3", album="Arrival"):
        if link.startswith("/"):
            link = "http://" + host + link
        return ('<fileinfo filename="%s" artist="%s" title="x" album="%s" link="%s" rate="%s"/>'
                % (filename, artist, album, link, rate))
    if title == "Waterloo" and artist == "Abba":
        entries = [fi(artist="ABBA"), fi(filename=""), fi(artist="Other"),
                   fi(link="/dl/waterloo.txt", rate="2.9"), fi(link="/dl/noext", rate="x"),
                   fi(link="ftp://%s/x.lrc" % host), fi(link="http://user:pw@%s/x.lrc" % host),
                   fi(link="file:///C:/x.lrc"), fi(link="https://%s/x.lrc" % host),
                   fi(link="http://%s/x&#10;y.lrc" % host), fi(link="http://%s/x y.lrc" % host)]
        return '<?xml version="1.0" encoding="utf-8"?><return>' + "".join(entries) + "</return>"
    if title == "Twenty" and artist == "Abba":
        return "<return>" + "".join(fi(link="/dl/%d.lrc" % i) for i in range(20)) + "</return>"
    if title == "Anyone" and artist == "":
        return "<return>" + fi(artist="Whoever") + "</return>"
    if title in ("Pt. 2 and 3", "Song part 2", "Say Hi") and artist == "AandB":
        return "<return>" + fi(artist="AandB") + "</return>"
    if title == "Online Song" and artist == "Online Artist":  # the demo's second sample track
        return "<return>" + fi(artist="Online Artist", filename="online.lrc", link="/dl/online-song.lrc", rate="4",
                                album="Demo Album") + "</return>"
    if title == "Nobody":
        return "<return/>"
    return None


def lyrdb(host, title, artist):
    if title == "Song" and artist == "Band":
        return ("123\\Song\\Band\\\r\n124\\Other\\Band\r\nno backslash\r\n&x=1\\Inj\\Band\\\r\n\\Empty id\\\r\n"
                "trailing\\piece\\x\\")
    if title == "One line" and artist == "":
        return "9\\One line\\A\\"
    if title == "Spaces":  # two lines whose ids are 800,000 spaces each: 1.6 MB
        return (" " * 800000 + "\\Spaces\\Band\\\r\n") * 2
    if title == "Nobody":
        return ""
    return None


def leos(host, title, artist):
    if title == "Song" and artist == "Band":
        return ('<leoslyrics><searchResults><result hid="H1" exactMatch="TRUE"/><result hid="H2" exactMatch="false"/>'
                '<result hid="" exactMatch="true"/><result hid="a&amp;x=1" exactMatch="true"/>'
                '<result hid="H5" exactMatch="true"/></searchResults></leoslyrics>')
    if title == "Nobody":
        return "<leoslyrics><searchResults/></leoslyrics>"
    return None


def ailrc(host, title, artist):
    if title == "Song" and artist in ("Band", ""):
        return ('<html><a href="http://%s/lyrics/song-1.html" class="l">one</a> <a href="http://other.test/x.html" >x</a>'
                '<a href="http://%s/lyrics/bad\tpage.html" >bad</a><a href="http://%s/lyrics/song-2.html" >two</a>'
                '<a href="http://%s/lyrics/unended.html</html>' % (host, host, host, host))
    if title == "Nobody":
        return "<html></html>"
    return None


def lyricsfly(host, title, artist):
    n = count("lyricsfly:" + title)
    one = "<sg><tx>[00:01.00]waited</tx><tt>Song</tt></sg>"
    if title == "Two" and artist == "Band":
        return ("<start><status>200</status><sg><al>Alb</al><tt>Song</tt><ar>Band</ar><tx>line1[br]&#10;line2\r\n[x]</tx></sg>"
                "<sg><tt>No text</tt></sg><sg><tt>Blank text</tt><tx> [br]&#13;&#10;\t</tx></sg></start>")
    if title == "Wait":
        return "<start><status>402</status><delay>500</delay></start>" if n == 1 else "<start><status>200</status>%s</start>" % one
    if title == "Last wait":  # the third and last request allowed asks for a long wait
        return "<start><status>402</status><delay>%d</delay></start>" % (4000 if n >= 3 else 10)
    if title == "Forever":
        return "<start><status>402</status><delay>10</delay></start>"
    if title == "Huge delay":
        return "<start><status>402</status><delay>99999999</delay></start>"
    if title == "Bad delay":
        return "<start><status>402</status><delay>5e2</delay></start>"
    if title == "Forbidden":
        return "<start><status>403</status></start>"
    if title == "No status":
        return "<start/>" if n == 1 else "<start><status>200</status>%s</start>" % one
    if title == "Nobody":
        return "<start><status>204</status></start>"
    return None


SEARCHES = {"viewlyrics": viewlyrics, "lyrdb": lyrdb, "leos": leos, "ailrc": ailrc, "lyricsfly": lyricsfly}

# Downloads: path -> (agent source, body or None for 404)
def download(host, path):
    table = {
        "/dl/waterloo.LRC": ("viewlyrics", "[00:01.00]line one\n[00:02.00]line two\r\n"),
        "/dl/waterloo.txt": ("viewlyrics", "plain\nwords"),
        "/dl/online-song.lrc": ("viewlyrics", "[ar:Online Artist]\n[ti:Online Song]\n[00:00.50]Found online, first line\n"
                                              "[00:06.00]Second line from the lyric service\n[00:15.00]Third line\n"
                                              "[00:25.00]Last line\n"),
        "/lrcdb/1": ("lrcdb", "[00:01.00]x\ny"),
        "/getlyr.php?q=123": ("lyrdb", "line<!--f0c25b539901624b460e129d15264305-->\nnext"),
        "/getlyr.php?q=%26x%3D1": ("lyrdb", "injected id arrived encoded"),
        "/api_lyrics.php?auth=brisquel&hid=H1": ("leos", "<leoslyrics><lyric><text>l1\nl2 [x]</text></lyric></leoslyrics>"),
        "/api_lyrics.php?auth=brisquel&hid=a%26x%3D1": ("leos", "<leoslyrics><lyric><text>unended"),
        "/api_lyrics.php?auth=brisquel&hid=H5": ("leos", "<leoslyrics><lyric/></leoslyrics>"),
        "/lyrics/song-1.html": ("ailrc", '<html><ul><li class="unblock"><p>line1</p><br />\nline2</li></ul></html>'),
        "/lyrics/song-2.html": ("ailrc", "<html>no lyric here</html>"),
    }
    return table.get(path)


# ---------------------------------------------------------------------------------------------------------
# Requests -> (source, title, artist)

def parse_search(method, target, body):
    path = target if target.startswith("/") else "/" + target
    if method == "POST" and path == "/searchlyrics.htm":
        m = re.fullmatch(r'<\?xml version="1.0" encoding="utf-8"\?><search filetype="lyrics" artist="([^"]*)" title="([^"]*)" />',
                         body.decode("utf-8", "replace"))
        return ("viewlyrics", m.group(2), m.group(1)) if m else None
    if method != "GET":
        return None
    u = urllib.parse.unquote
    m = re.fullmatch(r"/lookup\.php\?q=(?:([^|&=+]*)\|)?([^|&=+]*)&for=(match|trackname)&agent=brisquel&query=plugin&type=plugin", path)
    if m and (m.group(3) == "match") == (m.group(1) is not None):
        return ("lyrdb", u(m.group(2)), u(m.group(1) or ""))
    m = re.fullmatch(r"/api_search\.php\?auth=brisquel(?:&artist=([^&=+]+))?&songtitle=([^&=+]*)", path)
    if m:
        return ("leos", u(m.group(2)), u(m.group(1) or ""))
    q = path.replace("%22", '"')
    m = re.fullmatch(r'/search\?hl=en&q=intitle%3A"([^"&=+]*)"\+intitle%3A"([^"&=+]*)"\+site%3A' + re.escape(DOMAIN) +
                     r"&btnG=Search&meta=&aq=f&oq=", q)
    if m:
        return ("ailrc", u(m.group(2)), u(m.group(1)))
    m = re.fullmatch(r"/api/api\.php\?i=" + re.escape(KEY) + r"(?:&a=([^&=+]+))?&t=([^&=+]*)", path)
    if m:
        return ("lyricsfly", u(m.group(2)), u(m.group(1) or ""))
    return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, body, code=200, reason="OK", length=None):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response_only(code, reason)
        self.send_header("Content-Length", str(len(data) if length is None else length))
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.end_headers()
        try:
            self.wfile.write(data)
        except OSError:
            pass

    def answer(self, method):
        body = b""
        if method == "POST":
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        host = self.headers.get("Host", "")
        agent = self.headers.get("User-Agent", "")
        if self.path == "/_log":
            with lock:
                return self.send("".join(s + "\n" for s in log))
        if self.path == "/_answered":
            with lock:
                return self.send("".join(s + "\n" for s in answered))
        if self.path == "/_reset":
            with lock:
                log.clear()
                answered.clear()
                counts.clear()
            return self.send("")
        found = parse_search(method, self.path, body)
        if found:
            source, title, artist = found
            if agent != AGENTS[source]:
                return self.send("wrong agent", 404, "Not Found")
            with lock:
                log.append(source)
            if title in HOSTILE:
                return self.hostile(title, source)
            reply = SEARCHES[source](host, title, artist)
            if reply is None:
                return self.send("unexpected", 404, "Not Found")
            with lock:
                answered.append(source + " search")
            return self.send(reply)
        if method == "GET":
            d = download(host, self.path if self.path.startswith("/") else "/" + self.path)
            if d and agent == AGENTS[d[0]]:
                with lock:
                    answered.append(d[0] + " download " + self.path)
                return self.send(d[1])
        self.send("unexpected", 404, "Not Found")

    def hostile(self, title, source):
        if title == "Malformed":
            return self.send("<return><fileinfo a=" if source != "lyrdb" else "\x00\x01")
        if title == "Empty":
            return self.send("")
        if title == "Not OK":
            return self.send("<return/>", 200, "Fine")
        if title == "Stall":
            time.sleep(6)
            return self.send("<return/>")
        if title == "Huge":
            return self.send("<return/>", length=60000000)

    def do_GET(self):
        self.answer("GET")

    def do_POST(self):
        self.answer("POST")


if __name__ == "__main__":
    fake_server.serve(Handler)
