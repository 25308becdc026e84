#include "online/online_text.h"
#include "sources/url_encode.h"
#include "text/string_utils.h"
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
    const wchar_t* b = text.data();
    const size_t n = text.size();
    const size_t lf = CountUnit(b, b + n, L'\n'), cr = CountUnit(b, b + n, L'\r');
    if (lf == 0 && cr == 0) return;
    const size_t m = n - cr + lf;
    if (m > text.capacity()) {
        // Longer than the storage: written once into new storage (growing would copy it all first).
        std::wstring out(m, L'\0');
        wchar_t* o = out.data();
        for (size_t i = 0; i < n; i++) {
            wchar_t c = b[i];
            if (c == L'\r') continue;
            if (c == L'\n') *o++ = L'\r';
            *o++ = c;
        }
        text.swap(out);
        return;
    }
    // In place, in two steps: with both at once, mixed line ends (a CR alone before LFs alone) would make
    // the writing overtake the reading in either direction.
    wchar_t* t = text.data();
    size_t k = n;
    if (cr) {
        k = 0;
        for (size_t i = 0; i < n; i++)
            if (t[i] != L'\r') t[k++] = t[i];
    }
    if (lf == 0) {
        text.resize(k);
        return;
    }
    // Grown first, then filled from the end: each LF puts the writing one unit further behind.
    text.resize(m);
    t = text.data();
    size_t o = m;
    for (size_t i = k; i-- > 0;) {
        wchar_t c = t[i];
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
    if (n == 0 || text.size() < n) return;
    wchar_t* const t = text.data();
    const wchar_t* const end = t + text.size();
    const wchar_t first = piece[0];
    auto at = [end, piece, n](const wchar_t* p) {
        if ((size_t)(end - p) < n) return false;
        for (size_t k = 1; k < n; k++)
            if (p[k] != piece[k]) return false;
        return true;
    };
    // Nothing moves before the first removal: it is looked for eight units at a time.
    const wchar_t* r = t;
    for (;; r++) {
        r = FindUnit(r, end, first, first);
        if (r == end) return;
        if (at(r)) break;
    }
    wchar_t* o = t + (r - t);
    for (r += n; r < end;) {
        wchar_t c = *r;
        if (c == first && at(r)) {
            r += n;
            continue;
        }
        *o++ = c;
        r++;
    }
    text.resize((size_t)(o - t));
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
