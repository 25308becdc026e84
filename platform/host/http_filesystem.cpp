// The player's filesystem for http:// and https:// addresses, over WinINet: one GET per open, the reply's
// content type and length, reading forward only. Blocking WinINet calls run on a pool thread so that an
// abort returns at once; an abandoned call ends by itself through WinINet's time-outs and only then lets
// go of its handles. Messages name the server only: the rest of an address may carry keys.
#include "host.h"
#include <memory>
#include <wininet.h>

namespace host {
namespace {

const DWORD kConnectTimeoutMs = 15000;
const DWORD kTransferTimeoutMs = 30000;
const DWORD kReadChunk = 16384;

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

[[noreturn]] void throw_network_error(DWORD error, const string8& server) {
    switch (error) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
        throw exception_io_not_found("Cannot find the server " + server);
    case ERROR_INTERNET_CANNOT_CONNECT:
        throw exception_io("Cannot connect to " + server);
    case ERROR_INTERNET_TIMEOUT:
        throw exception_io("The server " + server + " did not answer in time");
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
        throw exception_io("The connection to " + server + " was lost");
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
    case ERROR_INTERNET_INVALID_URL:
        throw exception_io("Invalid address");
    default:
        throw exception_io("Network error " + std::to_string(error) + " with " + server);
    }
}

// The WinINet handles of one GET, shared with a call in flight.
struct http_connection {
    HINTERNET session = nullptr;
    HINTERNET request = nullptr;
    ~http_connection() {
        if (request) InternetCloseHandle(request);
        if (session) InternetCloseHandle(session);
    }
};
typedef std::shared_ptr<http_connection> connection_ptr;

struct pending_call {
    std::function<void()> work;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~pending_call() {
        if (done) CloseHandle(done);
    }
};

DWORD WINAPI run_pending_call(void* param) {
    auto* holder = static_cast<std::shared_ptr<pending_call>*>(param);
    std::shared_ptr<pending_call> call = std::move(*holder);
    delete holder;
    try {
        call->work();  // results travel in what it captured
    } catch (...) {
    }
    SetEvent(call->done);
    return 0;
}

// Runs work on a pool thread and waits for it, or throws exception_aborted as soon as abort is set (the
// work then finishes on its own, keeping alive what it captured).
void run_abortable(std::function<void()> work, abort_callback& abort) {
    abort.check();
    auto call = std::make_shared<pending_call>();
    if (!call->done) throw exception_win32(GetLastError());
    call->work = std::move(work);
    auto* holder = new std::shared_ptr<pending_call>(call);
    if (!QueueUserWorkItem(run_pending_call, holder, WT_EXECUTELONGFUNCTION)) {
        DWORD e = GetLastError();
        delete holder;
        throw exception_win32(e);
    }
    HANDLE wait[2] = {call->done, abort.get_abort_event()};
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
    DWORD status = 0;
    string8 content_type;
    uint64_t size = filesize_invalid;
};

connection_ptr open_address(const string8& url, abort_callback& abort, open_result& out) {
    // A control character would end the request line early or add header lines of its own.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) throw exception_io("Invalid address");
    auto conn = std::make_shared<http_connection>();
    auto result = std::make_shared<open_result>();
    std::wstring wide = fb_utf16(url);
    run_abortable(
        [conn, result, wide] {
            conn->session = InternetOpenW(L"fbhost/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
            if (!conn->session) {
                result->error = GetLastError();
                return;
            }
            DWORD t = kConnectTimeoutMs;
            InternetSetOptionW(conn->session, INTERNET_OPTION_CONNECT_TIMEOUT, &t, sizeof(t));
            t = kTransferTimeoutMs;
            InternetSetOptionW(conn->session, INTERNET_OPTION_SEND_TIMEOUT, &t, sizeof(t));
            InternetSetOptionW(conn->session, INTERNET_OPTION_RECEIVE_TIMEOUT, &t, sizeof(t));
            DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                          INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTH;
            conn->request = InternetOpenUrlW(conn->session, wide.c_str(), nullptr, 0, flags, 0);
            if (!conn->request) {
                result->error = GetLastError();
                return;
            }
            DWORD status = 0, len = sizeof(status), index = 0;
            if (HttpQueryInfoW(conn->request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, &index))
                result->status = status;
            result->content_type = query_header(conn->request, HTTP_QUERY_CONTENT_TYPE);
            string8 length = query_header(conn->request, HTTP_QUERY_CONTENT_LENGTH);
            if (!length.empty() && length.find_first_not_of("0123456789") == string8::npos && length.size() < 20)
                result->size = strtoull(length.c_str(), nullptr, 10);
        },
        abort);
    string8 server = server_of(url);
    if (result->error) throw_network_error(result->error, server);
    if (result->status == 404 || result->status == 410)
        throw exception_io_not_found("HTTP error " + std::to_string(result->status) + " from " + server);
    if (result->status < 200 || result->status > 299)
        throw exception_io("HTTP error " + std::to_string(result->status) + " from " + server);
    out = *result;
    return conn;
}

class http_file : public file {
public:
    http_file(string8 url, connection_ptr conn, const open_result& info)
        : m_url(std::move(url)), m_server(server_of(m_url)), m_conn(std::move(conn)), m_type(info.content_type), m_size(info.size) {}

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
        connection_ptr conn = open_address(m_url, abort, info);
        m_conn = conn;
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
    struct read_result {
        DWORD error = 0;
        std::vector<uint8_t> data;
    };

    void fill(abort_callback& abort) {
        if (m_broken == broken_aborted) throw exception_aborted();
        if (m_broken == broken_failed) throw exception_io("The connection to " + m_server + " was lost");
        auto conn = m_conn;
        auto result = std::make_shared<read_result>();
        try {
            run_abortable(
                [conn, result] {
                    result->data.resize(kReadChunk);
                    DWORD got = 0;
                    if (!InternetReadFile(conn->request, result->data.data(), kReadChunk, &got)) {
                        result->error = GetLastError();
                        got = 0;
                    }
                    result->data.resize(got);
                },
                abort);
        } catch (const exception_aborted&) {
            m_broken = broken_aborted;  // the call in flight still owns the connection's read position
            throw;
        }
        if (result->error) {
            m_broken = broken_failed;
            throw_network_error(result->error, m_server);
        }
        m_buffer.swap(result->data);
        m_buffer_pos = 0;
        if (m_buffer.empty()) m_eof = true;
    }

    string8 m_url;
    string8 m_server;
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
        connection_ptr conn = open_address(path, abort, info);
        out = fb_new<http_file>(string8(path), conn, info);
    }
    void remove(const char*, abort_callback&) override { throw exception_io_denied(); }
    void move(const char*, const char*, abort_callback&) override { throw exception_io_denied(); }
    bool is_remote(const char*) override { return true; }
    void get_stats(const char* path, t_filestats& stats, bool& is_writeable, abort_callback& abort) override {
        open_result info;
        open_address(path, abort, info);
        stats = t_filestats();
        stats.m_size = info.size;
        is_writeable = false;
    }
    void create_directory(const char*, abort_callback&) override { throw exception_io_denied(); }
    void list_directory(const char*, directory_callback&, abort_callback&) override { throw exception_io_denied(); }
    bool supports_content_types() override { return true; }
    bool relative_path_create(const char*, const char*, string8&) override { return false; }
    bool relative_path_parse(const char*, const char*, string8&) override { return false; }
};

host_service<http_filesystem> g_http_filesystem("http:// files (WinINet)");

}  // namespace
}  // namespace host
