// HTTP text fetch over real WinINet against the fake server, lyric files through the stand-in player's
// filesystem, and the text decoding rule.
#include <gtest/gtest.h>
#include "host.h"
#include "left_reply.h"
#include "config/lyric_config.h"
#include "config/verbose_log.h"
#include "sources/http_text.h"
#include "test_paths.h"
#include <winsock2.h>
#include <chrono>
#include <algorithm>
#include <fstream>
#include <thread>

extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

namespace {

class HttpTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The component is linked into the test program
    // itself, so the module handle passed on is that of the executable, and the DLL name is just a
    // label given to the player. It is added before start().
    static void SetUpTestSuite() {
        host::player_host::settings s;
        s.profile_dir = test_scratch_path(L"http_profile");
        s_player = new host::player_host(s);
        s_player->add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "brisquel.dll");
        s_player->start();
    }
    static void TearDownTestSuite() {
        delete s_player;
        s_player = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(test_server_port(), 0) << "run through scripts/with-server";
        cfg_verbose_log = 1;
        // Moves m_seen past what earlier tests wrote to the shared console. Without this the first
        // Log() of a test would also return their lines.
        s_player->console_out().lines_since(m_seen);
    }
    void TearDown() override { cfg_verbose_log = 0; }

    // Console lines written since the last call.
    std::vector<string8> Log() { return s_player->console_out().lines_since(m_seen); }
    // Carries the port inside the host text. Get() therefore passes 80 as a port argument that
    // does not matter: the port in the host wins.
    std::wstring Server() const { return L"127.0.0.1:" + std::to_wstring(test_server_port()); }
    bool Get(std::wstring& out, const std::wstring& path, int timeout = 3000) {
        return ReadInternetText(out, L"BRISQUEL", Server(), 80, path, L"", false, timeout, settings);
    }
    // A GET of path through either operation.
    bool GetBy(bool whole_address, std::wstring& out, const std::wstring& path, int timeout = 3000) {
        return whole_address ? ReadInternetTextFromUrl(out, L"BRISQUEL", L"http://" + Server() + path, timeout, settings)
                             : Get(out, path, timeout);
    }
    // A counter of the fake server: "loop" or "tls".
    int ServerCount(const wchar_t* name) {
        std::wstring stats;
        if (!Get(stats, L"/stats")) return -1;
        size_t at = stats.find(std::wstring(name) + L"=");
        return at == std::wstring::npos ? -1 : _wtoi(stats.c_str() + at + wcslen(name) + 1);
    }

    static host::player_host* s_player;
    size_t m_seen = 0;
    lyric_config settings;
};
host::player_host* HttpTest::s_player = nullptr;

const char kNotOk[] = "brisquel: ReadInternetText: HttpQueryInfo(STATUS_TEXT) failed: not OK.";
const char kNoStatus[] = "brisquel: ReadInternetText: HttpQueryInfo(STATUS_TEXT) failed.";

// Appends whole copies until there are at least n units, then cuts. With the 26 letters and n =
// 100 that is four copies, 104 units, cut to 100. n = 0 gives an empty text. s must not be empty,
// or the loop would never end for n above 0, and must be ASCII, because each char is widened by
// itself.
std::wstring Repeat(const char* s, size_t n) {
    std::wstring out;
    while (out.size() < n) out += std::wstring(s, s + strlen(s));
    return out.substr(0, n);
}

}  // namespace

TEST_F(HttpTest, ReasonPhraseMustBeOkInAnyCase) {
    // The rows with 63 and 64 units sit on either side of the status buffer's limit. 63 units are
    // still read and compared, giving the "not OK" line, while 64 make the query itself fail,
    // giving the other line.
    struct { std::wstring code, reason; bool ok; const char* line; } cases[] = {
        {L"200", L"OK", true, nullptr},
        {L"200", L"ok", true, nullptr},
        {L"200", L"oK", true, nullptr},
        {L"404", L"OK", true, nullptr},  // the reason phrase decides, not the code
        {L"200", L"Success", false, kNotOk},
        {L"404", L"Not%20Found", false, kNotOk},
        {L"200", L"OKAY", false, kNotOk},
        {L"200", Repeat("x", 63), false, kNotOk},
        {L"200", Repeat("x", 64), false, kNoStatus},  // does not fit the status buffer
    };
    for (auto& c : cases) {
        std::wstring out = L"before";
        bool ok = Get(out, L"/reply?code=" + c.code + L"&reason=" + c.reason + L"&text=fine");
        EXPECT_EQ(ok, c.ok) << fb_utf8(c.reason);
        EXPECT_EQ(out, c.ok ? L"fine" : L"before") << fb_utf8(c.reason);
        std::vector<string8> log = Log();
        // The else belongs to this if even without braces, because the gtest macro expands to a
        // statement that already has its own else.
        if (c.line) EXPECT_EQ(log, std::vector<string8>{c.line}) << fb_utf8(c.reason);
        else EXPECT_TRUE(log.empty());
    }
}

TEST_F(HttpTest, ContentLengthBoundsTheRead) {
    // 4294967306 is 2^32 + 10. Cut to 32 bits it would become 10, exactly the number of bytes
    // sent, and the reply would wrongly pass as a whole one. The pair 50000000 and 50000001 shows
    // that the ceiling itself is still accepted.
    struct { const wchar_t* query; bool ok; size_t bytes; } cases[] = {
        {L"length=0&size=50", true, 0},              // announced 0: nothing is read
        {L"size=300", true, 300},
        {L"length=none&size=300", true, 300},        // no length: up to the close
        {L"length=none&size=150000", true, 100000},  // no length: at most 100,000 bytes
        {L"length=100&size=400", true, 100},         // more than announced: cut
        {L"length=50000000&size=10", true, 10},      // at the ceiling; the server stops early
        {L"length=50000001&size=10", false, 0},      // one over
        {L"length=4294967306&size=10", false, 0},    // would wrap in 32 bits
        {L"length=12abc&size=10", false, 0},         // not a number
    };
    for (auto& c : cases) {
        std::wstring out = L"before";
        bool ok = Get(out, std::wstring(L"/reply?") + c.query);
        EXPECT_EQ(ok, c.ok) << fb_utf8(c.query);
        // An accepted reply of 0 bytes must replace the marker with an empty text, while a refused
        // one must leave the marker alone. This is how the two are told apart.
        if (c.ok) {
            EXPECT_EQ(out.size(), c.bytes) << fb_utf8(c.query);
            EXPECT_EQ(out, Repeat("abcdefghijklmnopqrstuvwxyz", c.bytes)) << fb_utf8(c.query);
        } else {
            EXPECT_EQ(out, L"before");
        }
        EXPECT_TRUE(Log().empty()) << fb_utf8(c.query);  // size refusals write nothing
    }
}

TEST_F(HttpTest, StallingServerEndsWithinTheTimeout) {
    // The server pauses for 8 seconds while the time-out is 1 second. The 4 second limit below
    // lies between the two, so a fetch that waits for the server to resume fails the test.
    const wchar_t* paths[] = {L"/reply?stall=8&stall_at=headers&text=late",
                              L"/reply?stall=8&stall_at=body&size=2000"};
    for (int whole_address = 0; whole_address < 2; whole_address++)
    for (const wchar_t* p : paths) {
        auto start = std::chrono::steady_clock::now();
        std::wstring out = L"before";
        bool ok = whole_address ? ReadInternetTextFromUrl(out, L"BRISQUEL", L"http://" + Server() + p, 1000, settings)
                                : Get(out, p, 1000);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 4.0) << fb_utf8(p);
        // Either result is accepted, but a success must bring exactly the first 1000 of the 2000
        // letters. The reply that stalls in its headers can therefore pass only by failing: its
        // text "late" would not match.
        if (ok) {
            // A receive time-out inside the body ends the read with what came before the stall.
            EXPECT_EQ(out, Repeat("abcdefghijklmnopqrstuvwxyz", 1000)) << fb_utf8(p);
        } else {
            EXPECT_EQ(out, L"before");
        }
    }
}

// A server that sends slowly but never stalls for a whole time-out: the request as a whole ends at four
// times the time-out. The cases run side by side.
TEST_F(HttpTest, WholeRequestEndsWithinFourTimesTheTimeout) {
    // The pauses of 0.4 and 0.05 seconds are shorter than the 1000 ms time-out, so a limit on each
    // single receive would never strike. Only a limit on the whole request can end these fetches.
    const wchar_t* paths[] = {L"/reply?drip=body&drip_interval=0.4&size=60", L"/reply?drip=headers&drip_interval=0.4&text=late",
                              L"/reply?chunked=endless&chunk_interval=0.05"};
    // Starts out as a success, so a slot that its thread never filled in fails the check for a
    // refusal.
    struct outcome {
        bool ok = true;
        std::wstring out = L"before";
        double seconds = 0;
    } results[2][3];
    std::vector<std::thread> threads;
    for (int whole_address = 0; whole_address < 2; whole_address++)
        for (int i = 0; i < 3; i++)
            threads.emplace_back([&, whole_address, i] {
                outcome& r = results[whole_address][i];
                auto start = std::chrono::steady_clock::now();
                r.ok = GetBy(whole_address, r.out, paths[i], 1000);
                r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            });
    for (auto& t : threads) t.join();
    for (int whole_address = 0; whole_address < 2; whole_address++)
        for (int i = 0; i < 3; i++) {
            outcome& r = results[whole_address][i];
            EXPECT_FALSE(r.ok) << fb_utf8(paths[i]);
            EXPECT_LT(r.seconds, 12.0) << fb_utf8(paths[i]);
            EXPECT_EQ(r.out, L"before") << fb_utf8(paths[i]);
        }
    std::vector<string8> log = Log();
    // The threads finish in no fixed order, so the lines are sorted before comparing.
    // "ReadInternetText:" comes before "ReadInternetTextFromUrl:" because a colon sorts before the
    // letter F. The 4000 ms in the text is four times the 1000 ms passed in.
    std::sort(log.begin(), log.end());
    const char* text = "brisquel: ReadInternetText: no whole reply within 4000 ms.";
    const char* url = "brisquel: ReadInternetTextFromUrl: no whole reply within 4000 ms.";
    EXPECT_EQ(log, (std::vector<string8>{text, text, text, url, url, url}));
}

// The server would go on sending and keep the connection for another request: the fetch leaves once it
// has what it takes, without waiting for WinINet to read the rest.
TEST_F(HttpTest, CappedRepliesEndAtOnce) {
    // Both bodies have 200,000,000 bytes. The announced one is over the ceiling of 50,000,000 and
    // is refused. The chunked one announces no length, so the cap of 100,000 bytes applies and the
    // fetch succeeds with the start of the body.
    struct { const wchar_t* query; bool ok; } cases[] = {
        {L"keep=1&size=200000000", false},          // over the ceiling: refused
        {L"keep=1&size=200000000&chunked=1", true},  // no length: the first 100,000 bytes
    };
    for (int whole_address = 0; whole_address < 2; whole_address++)
    for (auto& c : cases) {
        auto start = std::chrono::steady_clock::now();
        std::wstring out;
        EXPECT_EQ(GetBy(whole_address, out, std::wstring(L"/reply?") + c.query), c.ok) << fb_utf8(c.query);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 3.0) << fb_utf8(c.query);
        if (c.ok) {
            EXPECT_EQ(out, Repeat("abcdefghijklmnopqrstuvwxyz", 100000));
        }
    }
}

// A reply refused for its announced length is not read any further: the connection is closed, so the
// server stops sending. The server's send buffer is small, so that what it sends ahead is bounded.
TEST_F(HttpTest, ARefusedReplyStopsBeingSent) {
    // The last body is a single byte over the ceiling, so the closing of the connection is also
    // checked right at the limit.
    const wchar_t* bodies[] = {L"size=200000000", L"size=200000000&keep=1", L"length=50000001&size=50000001&keep=1"};
    int n = 0;
    for (int whole_address = 0; whole_address < 2; whole_address++)
        for (const wchar_t* body : bodies) {
            // Each fetch gets its own name, refused0 to refused5, so the report asked for below
            // belongs to this reply and not to an earlier one.
            std::string name = "refused" + std::to_string(n++);
            SCOPED_TRACE(fb_utf8(body) + (whole_address ? " by address" : ""));
            std::wstring out = L"before";
            std::wstring path = L"/reply?watch=" + fb_utf16(name) + L"&sndbuf=65536&" + body;
            EXPECT_FALSE(GetBy(whole_address, out, path));
            EXPECT_EQ(out, L"before");
            // The report is fetched through Get() as well. A failed fetch leaves the text empty,
            // and that is what the callback then returns.
            left_reply r = ask_left_reply(
                [this](const std::string& p) {
                    std::wstring text;
                    Get(text, fb_utf16(p));
                    return fb_utf8(text);
                },
                name);
            // 1 << 20 is 1,048,576 bytes, about a fiftieth of the smallest body here, so a reply
            // that was sent to its end cannot pass.
            EXPECT_LE(r.after, 1 << 20) << r.report;
            // A negative gone_ms fails too, so it is not enough for the value to be small.
            EXPECT_TRUE(r.gone_ms >= 0 && r.gone_ms <= 1000) << r.report;
        }
}

TEST_F(HttpTest, RedirectsAreFollowedFiveTimesAtMost) {
    for (int whole_address = 0; whole_address < 2; whole_address++) {
        SCOPED_TRACE(whole_address ? "ReadInternetTextFromUrl" : "ReadInternetText");
        const char* refused = whole_address ? "brisquel: ReadInternetTextFromUrl: redirect not followed."
                                            : "brisquel: ReadInternetText: redirect not followed.";
        std::wstring out;
        // One hop for each redirect code shows that they are all followed on a GET. The limit is
        // tested separately, with five hops that arrive and six that do not.
        for (const wchar_t* code : {L"301", L"302", L"303", L"307", L"308"}) {
            ASSERT_TRUE(GetBy(whole_address, out, std::wstring(L"/hops?n=1&code=") + code)) << fb_utf8(code);
            EXPECT_EQ(out, L"arrived");
        }
        ASSERT_TRUE(GetBy(whole_address, out, L"/hops?n=5"));
        EXPECT_EQ(out, L"arrived");
        // The target's question mark and equals sign are percent-encoded so that they stay part of
        // the value of "to" and are not read as part of the outer query.
        ASSERT_TRUE(GetBy(whole_address, out, L"/redirect?to=http://" + Server() + L"/reply%3Ftext%3Dfar"));
        EXPECT_EQ(out, L"far");
        EXPECT_TRUE(Log().empty());

        out = L"before";
        EXPECT_FALSE(GetBy(whole_address, out, L"/hops?n=6"));
        EXPECT_EQ(out, L"before");
        // Also empties the log, so that the check after /loop sees the line of that fetch alone.
        EXPECT_EQ(Log(), std::vector<string8>{refused});
        // Taken anew in each pass, because the first pass has already raised the counter.
        int loops = ServerCount(L"loop");
        EXPECT_FALSE(GetBy(whole_address, out, L"/loop"));
        EXPECT_EQ(ServerCount(L"loop") - loops, 6);  // the first request and five redirects
        EXPECT_EQ(Log(), std::vector<string8>{refused});
    }
}

TEST_F(HttpTest, RedirectsLeadToHttpAddressesOnly) {
    // Points at the same server, so an attempt to follow it would reach the server and show in its
    // "tls" counter. The fetches of the counter use plain http and do not disturb it.
    std::wstring secure = L"https://" + Server() + L"/reply%3Ftext%3Dsecure";
    for (int whole_address = 0; whole_address < 2; whole_address++) {
        SCOPED_TRACE(whole_address ? "ReadInternetTextFromUrl" : "ReadInternetText");
        int tls = ServerCount(L"tls");
        for (std::wstring to : {secure, std::wstring(L"ftp://127.0.0.1/x"), std::wstring(L"file:///c:/windows/win.ini")}) {
            std::wstring out = L"before";
            EXPECT_FALSE(GetBy(whole_address, out, L"/redirect?to=" + to)) << fb_utf8(to);
            EXPECT_EQ(out, L"before");
        }
        EXPECT_EQ(ServerCount(L"tls"), tls);  // no handshake was tried
    }
}

// 303, and 301 and 302 after a POST, go on as a GET; 307 and 308 repeat the POST with its body.
TEST_F(HttpTest, RedirectedPost) {
    // /echo answers with the request line, the headers, an empty line and the body. The method is
    // read from the first line, and the body from behind the first double line feed.
    struct { const wchar_t* code; const wchar_t* line; bool body; } cases[] = {
        {L"301", L"GET /echo", false}, {L"302", L"GET /echo", false}, {L"303", L"GET /echo", false},
        {L"307", L"POST /echo", true}, {L"308", L"POST /echo", true}};
    for (auto& c : cases) {
        std::wstring out;
        ASSERT_TRUE(ReadInternetText(out, L"BRISQUEL", Server(), 80, std::wstring(L"/redirect?to=/echo&code=") + c.code, L"q=1", true,
                                     3000, settings))
            << fb_utf8(c.code);
        EXPECT_EQ(out.substr(0, out.find(L'\n')), c.line) << fb_utf8(c.code);
        EXPECT_EQ(out.substr(out.find(L"\n\n") + 2), c.body ? L"q=1" : L"") << fb_utf8(c.code);
    }
}

TEST_F(HttpTest, PostSendsUtf8BodyAndHostMayCarryThePort) {
    std::wstring out;
    // The port argument is replaced by the one in the host setting.
    ASSERT_TRUE(ReadInternetText(out, L"MiniLyrics", Server(), 1, L"/echo?x=1", L"q=\u00e9t\u00e9", true, 3000, settings));
    EXPECT_EQ(out.substr(0, out.find(L'\n')), L"POST /echo?x=1");
    EXPECT_NE(out.find(L"User-Agent: MiniLyrics"), std::wstring::npos);
    EXPECT_EQ(out.substr(out.find(L"\n\n") + 2), L"q=\u00e9t\u00e9");

    // The opposite case: with no port in the host text, the argument is used.
    ASSERT_TRUE(ReadInternetText(out, L"BRISQUEL", L"127.0.0.1", (uint16_t)test_server_port(), L"/echo", L"", false, 3000,
                                 settings));
    EXPECT_EQ(out.substr(0, out.find(L'\n')), L"GET /echo");
    // 99999 does not fit a 16-bit port, so the call fails and no other port is tried in its place.
    EXPECT_FALSE(ReadInternetText(out, L"a", L"127.0.0.1:99999", 80, L"/echo", L"", false, 1000, settings));
}

TEST_F(HttpTest, WholeAddressFetch) {
    std::wstring out;
    std::wstring base = L"http://" + Server();
    ASSERT_TRUE(ReadInternetTextFromUrl(out, L"BRISQUEL", base + L"/echo", 3000, settings));
    EXPECT_EQ(out.substr(0, out.find(L'\n')), L"GET /echo");
    EXPECT_NE(out.find(L"Accept: */*"), std::wstring::npos);
    ASSERT_TRUE(ReadInternetTextFromUrl(out, L"BRISQUEL", base + L"/reply?reason=ok&length=none&size=120000", 3000, settings));
    EXPECT_EQ(out.size(), 100000u);
    // The marker is needed again here, since the fetch before left 100,000 letters in out.
    out = L"before";
    EXPECT_FALSE(ReadInternetTextFromUrl(out, L"BRISQUEL", base + L"/reply?reason=Gone", 3000, settings));
    EXPECT_EQ(out, L"before");
    EXPECT_EQ(Log(), std::vector<string8>{"brisquel: ReadInternetTextFromUrl: HttpQueryInfo(STATUS_TEXT) failed: not OK."});
}

TEST_F(HttpTest, NamedProxyCarriesTheRequest) {
    settings.proxy_access_type = 3;
    settings.proxy_address = Server();
    settings.proxy_user = L"someone";
    settings.proxy_password = L"secret";
    std::wstring out;
    // Names under .invalid are reserved and never resolve, so the request can only arrive by way
    // of the proxy.
    ASSERT_TRUE(ReadInternetText(out, L"BRISQUEL", L"lyrics.example.invalid", 80, L"/echo?q=1", L"", false, 3000, settings));
    // A proxy sees the whole address in the request line (the default port may be spelt out).
    auto line = [&] { return out.substr(0, out.find(L'\n')); };
    auto without_port = [](std::wstring s) {
        size_t p = s.find(L":80/");
        return p == std::wstring::npos ? s : s.erase(p, 3);
    };
    EXPECT_EQ(without_port(line()), L"GET http://lyrics.example.invalid/echo?q=1");
    ASSERT_TRUE(ReadInternetTextFromUrl(out, L"BRISQUEL", L"http://lyrics.example.invalid/echo", 3000, settings));
    EXPECT_EQ(without_port(line()), L"GET http://lyrics.example.invalid/echo");
}

TEST_F(HttpTest, FailedSendLogsThePathWithoutQueryValues) {
    // A port that was just free: nothing listens there.
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the system choose a free one at bind(), and getsockname() reads it back
    // in network byte order, hence the ntohs() below. The socket never listens and is closed
    // before the fetch, so the connection is refused.
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, (sockaddr*)&a, sizeof(a));
    int len = sizeof(a);
    getsockname(s, (sockaddr*)&a, &len);
    closesocket(s);
    std::wstring out = L"before";
    EXPECT_FALSE(ReadInternetText(out, L"BRISQUEL", L"127.0.0.1", ntohs(a.sin_port),
                                  L"/api.php?auth=brisquel&key=80417391720-abc&q=Song", L"", false, 1000, settings));
    EXPECT_EQ(out, L"before");
    // Parameter names stay readable while each value is masked, whatever the name.
    EXPECT_EQ(Log(), std::vector<string8>{"HttpSendRequest failed. /api.php?auth=***&key=***&q=***"});

    cfg_verbose_log = 0;
    EXPECT_FALSE(Get(out, L"/reply?reason=Nope"));
    EXPECT_TRUE(Log().empty());  // quiet unless verbose logging is on
}

TEST_F(HttpTest, AssumedCodePageForUndecidedBytes) {
    // "Привет" in windows-1251.
    const wchar_t* path = L"/reply?hex=cff0e8e2e5f2";
    std::wstring out;
    settings.assume_code_page = true;
    settings.code_page = 1251;
    ASSERT_TRUE(Get(out, path));
    EXPECT_EQ(out, L"\u041f\u0440\u0438\u0432\u0435\u0442");
    settings.code_page = 1252;
    ASSERT_TRUE(Get(out, path));
    EXPECT_EQ(out, L"\u00cf\u00f0\u00e8\u00e2\u00e5\u00f2");
    // Marked or valid UTF-8 replies ignore the switch.
    ASSERT_TRUE(Get(out, L"/reply?hex=c3a9"));
    EXPECT_EQ(out, L"\u00e9");
}

TEST(DecodeTextBytes, MarksUtf8TestAndCodePage) {
    // Rows with code page 0 are settled by a byte order mark or are empty. In the others the page
    // matters only if the bytes are not valid UTF-8: C3 A9 stays one character despite 1252, while
    // E9 74 E9 is decoded by it.
    struct { std::vector<uint8_t> bytes; unsigned cp; std::wstring text; } cases[] = {
        {{0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42}, 0, L"AB"},
        {{0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}, 0, L"AB"},
        {{0xFF, 0xFE, 0x41, 0x00, 0x42}, 0, L"A"},  // odd last byte dropped
        {{0xFF, 0xFE, 0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, 0, L"A"},
        {{0xFF, 0xFE}, 0, L""},
        {{0xEF, 0xBB, 0xBF, 0xC3, 0xA9}, 0, L"\u00e9"},
        {{0xEF, 0xBB, 0xBF}, 0, L""},
        {{0xC3, 0xA9}, 1252, L"\u00e9"},
        {{0xC3, 0xA9, 0x00, 0x41}, 1252, L"\u00e9"},       // bytes after a zero are dropped
        {{'a', 'b', 'c'}, 1252, L"abc"},                  // pure ASCII through the code page
        {{0xE9, 0x74, 0xE9}, 1252, L"\u00e9t\u00e9"},     // not UTF-8
        {{0xE9, 0x74, 0x00, 0xE9}, 1252, L"\u00e9t"},
        {{0xFF}, 1252, L"\u00ff"},
        {{}, 0, L""},
    };
    for (auto& c : cases) {
        std::vector<uint8_t> b = c.bytes;
        size_t n = b.size();
        // Two zero bytes follow the text but are not counted in n, room for a terminator of either
        // one byte or one UTF-16 unit. They also keep data() from being null in the empty case.
        b.push_back(0);
        b.push_back(0);
        EXPECT_EQ(DecodeTextBytes(b.data(), n, c.cp), c.text) << n;
    }
}

TEST(HostPort, SplitAndLogForm) {
    // For refused rows the server and port columns are fillers that are not compared. 65536 is one
    // more than 16 bits hold and would wrap to 0. In the bracketed rows, only a colon after the
    // closing bracket starts a port.
    struct { const wchar_t* in; bool ok; const wchar_t* server; uint16_t port; } cases[] = {
        {L"www.example.com", true, L"www.example.com", 80}, {L"127.0.0.1:8080", true, L"127.0.0.1", 8080},
        {L"host:", false, L"", 80}, {L"host:0", false, L"", 80}, {L"host:65536", false, L"", 80},
        {L"host:8a", false, L"", 80}, {L"[::1]", true, L"[::1]", 80}, {L"[::1]:81", true, L"[::1]", 81}};
    for (auto& c : cases) {
        std::wstring server;
        uint16_t port = 80;
        EXPECT_EQ(SplitHostPort(c.in, server, port), c.ok) << fb_utf8(c.in);
        if (c.ok) {
            EXPECT_EQ(server, c.server);
            EXPECT_EQ(port, c.port);
        }
    }
    EXPECT_EQ(PathForLog(L"/a/b"), "/a/b");
    // A parameter without an equals sign is kept as it is, an empty value is masked like a full
    // one, and the fragment is dropped together with the value before it.
    EXPECT_EQ(PathForLog(L"/s?k=v&flag&x=&y=1#frag"), "/s?k=***&flag&x=***&y=***");
}

// ---------------------------------------------------------------------------------------------------------
// Lyric files

namespace {
std::wstring WriteBytes(const std::wstring& name, const std::vector<uint8_t>& bytes) {
    std::wstring path = test_scratch_path(L"lyric_files") + L"\\" + name;
    // Binary mode keeps the bytes exact, and trunc clears what an earlier run left behind. The
    // stream is flushed and closed when the function returns, so the loader finds a complete file.
    std::ofstream f(path.c_str(), std::ios::binary | std::ios::trunc);
    f.write((const char*)bytes.data(), bytes.size());
    return path;
}
int g_lookups = 0;
int g_lookup_answer = -1;
bool g_lookup_fails = false;
// Stands in for the association store. It counts its calls, so tests can tell whether the store
// was asked at all, and it hands out the answer even when it reports failure. -1 means that no
// code page is known.
bool FakeAssociationLookup(const std::wstring&, int& code_page) {
    g_lookups++;
    code_page = g_lookup_answer;
    return !g_lookup_fails;
}
}  // namespace

TEST_F(HttpTest, LyricFileSizes) {
    // The limits are inclusive: 1 to 32768 bytes load, while an empty file and one of 32769 bytes
    // are refused.
    struct { size_t size; bool ok; } cases[] = {{0, false}, {1, true}, {32768, true}, {32769, false}};
    for (auto& c : cases) {
        std::wstring path = WriteBytes(L"size" + std::to_wstring(c.size) + L".lrc", std::vector<uint8_t>(c.size, 'x'));
        std::wstring out = L"before";
        EXPECT_EQ(LoadLyricFile(path, out, settings, false), c.ok) << c.size;
        EXPECT_EQ(out, c.ok ? std::wstring(c.size, L'x') : L"before");
    }
    std::wstring out = L"before";
    // A missing file and an empty path fail in the same way, without touching out.
    EXPECT_FALSE(LoadLyricFile(test_scratch_path(L"lyric_files") + L"\\missing.lrc", out, settings, true));
    EXPECT_FALSE(LoadLyricFile(L"", out, settings, true));
    EXPECT_EQ(out, L"before");
    EXPECT_TRUE(Log().empty());  // the loader never logs
}

TEST_F(HttpTest, LyricFileAssociationCodePage) {
    // The lookup is set for the whole process and not for the fixture, so it is taken out again at
    // the end of the test.
    SetAssociationCodePageLookup(FakeAssociationLookup);
    // C4 opens a two-byte sequence that E3 cannot continue, so these bytes are not UTF-8 and the
    // loader needs a code page.
    std::wstring gbk = WriteBytes(L"gbk.lrc", {0xC4, 0xE3, 0xBA, 0xC3});  // "你好" in code page 936
    std::wstring utf8 = WriteBytes(L"utf8.lrc", {0xC3, 0xA9});
    settings.assume_code_page = true;
    settings.code_page = 1252;
    std::wstring out;

    g_lookups = 0;
    g_lookup_answer = 936;
    ASSERT_TRUE(LoadLyricFile(gbk, out, settings, true));
    EXPECT_EQ(out, L"\u4f60\u597d");  // the association's code page beats the assumed one
    EXPECT_EQ(g_lookups, 1);
    // With false as the last argument the association is not consulted. The count stays at 1, and
    // the assumed 1252 yields four characters where 936 gave two.
    ASSERT_TRUE(LoadLyricFile(gbk, out, settings, false));
    EXPECT_EQ(out, L"\u00c4\u00e3\u00ba\u00c3");
    EXPECT_EQ(g_lookups, 1);

    g_lookup_answer = -1;  // no association, or none with a code page: the switch decides
    ASSERT_TRUE(LoadLyricFile(gbk, out, settings, true));
    EXPECT_EQ(out, L"\u00c4\u00e3\u00ba\u00c3");

    ASSERT_TRUE(LoadLyricFile(utf8, out, settings, true));
    EXPECT_EQ(out, L"\u00e9");
    // The second lookup came from the load that was answered with -1. The UTF-8 file added none,
    // although its last argument allowed it.
    EXPECT_EQ(g_lookups, 2);  // decided bytes never open the store

    g_lookup_fails = true;
    out = L"before";
    // A lookup that fails is not the same as one that finds nothing: the load fails and does not
    // fall back to the assumed code page.
    EXPECT_FALSE(LoadLyricFile(gbk, out, settings, true));
    EXPECT_EQ(out, L"before");
    g_lookup_fails = false;
    SetAssociationCodePageLookup(nullptr);
}
