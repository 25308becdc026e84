// HTTP text fetch through WinINet, lyric-file reading and the text decoding both share.
#include "sources/http_text.h"
#include "fb/services.h"
#include "config/lyric_config.h"
#include "config/verbose_log.h"
#include "text/string_utils.h"
#include "win32/handles.h"
#include "win32/http_address.h"
#include "win32/reply_cutter.h"
#include "win32/serial_worker.h"
#include <windows.h>
#include <wininet.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <vector>

namespace {

std::atomic<association_code_page_lookup> g_association_lookup{nullptr};

// Handles close child-first, by declaration order.
using win32::inet_handle;

// The code page for bytes that carry no sign of their encoding.
unsigned AssumedCodePage(const lyric_config& settings) {
    return settings.assume_code_page ? (unsigned)settings.code_page : 0u;
}

// The time-outs also go on the connection and the request: some WinINet builds do not hand the internet
// handle's receive and send time-outs down to the socket, and a stalling server would then hold the
// search thread for as long as it likes.
void SetTimeouts(HINTERNET h, int timeout_ms) {
    DWORD t = (DWORD)timeout_ms;
    InternetSetOptionW(h, INTERNET_OPTION_CONNECT_TIMEOUT, &t, sizeof(t));
    InternetSetOptionW(h, INTERNET_OPTION_RECEIVE_TIMEOUT, &t, sizeof(t));
    InternetSetOptionW(h, INTERNET_OPTION_SEND_TIMEOUT, &t, sizeof(t));
}

// The proxy settings a request uses, copied: a request may outlive its caller's wait.
struct proxy_settings {
    int access_type;
    std::wstring address;
    std::wstring user;
    std::wstring password;
};

HINTERNET OpenInternet(const std::wstring& agent, int timeout_ms, const proxy_settings& proxy) {
    int access = proxy.access_type;
    HINTERNET inet = InternetOpenW(agent.c_str(), (DWORD)access, access == INTERNET_OPEN_TYPE_PROXY ? proxy.address.c_str() : nullptr,
                                   nullptr, 0);
    if (!inet) return nullptr;
    SetTimeouts(inet, timeout_ms);
    return inet;
}

enum class text_encoding { utf16_le, utf16_be, utf8_marked, utf8, code_page };

text_encoding EncodingOf(const uint8_t* b, size_t n) {
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return text_encoding::utf16_le;
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return text_encoding::utf16_be;
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return text_encoding::utf8_marked;
    if (LooksLikeUtf8(b, n)) return text_encoding::utf8;
    return text_encoding::code_page;
}

// How a request ended.
enum class fetch_error {
    none, open, connect, request, send, redirect, status_unreadable, status_not_ok, too_long, no_memory, read_failed, abandoned
};

bool IsOk(const wchar_t* s) { return ToLowerAscii(s) == L"ok"; }

// Content-Length as announced (announced: there is one): false for a value that is not a plain number or
// is over the ceiling.
bool ExpectedLength(HINTERNET request, uint32_t& expected, bool& announced) {
    char text[32] = {};
    DWORD size = sizeof(text) - 1;
    announced = HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr);
    if (!announced) {
        expected = kUnannouncedReplyBytes;
        return true;
    }
    const char* p = text;
    while (*p == ' ') ++p;
    if (!*p) return false;
    uint64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > kMaxContentLength) return false;
    }
    while (*p == ' ') ++p;
    if (*p) return false;
    expected = (uint32_t)v;
    return true;
}

// Status check, length and body of an answered request; the bytes end in two zero bytes. whole tells
// whether the reply was read to its end. Stops early once the caller has stopped waiting (abandoned).
fetch_error ReadReply(HINTERNET request, std::unique_ptr<uint8_t[]>& data, uint32_t& got, bool& whole,
                      const std::atomic<bool>& abandoned) {
    wchar_t status[64] = {};  // 128 bytes
    DWORD size = sizeof(status);
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_TEXT, status, &size, nullptr)) return fetch_error::status_unreadable;
    status[63] = 0;
    if (!IsOk(status)) return fetch_error::status_not_ok;
    uint32_t expected = 0;
    bool has_length = false;
    if (!ExpectedLength(request, expected, has_length)) return fetch_error::too_long;
    data.reset(new (std::nothrow) uint8_t[(size_t)expected + 2]);
    if (!data) return fetch_error::no_memory;
    got = 0;
    // An announced length read in full is the whole reply; without one the server may have more.
    whole = has_length && expected == 0;
    while (got < expected) {
        if (abandoned) return fetch_error::abandoned;
        DWORD n = 0;
        if (!InternetReadFile(request, data.get() + got, expected - got, &n)) return fetch_error::read_failed;
        if (n == 0) {
            whole = true;
            break;
        }
        got += n;
        if (got == expected) whole = has_length;
    }
    data[got] = data[got + 1] = 0;
    return fetch_error::none;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

bool SplitHostPort(const std::wstring& host, std::wstring& server, uint16_t& port) {
    size_t colon = host.rfind(L':');
    // A bracketed IPv6 literal keeps its colons.
    if (colon == std::wstring::npos || (host.find(L']') != std::wstring::npos && colon < host.find(L']'))) {
        server = host;
        return true;
    }
    std::wstring digits = host.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of(L"0123456789") != std::wstring::npos) return false;
    unsigned long v = wcstoul(digits.c_str(), nullptr, 10);
    if (v == 0 || v > 65535) return false;
    server = host.substr(0, colon);
    port = (uint16_t)v;
    return true;
}

std::string PathForLog(const std::wstring& path) {
    std::string p = fb_utf8(path);
    size_t q = p.find('?');
    if (q == std::string::npos) return p;
    std::string out = p.substr(0, q + 1);
    size_t start = q + 1;
    while (start <= p.size()) {
        size_t amp = p.find('&', start);
        std::string piece = p.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = piece.find('=');
        out += eq == std::string::npos ? piece : piece.substr(0, eq + 1) + "***";
        if (amp == std::string::npos) break;
        out += '&';
        start = amp + 1;
    }
    // Whatever follows a fragment mark is not sent; it is left out too.
    return out.substr(0, out.find('#'));
}

namespace {

// The log lines of one of the two operations.
struct fetch_lines {
    const char* open;
    const char* connect;
    const char* request;
    const char* send;  // followed by the path
    const char* no_status;
    const char* not_ok;
    const char* read;  // followed by the path when it ends in "%s"
    const char* redirect;
    const char* whole;  // followed by the time allowed in milliseconds
};
const fetch_lines kTextLines = {
    "brisquel: ReadInternetText: InternetOpen failed.",
    "brisquel: ReadInternetText: InternetConnect failed.",
    "brisquel: ReadInternetText: HttpOpenRequest failed.",
    "HttpSendRequest failed. %s",
    "brisquel: ReadInternetText: HttpQueryInfo(STATUS_TEXT) failed.",
    "brisquel: ReadInternetText: HttpQueryInfo(STATUS_TEXT) failed: not OK.",
    "InternetReadFile failed. %s",
    "brisquel: ReadInternetText: redirect not followed.",
    "brisquel: ReadInternetText: no whole reply within %u ms.",
};
// Connecting, opening and sending a whole address is one step to its caller.
const fetch_lines kUrlLines = {
    "brisquel: ReadInternetTextFromUrl: InternetOpen failed.",
    "brisquel: ReadInternetTextFromUrl: InternetOpenUrl failed.",
    "brisquel: ReadInternetTextFromUrl: InternetOpenUrl failed.",
    "brisquel: ReadInternetTextFromUrl: InternetOpenUrl failed.",
    "brisquel: ReadInternetTextFromUrl: HttpQueryInfo(STATUS_TEXT) failed.",
    "brisquel: ReadInternetTextFromUrl: HttpQueryInfo(STATUS_TEXT) failed: not OK.",
    "brisquel: ReadInternetTextFromUrl: InternetReadFile failed.",
    "brisquel: ReadInternetTextFromUrl: redirect not followed.",
    "brisquel: ReadInternetTextFromUrl: no whole reply within %u ms.",
};

// One request, run on a worker thread of its own: the caller waits at most four times the time-out for
// it, so that a server that sends a byte now and then, or a body that never ends, cannot hold the caller
// for longer; and the handles close on the worker. A reply left unread (refused, cut at the expected
// length, or abandoned) is cut first, so that WinINet does not read the rest of it when the request
// closes and the server stops sending. Everything the worker uses is in here.
struct fetch_job {
    std::wstring agent;
    win32::http_address target;
    std::wstring verb;
    DWORD flags;
    std::wstring headers;  // empty for none
    std::string body;
    bool proxy_credentials;
    int timeout_ms;
    proxy_settings proxy;

    std::atomic<bool> abandoned{false};  // the caller stopped waiting
    fetch_error error = fetch_error::none;
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t n = 0;
    bool whole = false;  // the reply was read to its end

    // The handles stay open until the caller has its answer (and those of redirects until then too).
    inet_handle inet;
    std::vector<inet_handle> spent;
    inet_handle connection;
    inet_handle request;
    win32::reply_cutter cutter;  // the request's
    void close() {
        if (request && !whole) cutter.cut();
        request.reset();
        connection.reset();
        spent.clear();
        inet.reset();
    }
};

// Follows up to five redirects itself, to http:// addresses only.
fetch_error RunFetch(fetch_job& j) {
    j.inet.reset(OpenInternet(j.agent, j.timeout_ms, j.proxy));
    if (!j.inet) return fetch_error::open;
    win32::http_address at = j.target;
    for (int redirects = 0;; redirects++) {
        if (j.abandoned) return fetch_error::abandoned;
        if (j.request) {
            j.cutter.cut();  // the redirect's own body is not read
            j.spent.push_back(std::move(j.request));
        }
        if (j.connection) j.spent.push_back(std::move(j.connection));
        j.connection.reset(InternetConnectW(j.inet.get(), at.host.c_str(), at.port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
        if (!j.connection) return fetch_error::connect;
        SetTimeouts(j.connection.get(), j.timeout_ms);
        const wchar_t* accept[] = {L"*/*", nullptr};
        j.request.reset(HttpOpenRequestW(j.connection.get(), j.verb.c_str(), at.path.c_str(), L"HTTP/1.1", nullptr, accept,
                                         j.flags | INTERNET_FLAG_NO_AUTO_REDIRECT, 0));
        HINTERNET request = j.request.get();
        if (!request) return fetch_error::request;
        j.cutter.set_timeouts(request, (DWORD)j.timeout_ms, (DWORD)j.timeout_ms);
        if (j.proxy_credentials && j.proxy.access_type == INTERNET_OPEN_TYPE_PROXY) {
            InternetSetOptionW(request, INTERNET_OPTION_PROXY_USERNAME, (void*)j.proxy.user.c_str(), (DWORD)j.proxy.user.size());
            InternetSetOptionW(request, INTERNET_OPTION_PROXY_PASSWORD, (void*)j.proxy.password.c_str(), (DWORD)j.proxy.password.size());
        }
        void* data = j.body.empty() ? nullptr : (void*)j.body.data();
        const wchar_t* headers = j.headers.empty() ? nullptr : j.headers.c_str();
        if (!HttpSendRequestW(request, headers, headers ? (DWORD)-1 : 0, data, (DWORD)j.body.size())) return fetch_error::send;
        std::wstring next;
        DWORD status = 0;
        if (!win32::redirect_location(request, win32::format_http_address(at), next, status))
            return ReadReply(request, j.bytes, j.n, j.whole, j.abandoned);
        win32::http_address to;
        if (redirects == win32::kMaxRedirects || !win32::parse_http_address(next, to) || to.scheme != INTERNET_SCHEME_HTTP)
            return fetch_error::redirect;
        if (!win32::redirect_keeps_method(status)) {
            j.verb = L"GET";
            j.body.clear();
        }
        at = std::move(to);
    }
}

bool Fetch(std::wstring& out, std::shared_ptr<fetch_job> job, const lyric_config& settings, const fetch_lines& lines) {
    std::string log_path = PathForLog(job->target.path);
    job->proxy = {settings.proxy_access_type, settings.proxy_address, settings.proxy_user, settings.proxy_password};
    DWORD allowed = 4 * (DWORD)std::max(job->timeout_ms, 1);
    win32::unique_handle done;
    {
        win32::serial_worker worker;
        done = worker.post([job] { job->error = RunFetch(*job); });
        if (done) worker.post([job] { job->close(); });
    }
    if (!done) {
        VerboseLog("%s", lines.open);
        return false;
    }
    if (WaitForSingleObject(done.get(), allowed) != WAIT_OBJECT_0) {
        job->abandoned = true;
        VerboseLog(lines.whole, (unsigned)allowed);
        return false;
    }
    switch (job->error) {
    case fetch_error::none: break;
    case fetch_error::open: VerboseLog("%s", lines.open); return false;
    case fetch_error::connect: VerboseLog("%s", lines.connect); return false;
    case fetch_error::request: VerboseLog("%s", lines.request); return false;
    case fetch_error::send: VerboseLog(lines.send, log_path.c_str()); return false;
    case fetch_error::redirect: VerboseLog("%s", lines.redirect); return false;
    case fetch_error::status_unreadable: VerboseLog("%s", lines.no_status); return false;
    case fetch_error::status_not_ok: VerboseLog("%s", lines.not_ok); return false;
    case fetch_error::read_failed: VerboseLog(lines.read, log_path.c_str()); return false;
    default: return false;  // too long, or no memory: no line
    }
    out = DecodeTextBytes(job->bytes.get(), job->n, AssumedCodePage(settings));
    return true;
}

}  // namespace

bool ReadInternetText(std::wstring& out, const std::wstring& agent, const std::wstring& server_setting, uint16_t port,
                      const std::wstring& path, const std::wstring& body, bool post, int timeout_ms,
                      const lyric_config& settings) {
    auto job = std::make_shared<fetch_job>();
    if (!SplitHostPort(server_setting, job->target.host, port)) return false;
    job->target.scheme = INTERNET_SCHEME_HTTP;
    job->target.port = port;
    job->target.path = path;
    job->agent = agent;
    job->verb = post ? L"POST" : L"GET";
    job->flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION;
    job->body = fb_utf8(body);
    job->proxy_credentials = true;
    job->timeout_ms = timeout_ms;
    return Fetch(out, job, settings, kTextLines);
}

bool ReadInternetTextFromUrl(std::wstring& out, const std::wstring& agent, const std::wstring& url, int timeout_ms,
                             const lyric_config& settings) {
    // The address is taken apart here rather than handed whole to the library, so that the time-outs can be
    // set on the request before it is sent; the request on the wire is the same GET.
    auto job = std::make_shared<fetch_job>();
    if (!win32::parse_http_address(url, job->target) || job->target.scheme != INTERNET_SCHEME_HTTP) {
        VerboseLog("%s", kUrlLines.connect);
        return false;
    }
    job->agent = agent;
    job->verb = L"GET";
    job->flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
    job->headers = L"Accept: */*\r\n\r\n";
    job->proxy_credentials = false;
    job->timeout_ms = timeout_ms;
    return Fetch(out, job, settings, kUrlLines);
}

void FinishInternetRequests() { win32::serial_worker::wait_all(2000); }

// ---------------------------------------------------------------------------------------------------------

void SetAssociationCodePageLookup(association_code_page_lookup lookup) { g_association_lookup = lookup; }

bool LoadLyricFile(const std::wstring& path, std::wstring& out, const lyric_config& settings, bool use_association_code_page) {
    try {
        abort_callback_dummy abort;
        file_ptr f;
        filesystem::g_open_read(f, fb_utf8(path).c_str(), abort);
        uint64_t size = f->get_size(abort);
        if (size == 0 || size == filesize_invalid || size > kMaxLyricFileBytes) return false;
        std::vector<uint8_t> bytes((size_t)size + 2, 0);
        f->read_object(bytes.data(), (size_t)size, abort);
        f.release();
        unsigned code_page = AssumedCodePage(settings);
        // The store is only asked when the bytes are left to a code page.
        if (use_association_code_page && EncodingOf(bytes.data(), (size_t)size) == text_encoding::code_page) {
            association_code_page_lookup lookup = g_association_lookup;
            if (lookup) {
                int associated = -1;
                if (!lookup(path, associated)) return false;
                if (associated >= 0) code_page = (unsigned)associated;
            }
        }
        out = DecodeTextBytes(bytes.data(), (size_t)size, code_page);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------

std::wstring DecodeTextBytes(const void* data, size_t n, unsigned code_page) {
    const uint8_t* b = static_cast<const uint8_t*>(data);
    const char* text = reinterpret_cast<const char*>(b);
    std::wstring out;
    if (!b || n == 0) return out;
    switch (text_encoding e = EncodingOf(b, n)) {
    case text_encoding::utf16_le:
    case text_encoding::utf16_be: {
        bool big = e == text_encoding::utf16_be;
        size_t units = (n - 2) / 2;  // an odd last byte is dropped
        out.reserve(units);
        for (size_t i = 0; i < units; i++) {
            const uint8_t* u = b + 2 + 2 * i;
            wchar_t c = big ? (wchar_t)((u[0] << 8) | u[1]) : (wchar_t)(u[0] | (u[1] << 8));
            if (c == 0) break;
            out += c;
        }
        break;
    }
    case text_encoding::utf8_marked: AppendUtf8Text(out, text + 3, n - 3); break;
    case text_encoding::utf8: AppendUtf8Text(out, text, n); break;
    case text_encoding::code_page: AppendCodePageText(out, text, n, code_page); break;
    }
    return out;
}
