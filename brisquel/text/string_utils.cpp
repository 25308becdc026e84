// Numbers, matching, trimming, splitting and path-string helpers of the text toolbox.
#include "text/string_utils.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Yields 99 for a character that is no digit of the base. That is above any base used here, so
// callers need one test: '8' gives 8 in base 10 but 99 in base 8.
template <typename C>
unsigned digit_value(C c, unsigned base) {
    unsigned v;
    if (c >= '0' && c <= '9') v = (unsigned)(c - '0');
    else if (c >= 'a' && c <= 'f') v = (unsigned)(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') v = (unsigned)(c - 'A' + 10);
    else return 99;
    return v < base ? v : 99;
}

// Shared parser behind TextToInt and TextToIntA. Two totals run side by side: a 32-bit one that
// wraps and becomes the result, and a 64-bit one that only serves to detect overflow.
template <typename C>
int text_to_int(const C* text, size_t max, bool& overflow) {
    overflow = false;
    if (!text) return 0;
    size_t i = 0;
    bool negative = false;
    if (i < max && text[i] == '-') { negative = true; ++i; }
    unsigned base = 10;
    // Both prefix tests look one character ahead and so need i + 1 < max. Octal also needs a digit
    // 0-7 after the zero: "010" gives 8, while "08" stays decimal and gives 8 as well.
    if (i + 1 < max && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i + 1 < max && text[i] == '0' && text[i + 1] >= '0' && text[i + 1] <= '7') {
        base = 8;
        ++i;
    }
    uint32_t value = 0;
    uint64_t wide = 0;
    for (; i < max && text[i]; ++i) {
        unsigned d = digit_value(text[i], base);
        if (d == 99) break;
        value = value * base + d;  // wraps, as callers of the old parser expect
        // Once overflow is set, wide is no longer updated. It is thus at most 2^31 before each
        // step, and multiplying by 16 cannot wrap it.
        if (!overflow) {
            wide = wide * base + d;
            // A negative number may reach one further, so "-2147483648" fits and "2147483648" does
            // not. Hexadecimal is held to the same signed limit: "0xFFFFFFFF" returns -1 and sets
            // overflow.
            if (wide > (uint64_t)INT_MAX + (negative ? 1 : 0)) overflow = true;
        }
    }
    // Negated as unsigned, because negating INT_MIN as a signed int would be undefined.
    if (negative) value = 0u - value;
    return (int)value;
}

template <typename C>
C fold(C c) {
    return (c >= 'A' && c <= 'Z') ? (C)(c - 'A' + 'a') : c;
}

inline bool is_space_tab_crlf(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

}  // namespace

int TextToInt(const wchar_t* text, size_t max_chars) {
    bool overflow;
    return text_to_int(text, max_chars, overflow);
}

int TextToInt(const wchar_t* text, size_t max_chars, bool& overflow) { return text_to_int(text, max_chars, overflow); }

int TextToIntA(const char* text, size_t max_chars) {
    bool overflow;
    return text_to_int(text, max_chars, overflow);
}

double RoundTo(double x, int n) {
    double p = 1, base = 10;
    // Builds 10^|n| by repeated squaring. The magnitude is taken in unsigned arithmetic, so that n
    // = INT_MIN has one too.
    for (unsigned e = n < 0 ? 0u - (unsigned)n : (unsigned)n; e; e >>= 1) {
        if (e & 1) p *= base;
        base *= base;
    }
    if (n < 0) p = 1 / p;
    // For example, x = 2.346 with n = 2 gives 234.6 + 0.5 = 235.1, cut to 235, and the result is
    // 2.35.
    double v = x * p + 0.5;
    // Saturate instead of the undefined conversion of an out-of-range double.
    int i;
    // Only NaN differs from itself. It must be caught first, since it would fail both range tests
    // and reach the cast.
    if (!(v == v)) i = 0;
    else if (v >= 2147483647.0) i = INT_MAX;
    else if (v <= -2147483648.0) i = INT_MIN;
    else i = (int)v;
    return i / p;
}

// Greedy scan with one backtrack point: on a mismatch only the last "*" is widened by one character. Gives
// the same answers as trying every split recursively, in O(n * m) instead of exponential time.
bool WildcardMatch(const wchar_t* text, const wchar_t* pattern, wchar_t separator) {
    if (!text || !pattern) return false;
    // A pattern inside a list ends at its separator, so the pattern must be tested with this
    // before each read; the text ends only at its NUL.
    auto at_end = [separator](const wchar_t* p) { return *p == 0 || (separator && *p == separator); };
    const wchar_t* star_pattern = nullptr;  // pattern position after the last "*"
    const wchar_t* star_text = nullptr;     // text position that "*" currently stops at
    const wchar_t* t = text;
    const wchar_t* p = pattern;
    for (;;) {
        if (!at_end(p) && *p == L'*') {
            while (!at_end(p) && *p == L'*') ++p;
            if (at_end(p)) return true;
            // A new "*" replaces the older backtrack point. Widening an earlier one could not
            // help, because the newer "*" can absorb whatever the earlier one would have taken.
            star_pattern = p;
            star_text = t;
            continue;
        }
        if (*t == 0) {
            if (at_end(p)) return true;
        } else if (!at_end(p) && (*p == L'?' || fold(*p) == fold(*t))) {
            ++p;
            ++t;
            continue;
        }
        // Reached on a mismatch, or when one side ends before the other. Example: "abcbd" against
        // "a*bd" first tries "bd" at the first b, fails on c, moves the start to c and then to the
        // second b, where it matches.
        if (!star_pattern || *star_text == 0) return false;
        t = ++star_text;
        p = star_pattern;
    }
}

bool WildcardMatchList(const wchar_t* text, const wchar_t* patterns, wchar_t separator) {
    if (!text || !patterns) return false;
    // Without a separator the loop below could not find where one pattern ends, so the list is
    // handed over whole.
    if (!separator) return WildcardMatch(text, patterns, 0);
    const wchar_t* p = patterns;
    while (*p) {
        // The separator is passed on so that the match stops at the end of this entry. The skips
        // after it make "*.txt; *.log" work, but spaces before the first pattern or before a
        // separator belong to the pattern.
        if (WildcardMatch(text, p, separator)) return true;
        while (*p && *p != separator) ++p;
        while (*p == separator) ++p;
        while (*p == L' ') ++p;
    }
    return false;
}

// Two rows of the table are enough for the distance; a full table of two long texts would not fit in memory.
unsigned EditDistance(const wchar_t* a, size_t len_a, const wchar_t* b, size_t len_b, bool fold_case) {
    if (!a) len_a = 0;
    if (!b) len_b = 0;
    if (len_a == 0) return (unsigned)len_b;
    if (len_b == 0) return (unsigned)len_a;
    // prev[j] is the distance between the first i - 1 characters of a and the first j of b; cur is
    // the same for i characters. Memory therefore grows with len_b only.
    std::vector<unsigned> prev(len_b + 1), cur(len_b + 1);
    for (size_t j = 0; j <= len_b; ++j) prev[j] = (unsigned)j;
    for (size_t i = 1; i <= len_a; ++i) {
        cur[0] = (unsigned)i;
        wchar_t ca = fold_case ? fold(a[i - 1]) : a[i - 1];
        for (size_t j = 1; j <= len_b; ++j) {
            wchar_t cb = fold_case ? fold(b[j - 1]) : b[j - 1];
            // The three candidates are substitute (free when the characters are equal), delete
            // from a, and insert from b. The last one reads cur[j - 1], so j must run upwards.
            unsigned best = prev[j - 1] + (ca == cb ? 0 : 1);
            if (prev[j] + 1 < best) best = prev[j] + 1;
            if (cur[j - 1] + 1 < best) best = cur[j - 1] + 1;
            cur[j] = best;
        }
        // After the swap the finished row is in prev, which is why the result is read from there;
        // cur holds old values that the next round overwrites.
        prev.swap(cur);
    }
    return prev[len_b];
}

namespace {
template <typename C>
void append_int64(std::basic_string<C>& out, int64_t value) {
    C buf[24];
    size_t n = 0;
    // Negating in unsigned arithmetic also gives the right magnitude for INT64_MIN, which has no
    // positive int64_t counterpart.
    uint64_t u = value < 0 ? 0ull - (uint64_t)value : (uint64_t)value;
    // Digits come out lowest first and are appended in reverse. The do loop runs at least once, so
    // 0 gives "0".
    do {
        buf[n++] = (C)('0' + u % 10);
        u /= 10;
    } while (u);
    if (value < 0) buf[n++] = '-';
    while (n) out += buf[--n];
}
}  // namespace

void AppendDecimal(std::wstring& out, int value) { append_int64(out, value); }

std::string Int64ToTextA(int64_t value) {
    std::string s;
    append_int64(s, value);
    return s;
}

std::wstring Int64ToText(int64_t value) {
    std::wstring s;
    append_int64(s, value);
    return s;
}

std::wstring IntToHexText(int value) {
    static const wchar_t digits[] = L"0123456789abcdef";
    wchar_t buf[8];
    size_t n = 0;
    // Unsigned, so the shift brings in zeros and the loop ends: -1 gives "ffffffff", the eight
    // digits buf has room for.
    uint32_t u = (uint32_t)value;
    do {
        buf[n++] = digits[u & 15];
        u >>= 4;
    } while (u);
    std::wstring s;
    while (n) s += buf[--n];
    return s;
}

// ---------------------------------------------------------------------------------------------------------

std::wstring& TrimRight(std::wstring& s, const wchar_t* set) {
    if (!set) return s;
    // wcschr also finds the terminator of set when asked for NUL. The extra test of s[e - 1]
    // therefore keeps a NUL stored at the end of the string from being trimmed.
    size_t e = s.size();
    while (e && std::wcschr(set, s[e - 1]) && s[e - 1]) --e;
    s.erase(e);
    return s;
}

std::wstring& TrimLeft(std::wstring& s) {
    size_t b = 0;
    while (b < s.size() && is_space_tab_crlf(s[b])) ++b;
    s.erase(0, b);
    return s;
}

std::wstring& Trim(std::wstring& s) {
    TrimRight(s, L" \t\r\n");
    return TrimLeft(s);
}

// Example with separator ",": the text ",a,,b," gives "", "a" and "b". The out list is emptied
// before text is read, so text must not be a string that only out keeps alive.
void SplitString(const std::wstring& text, const std::wstring& separator, shared_wstring_list& out, bool trim) {
    out.clear();
    // Only an empty first piece is kept (a text that starts with the separator leads with an empty entry);
    // an empty text gives no piece.
    auto add = [&](size_t start, size_t len) {
        if (!len && (start || text.empty())) return;
        auto piece = std::make_shared<std::wstring>(text, start, len);
        if (trim) Trim(*piece);
        out.push_back(std::move(piece));
    };
    // An empty separator would be found at start each time without moving it forward, and the loop
    // below would never end.
    if (separator.empty()) {
        add(0, text.size());
        return;
    }
    size_t start = 0;
    for (;;) {
        size_t pos = text.find(separator, start);
        if (pos == std::wstring::npos) {
            add(start, text.size() - start);
            return;
        }
        add(start, pos - start);
        start = pos + separator.size();
    }
}

std::wstring AfterLast(const std::wstring& text, char ch) {
    // The step through unsigned char keeps a character of 0x80 or above from being sign-extended
    // into a different wide unit. The other functions taking a char do the same.
    size_t pos = text.rfind((wchar_t)(unsigned char)ch);
    return pos == std::wstring::npos ? text : text.substr(pos + 1);
}

std::wstring ToLowerAscii(const std::wstring& text) {
    std::wstring s(text);
    for (wchar_t& c : s) c = fold(c);
    return s;
}

void EraseThroughLast(std::wstring& s, char ch) {
    size_t pos = s.rfind((wchar_t)(unsigned char)ch);
    if (pos != std::wstring::npos) s.erase(0, pos + 1);
}

void TruncateAtFirst(std::wstring& s, char ch) {
    size_t pos = s.find((wchar_t)(unsigned char)ch);
    if (pos != std::wstring::npos) s.erase(pos);
}

void TruncateAtLast(std::wstring& s, char ch) {
    size_t pos = s.rfind((wchar_t)(unsigned char)ch);
    if (pos != std::wstring::npos) s.erase(pos);
}

bool IsBadFileNameChar(wchar_t c) {
    switch (c) {
    case L'/': case L':': case L'"': case L'*': case L'<': case L'>': case L'?': case L'|':
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------

namespace {
// Rounds to a whole number of the last decimal place, writes its digits, then inserts the point.
// Example: 0.05 with 2 decimals scales to 5, is padded to "005" and becomes "0.05".
template <typename C>
size_t format_fixed(C* out, size_t size, double x, unsigned decimals, bool plus_sign) {
    if (!out || !size) return 0;
    if (x != x) x = 0;
    // The sign is taken before rounding, so -0.001 with 2 decimals gives "-0.00". NaN was turned
    // into 0 above and prints as zero.
    bool negative = x < 0;
    double scaled = std::fabs(x);
    for (unsigned i = 0; i < decimals; ++i) scaled *= 10;
    scaled = std::floor(scaled + 0.5);
    // Values too large for 64 bits, infinity included, are held at UINT64_MAX, as converting them
    // would be undefined. Its 20 digits fit the buffer.
    uint64_t v = scaled >= 1.8e19 ? UINT64_MAX : (uint64_t)scaled;
    C digits[24];
    size_t n = 0;
    do {
        digits[n++] = (C)('0' + v % 10);
        v /= 10;
    } while (v);
    std::basic_string<C> s;
    if (negative) s += '-';
    else if (plus_sign) s += '+';
    size_t width = (size_t)decimals + 1;  // at least "0." before the decimals
    for (size_t i = n; i < width; ++i) s += '0';
    for (size_t i = n; i > 0; --i) s += digits[i - 1];
    // The point goes before the last `decimals` digits (leading zeros were added above).
    if (decimals) s.insert(s.size() - decimals, 1, (C)'.');
    size_t len = s.size() < size - 1 ? s.size() : size - 1;
    for (size_t i = 0; i < len; ++i) out[i] = s[i];
    out[len] = 0;
    return len;
}
}  // namespace

size_t FormatFixed(char* out, size_t size, double x, unsigned decimals, bool plus_sign) {
    return format_fixed(out, size, x, decimals, plus_sign);
}

size_t FormatFixed(wchar_t* out, size_t size, double x, unsigned decimals, bool plus_sign) {
    return format_fixed(out, size, x, decimals, plus_sign);
}

void CopyAsciiToWide(std::wstring& out, const char* src, size_t count) {
    if (!src) return;
    for (size_t i = 0; i < count && src[i]; ++i) out += (wchar_t)(unsigned char)src[i];
}

void CopyWideToAscii(std::string& out, const wchar_t* src, size_t count) {
    if (!src) return;
    // The cast keeps just the low byte of a unit, so text outside ASCII does not survive this
    // copy.
    for (size_t i = 0; i < count && src[i]; ++i) out += (char)src[i];
}

void CopyWideN(wchar_t* out, const wchar_t* src, size_t size) {
    if (!out || !size) return;
    size_t i = 0;
    // With src null the loop is skipped and out becomes an empty text.
    if (src)
        for (; i + 1 < size && src[i]; ++i) out[i] = src[i];
    out[i] = 0;
}

int Min3(int a, int b, int c) {
    int m = a < b ? a : b;
    return m < c ? m : c;
}

int CompareChar(wchar_t a, wchar_t b, bool fold_case) {
    if (fold_case) {
        a = fold(a);
        b = fold(b);
    }
    return (int)a - (int)b;
}

wchar_t ToLowerAsciiChar(wchar_t c) { return fold(c); }

void BytesToHex(const void* data, size_t n, std::wstring& out) {
    static const wchar_t digits[] = L"0123456789abcdef";
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p) return;
    out.reserve(out.size() + 2 * n);
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
}

size_t HexToBytes(const wchar_t* hex, std::vector<uint8_t>& out) {
    if (!hex) return 0;
    size_t added = 0;
    // p[0] is tested before p[1], so nothing past the NUL is read, and a single digit left at the
    // end is ignored. "4fg1" adds 0x4f, stops at "g1" and returns 1.
    for (const wchar_t* p = hex; p[0] && p[1]; p += 2) {
        unsigned hi = digit_value(p[0], 16), lo = digit_value(p[1], 16);
        if (hi == 99 || lo == 99) break;
        out.push_back((uint8_t)(hi << 4 | lo));
        ++added;
    }
    return added;
}

void SplitNulSeparated(const wchar_t* buffer, size_t n, std::vector<const wchar_t*>& out) {
    out.clear();
    if (!buffer) return;
    size_t i = 0;
    while (i < n) {
        if (!buffer[i]) {
            ++i;
            continue;
        }
        // The pointers refer into buffer, which must outlive out. A last string that runs up to n
        // is added too, so whoever reads it as a C string needs a NUL behind it.
        out.push_back(buffer + i);
        while (i < n && buffer[i]) ++i;
    }
}

bool IsAsciiText(const char* text) {
    if (!text) return true;
    // Read as unsigned bytes, because where char is signed a byte of 0x80 or above would be
    // negative and pass the test.
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p)
        if (*p >= 0x80) return false;
    return true;
}

bool IsEmptyText(const char* text) { return !text || !*text; }
