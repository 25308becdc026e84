// Addresses of HTTP requests made through WinINet: taking one apart for InternetConnect and
// HttpOpenRequest, and where a redirect reply points. Requests handle redirects themselves
// (INTERNET_FLAG_NO_AUTO_REDIRECT), so that they can count them and check where they lead.
#pragma once
#include <windows.h>
#include <wininet.h>
#include <string>

namespace win32 {

// Most redirects that one request follows.
constexpr int kMaxRedirects = 5;

struct http_address {
    INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;  // INTERNET_SCHEME_HTTP or INTERNET_SCHEME_HTTPS
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;  // path and query, at least "/"; the fragment is not sent
};

// An absolute http:// or https:// address with a host and no control characters (they would end the
// request line early or add header lines). False for anything else.
bool parse_http_address(const std::wstring& url, http_address& out);

// The address as a client would write it; the port only when it is not the scheme's own.
std::wstring format_http_address(const http_address& a);

// A sent request whose reply is a redirect (301, 302, 303, 307, 308) with a Location: true, and next is
// that location resolved against current (the address the request went to). The status code goes to
// status either way (0 when unreadable).
bool redirect_location(HINTERNET request, const std::wstring& current, std::wstring& next, DWORD& status);

// Whether a redirect with this status repeats the method and body (307, 308); the others become a GET.
bool redirect_keeps_method(DWORD status);

}  // namespace win32
