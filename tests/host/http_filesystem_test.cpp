// The player's http:// files over real WinINet against the fake server (fake_http_server.py): time-outs,
// redirects, and how soon a request ends once its caller is done with it, also when the server is not.
#include <gtest/gtest.h>
#include "fb/services.h"
#include "host.h"
#include "left_reply.h"
#include "test_paths.h"
#include <chrono>
#include <functional>
#include <thread>

extern "C" foobar2000_client* foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

namespace {

const DWORD kTimeoutMs = 1000;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

string8 base() { return "http://127.0.0.1:" + std::to_string(test_server_port()); }

string8 read_all(file_ptr& f, abort_callback& abort, size_t limit = SIZE_MAX) {
    string8 out;
    char buf[4096];
    while (out.size() < limit) {
        size_t got = f->read(buf, std::min(sizeof(buf), limit - out.size()), abort);
        if (!got) break;
        out.append(buf, got);
    }
    return out;
}

string8 fetch(const string8& path) {
    abort_callback_dummy abort;
    file_ptr f;
    filesystem::g_open_read(f, (base() + path).c_str(), abort);
    return read_all(f, abort);
}

// "loop" or "tls" of the server's counters.
int server_count(const char* name) { return (int)report_number(fetch("/stats"), name); }

// Sets the abort after ms from another thread for as long as it lives.
class abort_later {
public:
    explicit abort_later(DWORD ms) : m_thread([this, ms] {
        if (WaitForSingleObject(m_cancel, ms) == WAIT_TIMEOUT) {
            m_when = std::chrono::steady_clock::now();
            abort.abort();
        }
    }) {}
    ~abort_later() {
        SetEvent(m_cancel);
        m_thread.join();
        CloseHandle(m_cancel);
    }
    // Seconds from the abort until now.
    double since_abort() const { return seconds_since(m_when); }
    abort_callback_impl abort;

private:
    HANDLE m_cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::chrono::steady_clock::time_point m_when = std::chrono::steady_clock::now();
    std::thread m_thread;
};

}  // namespace

class HttpFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        host::player_host::settings s;
        s.profile_dir = test_scratch_path(L"http_files");
        s.http_connect_timeout_ms = kTimeoutMs;
        s.http_transfer_timeout_ms = kTimeoutMs;
        s_host = new host::player_host(s);
        s_host->add_component(&foobar2000_get_interface, GetModuleHandleW(nullptr), "http_test.dll");
        s_host->start();
    }
    static void TearDownTestSuite() {
        delete s_host;
        s_host = nullptr;
    }
    void SetUp() override { ASSERT_NE(test_server_port(), 0) << "run through scripts/with-server"; }

    static host::player_host* s_host;
};
host::player_host* HttpFiles::s_host = nullptr;

// A server that stops answering ends the wait after the transfer time-out, and is said to be late.
TEST_F(HttpFiles, StallsEndWithinTheTransferTimeout) {
    abort_callback_dummy abort;
    file_ptr f;
    string8 late = "The server 127.0.0.1:" + std::to_string(test_server_port()) + " did not answer in time";
    auto start = std::chrono::steady_clock::now();
    try {
        filesystem::g_open_read(f, (base() + "/reply?stall=20&stall_at=headers&text=late").c_str(), abort);
        ADD_FAILURE() << "a stalled reply opened";
    } catch (const exception_io& e) {
        EXPECT_EQ(string8(e.what()), late);
    }
    EXPECT_LT(seconds_since(start), 3.0 * kTimeoutMs / 1000);

    filesystem::g_open_read(f, (base() + "/reply?stall=20&stall_at=body&size=2000").c_str(), abort);
    start = std::chrono::steady_clock::now();
    try {
        read_all(f, abort);
        ADD_FAILURE() << "a stalled body ended";
    } catch (const exception_io& e) {
        EXPECT_EQ(string8(e.what()), late);
    }
    EXPECT_LT(seconds_since(start), 3.0 * kTimeoutMs / 1000);
    EXPECT_THROW(read_all(f, abort), exception_io);  // and it stays failed
}

// The server would go on sending, and would keep the connection for another request: the caller leaves
// after the bytes it wanted, or at an abort, without waiting for WinINet to read the rest.
TEST_F(HttpFiles, CallerLeavesBigRepliesAtOnce) {
    for (const char* body : {"size=200000000", "size=200000000&chunked=1"}) {
        SCOPED_TRACE(body);
        string8 address = base() + "/reply?keep=1&" + body;
        auto start = std::chrono::steady_clock::now();
        {
            abort_callback_dummy abort;
            file_ptr f;
            filesystem::g_open_read(f, address.c_str(), abort);
            EXPECT_EQ(read_all(f, abort, 65536).size(), 65536u);
        }
        EXPECT_LT(seconds_since(start), 3.0);

        // Reading on until an abort.
        abort_later later(300);
        start = std::chrono::steady_clock::now();
        {
            file_ptr f;
            filesystem::g_open_read(f, address.c_str(), later.abort);
            EXPECT_THROW(read_all(f, later.abort), exception_aborted);
        }
        EXPECT_LT(later.since_abort(), 1.0);
        EXPECT_LT(seconds_since(start), 3.0);
    }
}

// A reply its reader leaves (it took what it wanted, it was aborted, or the open refused the reply) must
// not go on being read: the connection is closed, so the server stops sending. The server's send buffer
// is small, so that what it sends ahead of the reader is bounded.
TEST_F(HttpFiles, ALeftReplyStopsBeingSent) {
    enum left_how { capped, aborted, refused };
    const struct {
        const char* body;
        left_how how;
    } cases[] = {
        {"size=200000000", capped},          {"size=200000000", aborted},
        {"size=200000000&keep=1", capped},   {"size=200000000&keep=1", aborted},
        {"size=200000000&chunked=1", capped}, {"size=200000000&chunked=1", aborted},
        {"size=200000000&code=404&reason=Not%20Found&keep=1", refused},
    };
    int n = 0;
    for (auto& c : cases) {
        string8 name = "left" + std::to_string(n++);
        SCOPED_TRACE(string8(c.body) + (c.how == capped ? " capped" : c.how == aborted ? " aborted" : " refused"));
        string8 address = base() + "/reply?watch=" + name + "&sndbuf=65536&" + c.body;
        {
            abort_later later(c.how == aborted ? 300 : INFINITE);
            file_ptr f;
            if (c.how == refused) {
                EXPECT_THROW(filesystem::g_open_read(f, address.c_str(), later.abort), exception_io_not_found);
            } else {
                filesystem::g_open_read(f, address.c_str(), later.abort);
                if (c.how == aborted) EXPECT_THROW(read_all(f, later.abort), exception_aborted);
                else EXPECT_EQ(read_all(f, later.abort, 65536).size(), 65536u);
            }
        }
        left_reply r = ask_left_reply(fetch, name);
        EXPECT_LE(r.after, 1 << 20) << r.report;
        EXPECT_TRUE(r.gone_ms >= 0 && r.gone_ms <= 1000) << r.report;
    }
}

TEST_F(HttpFiles, AnAbortEndsAStalledRequestAtOnce) {
    {
        abort_later later(300);
        file_ptr f;
        EXPECT_THROW(filesystem::g_open_read(f, (base() + "/reply?stall=20&stall_at=headers").c_str(), later.abort),
                     exception_aborted);
        EXPECT_LT(later.since_abort(), 1.0);
    }
    {
        abort_later later(300);
        file_ptr f;
        filesystem::g_open_read(f, (base() + "/reply?stall=20&stall_at=body&size=2000").c_str(), later.abort);
        EXPECT_THROW(read_all(f, later.abort), exception_aborted);
        f.release();
        EXPECT_LT(later.since_abort(), 1.0);
    }
}

TEST_F(HttpFiles, RedirectsAreFollowedFiveTimesAtMost) {
    for (const char* code : {"301", "302", "303", "307", "308"}) EXPECT_EQ(fetch(string8("/hops?n=1&code=") + code), "arrived") << code;
    EXPECT_EQ(fetch("/hops?n=5"), "arrived");
    EXPECT_EQ(fetch("/redirect?to=" + base() + "/reply%3Ftext%3Dfar"), "far");  // an absolute address

    abort_callback_dummy abort;
    file_ptr f;
    EXPECT_THROW(filesystem::g_open_read(f, (base() + "/hops?n=6").c_str(), abort), exception_io);
    int loops = server_count("loop");
    try {
        filesystem::g_open_read(f, (base() + "/loop?key=secret").c_str(), abort);
        ADD_FAILURE() << "a redirect loop opened";
    } catch (const exception_io& e) {
        EXPECT_EQ(string8(e.what()).find("secret"), string8::npos) << e.what();
    }
    EXPECT_EQ(server_count("loop") - loops, 6);  // the first request and five redirects
}

TEST_F(HttpFiles, RedirectsLeadToHttpAddressesOnly) {
    abort_callback_dummy abort;
    file_ptr f;
    for (const char* to : {"ftp://127.0.0.1/x", "file:///c:/windows/win.ini", "mailto:someone@example.invalid", "//"}) {
        EXPECT_THROW(filesystem::g_open_read(f, (base() + "/redirect?to=" + to).c_str(), abort), exception_io) << to;
    }
    // https:// is this filesystem's too: the redirect is followed (and the server then fails the handshake).
    int tls = server_count("tls");
    string8 secure = "https://127.0.0.1:" + std::to_string(test_server_port()) + "/reply";
    EXPECT_THROW(filesystem::g_open_read(f, (base() + "/redirect?to=" + secure).c_str(), abort), exception_io);
    EXPECT_GE(server_count("tls") - tls, 1);
}

// Audio streams play for minutes: only each receive is bounded, not the reply as a whole.
TEST_F(HttpFiles, SlowStreamsGoOn) {
    abort_callback_dummy abort;
    file_ptr f;
    filesystem::g_open_read(f, (base() + "/reply?size=5&drip=body&drip_interval=0.4").c_str(), abort);
    EXPECT_EQ(read_all(f, abort), "abcde");
}
