// HTTP text fetch through WinINet, lyric-file reading and the text decoding both share.
#include "sources/http_text.h"
#include "fb/services.h"
#include "config/lyric_config.h"
#include "config/verbose_log.h"
#include "text/string_utils.h"
#include "win32/handles.h"
#include <windows.h>
#include <wininet.h>
#include <atomic>
#include <memory>
#include <new>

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

HINTERNET OpenInternet(const std::wstring& agent, int timeout_ms, const lyric_config& settings) {
    int access = settings.proxy_access_type;
    HINTERNET inet = InternetOpenW(agent.c_str(), (DWORD)access, access == INTERNET_OPEN_TYPE_PROXY ? settings.proxy_address.c_str() : nullptr,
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

enum class reply_error { none, status_unreadable, status_not_ok, too_long, no_memory, read_failed };

bool IsOk(const wchar_t* s) { return ToLowerAscii(s) == L"ok"; }

// Content-Length as announced: false for a value that is not a plain number or is over the ceiling.
bool ExpectedLength(HINTERNET request, uint32_t& expected) {
    char text[32] = {};
    DWORD size = sizeof(text) - 1;
    if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) {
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

// Status check, length and body of an answered request; the bytes end in two zero bytes.
reply_error ReadReply(HINTERNET request, std::unique_ptr<uint8_t[]>& data, uint32_t& got) {
    wchar_t status[64] = {};  // 128 bytes
    DWORD size = sizeof(status);
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_TEXT, status, &size, nullptr)) return reply_error::status_unreadable;
    status[63] = 0;
    if (!IsOk(status)) return reply_error::status_not_ok;
    uint32_t expected = 0;
    if (!ExpectedLength(request, expected)) return reply_error::too_long;
    data.reset(new (std::nothrow) uint8_t[(size_t)expected + 2]);
    if (!data) return reply_error::no_memory;
    got = 0;
    while (got < expected) {
        DWORD n = 0;
        if (!InternetReadFile(request, data.get() + got, expected - got, &n)) return reply_error::read_failed;
        if (n == 0) break;
        got += n;
    }
    data[got] = data[got + 1] = 0;
    return reply_error::none;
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
};
const fetch_lines kTextLines = {
    "brisquel: ReadInternetText: InternetOpen failed.",
    "brisquel: ReadInternetText: InternetConnect failed.",
    "brisquel: ReadInternetText: HttpOpenRequest failed.",
    "HttpSendRequest failed. %s",
    "brisquel: ReadInternetText: HttpQueryInfo(STATUS_TEXT) failed.",
    "brisquel: ReadInternetText: HttpQueryInfo(STATUS_TEXT) failed: not OK.",
    "InternetReadFile failed. %s",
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
};

struct request_spec {
    const std::wstring* agent;
    const std::wstring* server;
    uint16_t port;
    const std::wstring* path;
    const wchar_t* verb;
    DWORD flags;
    const wchar_t* headers;  // null for none
    const std::string* body;
    bool proxy_credentials;
    int timeout_ms;
};

bool Fetch(std::wstring& out, const request_spec& r, const lyric_config& settings, const fetch_lines& lines) {
    std::string log_path = PathForLog(*r.path);
    inet_handle inet(OpenInternet(*r.agent, r.timeout_ms, settings));
    if (!inet) {
        VerboseLog("%s", lines.open);
        return false;
    }
    inet_handle connection(InternetConnectW(inet.get(), r.server->c_str(), r.port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) {
        VerboseLog("%s", lines.connect);
        return false;
    }
    SetTimeouts(connection.get(), r.timeout_ms);
    const wchar_t* accept[] = {L"*/*", nullptr};
    inet_handle request(HttpOpenRequestW(connection.get(), r.verb, r.path->c_str(), L"HTTP/1.1", nullptr, accept, r.flags, 0));
    if (!request) {
        VerboseLog("%s", lines.request);
        return false;
    }
    SetTimeouts(request.get(), r.timeout_ms);
    if (r.proxy_credentials && settings.proxy_access_type == INTERNET_OPEN_TYPE_PROXY) {
        InternetSetOptionW(request.get(), INTERNET_OPTION_PROXY_USERNAME, (void*)settings.proxy_user.c_str(),
                           (DWORD)settings.proxy_user.size());
        InternetSetOptionW(request.get(), INTERNET_OPTION_PROXY_PASSWORD, (void*)settings.proxy_password.c_str(),
                           (DWORD)settings.proxy_password.size());
    }
    void* data = r.body->empty() ? nullptr : (void*)r.body->data();
    if (!HttpSendRequestW(request.get(), r.headers, r.headers ? (DWORD)-1 : 0, data, (DWORD)r.body->size())) {
        VerboseLog(lines.send, log_path.c_str());
        return false;
    }
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t n = 0;
    switch (ReadReply(request.get(), bytes, n)) {
    case reply_error::none: break;
    case reply_error::status_unreadable: VerboseLog("%s", lines.no_status); return false;
    case reply_error::status_not_ok: VerboseLog("%s", lines.not_ok); return false;
    case reply_error::read_failed: VerboseLog(lines.read, log_path.c_str()); return false;
    default: return false;  // too long, or no memory: no line
    }
    out = DecodeTextBytes(bytes.get(), n, AssumedCodePage(settings));
    return true;
}

}  // namespace

bool ReadInternetText(std::wstring& out, const std::wstring& agent, const std::wstring& server_setting, uint16_t port,
                      const std::wstring& path, const std::wstring& body, bool post, int timeout_ms,
                      const lyric_config& settings) {
    std::wstring server;
    if (!SplitHostPort(server_setting, server, port)) return false;
    std::string data = fb_utf8(body);
    request_spec r = {&agent, &server, port, &path, post ? L"POST" : L"GET",
                      INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION,
                      nullptr, &data, true, timeout_ms};
    return Fetch(out, r, settings, kTextLines);
}

bool ReadInternetTextFromUrl(std::wstring& out, const std::wstring& agent, const std::wstring& url, int timeout_ms,
                             const lyric_config& settings) {
    // The address is taken apart here rather than handed whole to the library, so that the time-outs can be
    // set on the request before it is sent; the request on the wire is the same GET.
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = (DWORD)-1;
    if (!InternetCrackUrlW(url.c_str(), (DWORD)url.size(), 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTP ||
        !parts.lpszHostName || !parts.dwHostNameLength) {
        VerboseLog("%s", kUrlLines.connect);
        return false;
    }
    std::wstring server(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path = parts.lpszUrlPath ? std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) : std::wstring();
    if (parts.lpszExtraInfo) path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    path = path.substr(0, path.find(L'#'));
    if (path.empty()) path = L"/";
    std::string none;
    request_spec r = {&agent, &server, (uint16_t)parts.nPort, &path, L"GET",
                      INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE,
                      L"Accept: */*\r\n\r\n", &none, false, timeout_ms};
    return Fetch(out, r, settings, kUrlLines);
}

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
