/*
 * Splits http and https addresses into their parts, joins the parts into text again, and works out
 * where a redirect response leads. The redirect target is made absolute against the current
 * address, so it has the form the parser takes for a next request. The response must have arrived
 * before the redirect is read. Nothing is shared between calls, and the parsed address and the
 * redirect target are written only on success.
 */
#include "win32/http_address.h"
#include <vector>

namespace win32 {

bool parse_http_address(const std::wstring& url, http_address& out) {
    // Refuses control characters; a space (0x20) passes.
    for (wchar_t c : url)
        if (c < 0x20 || c == 0x7f) return false;
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof(parts);
    // A nonzero length with a null pointer makes InternetCrackUrlW return pointers into url. Those
    // parts are not null-terminated, so they are copied by length.
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = (DWORD)-1;
    if (url.empty() || !InternetCrackUrlW(url.c_str(), (DWORD)url.size(), 0, &parts)) return false;
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return false;
    if (!parts.lpszHostName || !parts.dwHostNameLength) return false;
    http_address a;
    a.scheme = parts.nScheme;
    a.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    a.port = parts.nPort;
    if (parts.lpszUrlPath) a.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo) a.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    // Drops the fragment: "/a?q=1#top" becomes "/a?q=1".
    a.path = a.path.substr(0, a.path.find(L'#'));
    if (a.path.empty()) a.path = L"/";
    out = std::move(a);
    return true;
}

std::wstring format_http_address(const http_address& a) {
    bool https = a.scheme == INTERNET_SCHEME_HTTPS;
    std::wstring url = https ? L"https://" : L"http://";
    url += a.host;
    // The port is written only when it differs from the scheme's default.
    if (a.port != (https ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT)) url += L":" + std::to_wstring(a.port);
    return url + a.path;
}

bool redirect_location(HINTERNET request, const std::wstring& current, std::wstring& next, DWORD& status) {
    // Set even when the answer is false; 0 means the code could not be read.
    status = 0;
    DWORD len = sizeof(status), index = 0;
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, &index)) status = 0;
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return false;
    std::vector<wchar_t> location(1024);
    len = (DWORD)(location.size() * sizeof(wchar_t));
    index = 0;
    if (!HttpQueryInfoW(request, HTTP_QUERY_LOCATION, location.data(), &len, &index)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || len > 65536) return false;
        // len is in bytes: 3000 bytes give 1501 characters.
        location.resize(len / sizeof(wchar_t) + 1);
        index = 0;
        if (!HttpQueryInfoW(request, HTTP_QUERY_LOCATION, location.data(), &len, &index)) return false;
    }
    std::wstring target(location.data(), len / sizeof(wchar_t));
    if (target.empty()) return false;
    std::vector<wchar_t> combined(current.size() + target.size() + 64);
    DWORD n = (DWORD)combined.size();
    if (!InternetCombineUrlW(current.c_str(), target.c_str(), combined.data(), &n, ICU_NO_ENCODE)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
        combined.resize(n + 1);
        n = (DWORD)combined.size();
        if (!InternetCombineUrlW(current.c_str(), target.c_str(), combined.data(), &n, ICU_NO_ENCODE)) return false;
    }
    next.assign(combined.data(), n);
    return true;
}

// The other redirect codes accepted above let a client go on with GET.
bool redirect_keeps_method(DWORD status) { return status == 307 || status == 308; }

}  // namespace win32
