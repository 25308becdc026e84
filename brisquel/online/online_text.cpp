#include "online/online_text.h"
#include "sources/url_encode.h"
#include <cwchar>

void ApplyQueryPrologue(std::wstring& title, std::wstring& artist) {
    ReplaceAllInPlace(title, L"&", L"and");
    ReplaceAllInPlace(artist, L"&", L"and");
    ReplaceAllInPlace(title, L"pt.", L"part");
    ReplaceAllInPlace(artist, L"pt.", L"part");
}

std::wstring QueryValue(const std::wstring& text) {
    std::wstring v = UrlEncode(text, false);  // '%' is encoded first, so the three below stay apart
    ReplaceAllInPlace(v, L"+", L"%2B");
    ReplaceAllInPlace(v, L"=", L"%3D");
    ReplaceAllInPlace(v, L"&", L"%26");
    return v;
}

std::wstring AddressValue(const std::wstring& text) {
    // Letters and digits are all that the encoding leaves as they are.
    for (wchar_t c : text)
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'))) return UrlEncode(text, true);
    return text;
}

bool SameTextNoCase(const std::wstring& a, const wchar_t* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; i++) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'A' && x <= L'Z') x += 32;
        if (y >= L'A' && y <= L'Z') y += 32;
        if (x != y) return false;
    }
    return i == a.size() && !b[i];
}

void MakeCrLfLines(std::wstring& text) {
    size_t lf = 0, cr = 0;
    for (wchar_t c : text) {
        lf += c == L'\n';
        cr += c == L'\r';
    }
    if (lf == 0 && cr == 0) return;
    const size_t n = text.size(), m = n - cr + lf;
    if (m <= n) {
        // Not longer: forwards, writing never overtakes reading.
        wchar_t* t = text.data();
        size_t o = 0;
        for (size_t i = 0; i < n; i++) {
            wchar_t c = t[i];
            if (c == L'\r') continue;
            if (c == L'\n') t[o++] = L'\r';
            t[o++] = c;
        }
        text.resize(o);
        return;
    }
    // Longer: grown first, then filled from the end.
    text.resize(m);
    wchar_t* t = text.data();
    size_t o = m;
    for (size_t i = n; i-- > 0;) {
        wchar_t c = t[i];
        if (c == L'\r') continue;
        t[--o] = c;
        if (c == L'\n') t[--o] = L'\r';
    }
}

std::wstring CrLfLines(std::wstring text) {
    MakeCrLfLines(text);
    return text;
}

void RemoveAll(std::wstring& text, const wchar_t* piece) {
    const size_t n = wcslen(piece);
    if (n == 0) return;
    wchar_t* t = text.data();
    const size_t size = text.size();
    size_t o = 0;
    for (size_t i = 0; i < size;) {
        if (t[i] == piece[0] && size - i >= n && wmemcmp(t + i, piece, n) == 0) {
            i += n;
            continue;
        }
        t[o++] = t[i++];
    }
    text.resize(o);
}

bool HasNoBlanksOrControls(const std::wstring& text) {
    for (wchar_t c : text)
        if (c <= L' ' || c == 0x7F) return false;
    return true;
}

bool IsPlainHttpAddress(const std::wstring& address) {
    const size_t scheme = 7;  // "http://"
    if (address.size() <= scheme || _wcsnicmp(address.c_str(), L"http://", scheme) != 0) return false;
    if (!HasNoBlanksOrControls(address)) return false;
    size_t host_end = address.find_first_of(L"/?#", scheme);
    std::wstring authority = address.substr(scheme, host_end == std::wstring::npos ? std::wstring::npos : host_end - scheme);
    return !authority.empty() && authority.find(L'@') == std::wstring::npos && authority.find(L'\\') == std::wstring::npos;
}

std::wstring TrimBlanks(const std::wstring& text) {
    size_t a = text.find_first_not_of(L" \t\r\n");
    if (a == std::wstring::npos) return {};
    size_t b = text.find_last_not_of(L" \t\r\n");
    return text.substr(a, b - a + 1);
}
