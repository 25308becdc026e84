// The player's filesystem for http:// and https:// addresses, over WinINet: one GET per open (following up
// to five redirects to http:// or https:// addresses), the reply's content type and length, reading forward
// only. Each open has a worker thread of its own that makes the blocking WinINet calls, so that an abort
// returns at once, and that closes the handles at the end. A reply left unread (the caller had what it
// wanted, or gave up, or the open failed) is cut before its request is closed, so that WinINet does not
// read the rest first and the server stops sending. Messages name the server only: the rest of an
// address may carry keys.
#include "host.h"
#include "win32/http_address.h"
#include "win32/reply_cutter.h"
#include "win32/serial_worker.h"
#include <chrono>
#include <memory>
#include <vector>
#include <wininet.h>

namespace host {
namespace {

const DWORD kReadChunk = 16384;
// How long the player waits, when it quits, for handles still being closed.
const DWORD kCloseWaitMs = 2000;

bool is_http_address(const char* path) {
    return path && (_strnicmp(path, "http://", 7) == 0 || _strnicmp(path, "https://", 8) == 0);
}

string8 server_of(const string8& url) {
    size_t start = url.find("://");
    start = start == string8::npos ? 0 : start + 3;
    size_t end = url.find_first_of("/?#", start);
    string8 server = url.substr(start, end == string8::npos ? string8::npos : end - start);
    size_t at = server.rfind('@');
    return at == string8::npos ? server : server.substr(at + 1);
}

// error ended a call that took waited_ms, under a transfer time-out of timeout_ms.
[[noreturn]] void throw_network_error(DWORD error, const string8& server, DWORD waited_ms = 0, DWORD timeout_ms = 0) {
    // A receive time-out ends the call with ERROR_INTERNET_CONNECTION_ABORTED under Wine: only how long
    // the call lasted tells it from a connection the server dropped.
    bool waited_out = timeout_ms && waited_ms >= timeout_ms;
    switch (error) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
        throw exception_io_not_found("Cannot find the server " + server);
    case ERROR_INTERNET_CANNOT_CONNECT:
        throw exception_io("Cannot connect to " + server);
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case WSAETIMEDOUT:
        if (!waited_out) throw exception_io("The connection to " + server + " was lost");
        [[fallthrough]];
    case ERROR_INTERNET_TIMEOUT:
        throw exception_io("The server " + server + " did not answer in time");
    case ERROR_INTERNET_CONNECTION_RESET:
        throw exception_io("The connection to " + server + " was lost");
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
    case ERROR_INTERNET_INVALID_URL:
        throw exception_io("Invalid address");
    case ERROR_HTTP_REDIRECT_FAILED:
        throw exception_io("Too many redirects, or a redirect to an unsupported address, from " + server);
    default:
        throw exception_io("Network error " + std::to_string(error) + " with " + server);
    }
}

DWORD ms_since(std::chrono::steady_clock::time_point start) {
    return (DWORD)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

struct timeouts {
    DWORD connect;
    DWORD transfer;
};

void set_timeouts(HINTERNET h, const timeouts& t) {
    DWORD v = t.connect;
    InternetSetOptionW(h, INTERNET_OPTION_CONNECT_TIMEOUT, &v, sizeof(v));
    v = t.transfer;
    InternetSetOptionW(h, INTERNET_OPTION_SEND_TIMEOUT, &v, sizeof(v));
    InternetSetOptionW(h, INTERNET_OPTION_RECEIVE_TIMEOUT, &v, sizeof(v));
}

// The WinINet handles of one GET (the request closes first), with those of the redirects that led to it.
// Only the connection's worker touches them.
struct http_handles {
    win32::inet_handle session;
    std::vector<win32::inet_handle> spent;
    win32::inet_handle connection;
    win32::inet_handle request;
    win32::reply_cutter cutter;  // the request's
    bool finished = false;       // its reply was read to the end

    // Cuts a reply left unread, then closes.
    ~http_handles() {
        if (request && !finished) cutter.cut();
    }
};

// Runs work on the worker and waits for it, or throws exception_aborted as soon as abort is set (the work
// then finishes on its own, keeping alive what it captured).
void run_abortable(win32::serial_worker& worker, std::function<void()> work, abort_callback& abort) {
    abort.check();
    win32::unique_handle done = worker.post(std::move(work));
    if (!done) throw exception_win32(GetLastError());
    HANDLE wait[2] = {done.get(), abort.get_abort_event()};
    for (;;) {
        DWORD r = WaitForMultipleObjects(wait[1] ? 2 : 1, wait, FALSE, 100);
        if (r == WAIT_OBJECT_0) return;
        if (abort.is_aborting()) throw exception_aborted();
        if (r == WAIT_FAILED) Sleep(10);
    }
}

string8 query_header(HINTERNET request, DWORD which) {
    wchar_t buf[1024];
    DWORD len = sizeof(buf);
    DWORD index = 0;
    if (!HttpQueryInfoW(request, which, buf, &len, &index)) return {};
    return fb_utf8(buf, len / sizeof(wchar_t));
}

struct open_result {
    DWORD error = 0;
    DWORD waited_ms = 0;  // how long the failed call lasted
    DWORD status = 0;
    string8 content_type;
    uint64_t size = filesize_invalid;
};

// Sends the GET and follows redirects, on the worker.
void send_request(http_handles& h, const std::wstring& url, const timeouts& t, open_result& result) {
    h.session.reset(InternetOpenW(L"fbhost/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!h.session) {
        result.error = GetLastError();
        return;
    }
    set_timeouts(h.session.get(), t);
    std::wstring current = url;
    for (int redirects = 0;; redirects++) {
        win32::http_address a;
        if (!win32::parse_http_address(current, a)) {
            result.error = redirects ? ERROR_HTTP_REDIRECT_FAILED : ERROR_INTERNET_INVALID_URL;
            return;
        }
        if (h.request) {
            h.cutter.cut();  // the redirect's own body is not read
            h.spent.push_back(std::move(h.request));
        }
        if (h.connection) h.spent.push_back(std::move(h.connection));
        h.connection.reset(InternetConnectW(h.session.get(), a.host.c_str(), a.port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
        if (!h.connection) {
            result.error = GetLastError();
            return;
        }
        // Set on every handle: Wine takes the time-outs of a request from the request itself.
        set_timeouts(h.connection.get(), t);
        DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_UI |
                      INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTH | INTERNET_FLAG_NO_AUTO_REDIRECT;
        if (a.scheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
        h.request.reset(HttpOpenRequestW(h.connection.get(), L"GET", a.path.c_str(), nullptr, nullptr, nullptr, flags, 0));
        if (!h.request) {
            result.error = GetLastError();
            return;
        }
        h.cutter.set_timeouts(h.request.get(), t.connect, t.transfer);
        auto start = std::chrono::steady_clock::now();
        if (!HttpSendRequestW(h.request.get(), nullptr, 0, nullptr, 0)) {
            result.error = GetLastError();
            result.waited_ms = ms_since(start);
            return;
        }
        std::wstring next;
        if (!win32::redirect_location(h.request.get(), current, next, result.status)) break;
        if (redirects == win32::kMaxRedirects) {
            result.error = ERROR_HTTP_REDIRECT_FAILED;
            return;
        }
        current = next;
    }
    result.content_type = query_header(h.request.get(), HTTP_QUERY_CONTENT_TYPE);
    string8 length = query_header(h.request.get(), HTTP_QUERY_CONTENT_LENGTH);
    if (!length.empty() && length.find_first_not_of("0123456789") == string8::npos && length.size() < 20)
        result.size = strtoull(length.c_str(), nullptr, 10);
}

// One GET: its handles and the worker that owns them. Dropping it closes the handles on the worker.
class http_connection {
public:
    http_connection() : m_handles(std::make_shared<http_handles>()) {}
    ~http_connection() {
        m_worker.post([h = std::move(m_handles)]() mutable { h.reset(); });
    }
    http_connection(const http_connection&) = delete;
    http_connection& operator=(const http_connection&) = delete;

    void open(const string8& url, const timeouts& t, abort_callback& abort, open_result& out) {
        auto result = std::make_shared<open_result>();
        run_abortable(
            m_worker, [h = m_handles, result, wide = fb_utf16(url), t] { send_request(*h, wide, t, *result); }, abort);
        string8 server = server_of(url);
        if (result->error) throw_network_error(result->error, server, result->waited_ms, t.transfer);
        if (result->status == 404 || result->status == 410)
            throw exception_io_not_found("HTTP error " + std::to_string(result->status) + " from " + server);
        if (result->status < 200 || result->status > 299)
            throw exception_io("HTTP error " + std::to_string(result->status) + " from " + server);
        out = *result;
    }

    // Up to kReadChunk bytes into data (none at the end); error gets the code of a failed read and
    // waited_ms how long that read lasted.
    void read(std::vector<uint8_t>& data, DWORD& error, DWORD& waited_ms, abort_callback& abort) {
        struct read_result {
            DWORD error = 0;
            DWORD waited_ms = 0;
            std::vector<uint8_t> data;
        };
        auto result = std::make_shared<read_result>();
        run_abortable(
            m_worker,
            [h = m_handles, result] {
                result->data.resize(kReadChunk);
                DWORD got = 0;
                auto start = std::chrono::steady_clock::now();
                if (!InternetReadFile(h->request.get(), result->data.data(), kReadChunk, &got)) {
                    result->error = GetLastError();
                    result->waited_ms = ms_since(start);
                    got = 0;
                } else if (got == 0) {
                    h->finished = true;
                }
                result->data.resize(got);
            },
            abort);
        error = result->error;
        waited_ms = result->waited_ms;
        data.swap(result->data);
    }

private:
    std::shared_ptr<http_handles> m_handles;
    win32::serial_worker m_worker;
};
typedef std::unique_ptr<http_connection> connection_ptr;

connection_ptr open_address(const string8& url, const timeouts& t, abort_callback& abort, open_result& out) {
    // A control character would end the request line early or add header lines of its own.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) throw exception_io("Invalid address");
    auto conn = std::make_unique<http_connection>();
    conn->open(url, t, abort, out);
    return conn;
}

class http_file : public file {
public:
    http_file(string8 url, const timeouts& t, connection_ptr conn, const open_result& info)
        : m_url(std::move(url)), m_server(server_of(m_url)), m_timeouts(t), m_conn(std::move(conn)), m_type(info.content_type),
          m_size(info.size) {}

    size_t read(void* buffer, size_t n, abort_callback& abort) override {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        size_t done = 0;
        while (done < n) {
            if (m_buffer_pos < m_buffer.size()) {
                size_t k = std::min(n - done, m_buffer.size() - m_buffer_pos);
                memcpy(out + done, m_buffer.data() + m_buffer_pos, k);
                m_buffer_pos += k;
                done += k;
                continue;
            }
            if (m_eof) break;
            fill(abort);
        }
        m_position += done;
        return done;
    }
    void write(const void*, size_t, abort_callback&) override { throw exception_io_denied(); }
    uint64_t get_size(abort_callback&) override { return m_size; }
    uint64_t get_position(abort_callback&) override { return m_position; }
    void seek(uint64_t position, abort_callback& abort) override {
        if (position == m_position) return;
        if (position == 0) return reopen(abort);
        throw exception_io_object_not_seekable();
    }
    bool can_seek() override { return false; }
    bool get_content_type(string8& out) override {
        if (m_type.empty()) return false;
        out = m_type;
        return true;
    }
    bool is_remote() override { return true; }
    t_filestats get_stats(abort_callback&) override {
        t_filestats s;
        s.m_size = m_size;
        return s;
    }
    void reopen(abort_callback& abort) override {
        open_result info;
        m_conn = open_address(m_url, m_timeouts, abort, info);
        m_type = info.content_type;
        m_size = info.size;
        m_buffer.clear();
        m_buffer_pos = 0;
        m_position = 0;
        m_eof = false;
        m_broken = broken_none;
    }
    void resize(uint64_t, abort_callback&) override { throw exception_io_denied(); }

private:
    enum broken_state { broken_none, broken_aborted, broken_failed };

    void fill(abort_callback& abort) {
        if (m_broken == broken_aborted) throw exception_aborted();
        if (m_broken == broken_failed) throw exception_io("The connection to " + m_server + " was lost");
        DWORD error = 0, waited_ms = 0;
        try {
            m_conn->read(m_buffer, error, waited_ms, abort);
        } catch (const exception_aborted&) {
            m_broken = broken_aborted;  // the call in flight still owns the connection's read position
            throw;
        }
        if (error) {
            m_broken = broken_failed;
            throw_network_error(error, m_server, waited_ms, m_timeouts.transfer);
        }
        m_buffer_pos = 0;
        if (m_buffer.empty()) m_eof = true;
    }

    string8 m_url;
    string8 m_server;
    timeouts m_timeouts;
    connection_ptr m_conn;
    string8 m_type;
    uint64_t m_size;
    std::vector<uint8_t> m_buffer;
    size_t m_buffer_pos = 0;
    uint64_t m_position = 0;
    bool m_eof = false;
    broken_state m_broken = broken_none;
};

class http_filesystem : public filesystem {
public:
    explicit http_filesystem(player_host& h)
        : m_timeouts{h.host_settings().http_connect_timeout_ms, h.host_settings().http_transfer_timeout_ms} {}
    // Connections still closing get a moment to finish before the player goes on to quit.
    ~http_filesystem() { win32::serial_worker::wait_all(kCloseWaitMs); }

    bool is_our_path(const char* path) override { return is_http_address(path); }
    bool get_canonical_path(const char* path, string8& out) override {
        if (!is_http_address(path)) return false;
        out = path;
        return true;
    }
    bool get_display_path(const char* path, string8& out) override { return get_canonical_path(path, out); }
    void open(file_ptr& out, const char* path, t_open_mode mode, abort_callback& abort) override {
        if (mode != open_mode_read) throw exception_io_denied();
        open_result info;
        connection_ptr conn = open_address(path, m_timeouts, abort, info);
        out = fb_new<http_file>(string8(path), m_timeouts, std::move(conn), info);
    }
    void remove(const char*, abort_callback&) override { throw exception_io_denied(); }
    void move(const char*, const char*, abort_callback&) override { throw exception_io_denied(); }
    bool is_remote(const char*) override { return true; }
    void get_stats(const char* path, t_filestats& stats, bool& is_writeable, abort_callback& abort) override {
        open_result info;
        open_address(path, m_timeouts, abort, info);
        stats = t_filestats();
        stats.m_size = info.size;
        is_writeable = false;
    }
    void create_directory(const char*, abort_callback&) override { throw exception_io_denied(); }
    void list_directory(const char*, directory_callback&, abort_callback&) override { throw exception_io_denied(); }
    bool supports_content_types() override { return true; }
    bool relative_path_create(const char*, const char*, string8&) override { return false; }
    bool relative_path_parse(const char*, const char*, string8&) override { return false; }

private:
    timeouts m_timeouts;
};

host_service<http_filesystem> g_http_filesystem("http:// files (WinINet)");

}  // namespace
}  // namespace host
