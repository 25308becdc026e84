// Conversions between UTF-16, UTF-8 and code pages, the UTF-8 tests and the owning converters.
#include <windows.h>

#include <climits>

#include "text/string_utils.h"

namespace {

// The count is tested before the unit is read, so s[count] is never touched. A null s has length
// 0.
template <typename C>
size_t bounded_length(const C* s, size_t count) {
    size_t n = 0;
    if (s)
        while (n < count && s[n]) ++n;
    return n;
}

// The system converters take int lengths, and -1 there means "up to the NUL". Clamping keeps a
// huge size_t from turning into a negative length.
inline int clamp_int(size_t n) { return n > (size_t)INT_MAX ? INT_MAX : (int)n; }

}  // namespace

// The code_point is set at the start and again only on success, so each failure leaves it 0.
size_t Utf8DecodeChar(const char* src, size_t avail, unsigned& code_point) {
    code_point = 0;
    if (!src || !avail) return 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
    unsigned b0 = s[0];
    if (b0 < 0x80) {
        code_point = b0;
        return b0 ? 1 : 0;
    }
    size_t n;
    if ((b0 & 0xE0) == 0xC0) n = 2;
    else if ((b0 & 0xF0) == 0xE0) n = 3;
    else if ((b0 & 0xF8) == 0xF0) n = 4;
    else if ((b0 & 0xFC) == 0xF8) n = 5;
    else if ((b0 & 0xFE) == 0xFC) n = 6;
    else return 0;  // continuation byte, 0xFE or 0xFF
    if (n > avail) return 0;
    // Stops at the first byte that is not a continuation. This lets callers pass avail 6 for
    // NUL-terminated text without reading beyond its terminator.
    for (size_t i = 1; i < n; ++i)
        if ((s[i] & 0xC0) != 0x80) return 0;  // also catches a NUL
    // Lead bytes 0xC0 and 0xC1 could only encode values below 0x80, which have a one-byte form.
    if (n == 2 && b0 < 0xC2) return 0;
    // The lead byte holds 7 - n value bits: five for n = 2, one for n = 6.
    unsigned first_bits = b0 & ((1u << (7 - n)) - 1);
    if (n >= 3 && first_bits == 0 && (s[1] & 0x3F) == 0) {
        unsigned top = (s[2] & 0x3Fu) >> (6 - (n - 3));
        if (top == 0) return 0;
    }
    unsigned cp = first_bits;
    // Each continuation byte adds six bits. E2 82 AC goes from 2 to 0x82 to 0x20AC. Surrogate
    // values and values above 0x10FFFF can come out here; Utf8ToUtf16 rejects the latter itself.
    for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (s[i] & 0x3Fu);
    code_point = cp;
    return n;
}

size_t Utf8EncodeChar(unsigned c, char* out) {
    size_t n;
    if (c < 0x80) n = 1;
    else if (c < 0x800) n = 2;
    else if (c <= 0xFFFF) n = 3;
    else if (c <= 0x1FFFFF) n = 4;
    else if (c <= 0x3FFFFFF) n = 5;
    else if (c <= 0x7FFFFFFF) n = 6;
    else return 0;
    if (!out) return n;
    if (n == 1) {
        out[0] = (char)c;
        return 1;
    }
    // Indexed by sequence length; entries 0 and 1 only fill the places, since one-byte output has
    // already returned.
    static const unsigned char lead[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    // Filled from the back, so that what is left of c after the shifts belongs in the lead byte.
    // 0xE9 gives 0xA9 first, leaves 3, and the lead becomes 0xC3.
    for (size_t i = n - 1; i > 0; --i) {
        out[i] = (char)(0x80 | (c & 0x3F));
        c >>= 6;
    }
    out[0] = (char)(lead[n] | c);
    return n;
}

size_t Utf16DecodeChar(const wchar_t* src, size_t avail, unsigned& code_point) {
    code_point = 0;
    if (!src || !avail || !src[0]) return 0;
    unsigned u = (unsigned)src[0];
    if (u >= 0xD800 && u <= 0xDBFF && avail >= 2) {
        unsigned v = (unsigned)src[1];
        if (v >= 0xDC00 && v <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0xF600, plus 0x10000 is 0x1F600.
            code_point = (((u & 0x3FF) << 10) | (v & 0x3FF)) + 0x10000;
            return 2;
        }
    }
    code_point = u;
    return 1;
}

size_t Utf16EncodeChar(unsigned c, wchar_t* out) {
    if (c == 0 || c > 0x10FFFF) return 0;
    if (c <= 0xFFFF) {
        if (out) out[0] = (wchar_t)c;
        return 1;
    }
    if (out) {
        // After subtracting 0x10000 at most 20 bits remain, ten for each half. The low half can
        // use c directly, because the subtraction does not change the lowest ten bits.
        out[0] = (wchar_t)(0xD800 | ((c - 0x10000) >> 10));
        out[1] = (wchar_t)(0xDC00 | (c & 0x3FF));
    }
    return 2;
}

size_t Utf8ToUtf16(wchar_t* out, size_t out_capacity, const char* src, size_t count) {
    if (!out || !out_capacity) return 0;
    size_t w = 0;
    if (src) {
        size_t i = 0;
        while (i < count && src[i]) {
            unsigned cp;
            size_t len = Utf8DecodeChar(src + i, count - i, cp);
            if (!len || cp == 0 || cp > 0x10FFFF) break;
            size_t units = cp >= 0x10000 ? 2 : 1;
            // The >= keeps one unit free for the NUL. A surrogate pair is written whole or not at
            // all.
            if (w + units >= out_capacity) break;
            w += Utf16EncodeChar(cp, out + w);
            i += len;
        }
    }
    out[w] = 0;
    return w;
}

size_t Utf16ToUtf8(char* out, size_t out_capacity, const wchar_t* src, size_t count) {
    if (!out || !out_capacity) return 0;
    size_t w = 0;
    if (src) {
        size_t i = 0;
        while (i < count && src[i]) {
            unsigned u = (unsigned)src[i];
            // Tests the caller's count, not the text's length. With a larger count the NUL counts
            // as the second unit, so a lone high surrogate at the end of the text is still
            // encoded.
            if (u >= 0xD800 && u <= 0xDBFF && count - i < 2) break;  // the pair would run past count
            unsigned cp;
            size_t len = Utf16DecodeChar(src + i, count - i, cp);
            // The length is asked for first, so a character that does not fit leaves no partial
            // bytes in out.
            size_t bytes = Utf8EncodeChar(cp, nullptr);
            if (w + bytes >= out_capacity) break;
            w += Utf8EncodeChar(cp, out + w);
            i += len;
        }
    }
    out[w] = 0;
    return w;
}

namespace {
// Runs one of the system's converters, called as convert(src, len, out, out_len) -> count, with the same
// buffer rules both ways: out null asks for the size; a zero output size is never passed on, as it would make
// the call report the size instead of converting.
template <typename Out, typename In, typename Convert>
size_t convert_code_page(Out* out, size_t out_capacity, const In* src, size_t count, Convert convert) {
    int len = clamp_int(bounded_length(src, count));
    if (!out) return len ? (size_t)convert(src, len, nullptr, 0) : 0;
    if (!out_capacity) return 0;
    out[0] = 0;
    // With a capacity of 1 only the NUL fits, and the size passed below would be zero.
    if (!len || out_capacity < 2) return 0;
    // With an explicit input length the system call adds no terminator, so one unit is held back
    // for the NUL written below.
    int r = convert(src, len, out, clamp_int(out_capacity - 1));
    if (r <= 0) return 0;
    out[r] = 0;
    return (size_t)r;
}
}  // namespace

size_t CodePageToWide(wchar_t* out, size_t out_capacity, const char* src, size_t count, unsigned code_page) {
    return convert_code_page(out, out_capacity, src, count, [code_page](const char* s, int n, wchar_t* o, int on) {
        return MultiByteToWideChar(code_page, 0, s, n, o, on);
    });
}

size_t WideToCodePage(char* out, size_t out_capacity, const wchar_t* src, size_t count, unsigned code_page) {
    return convert_code_page(out, out_capacity, src, count, [code_page](const wchar_t* s, int n, char* o, int on) {
        // The default-character arguments must be null for the UTF-8 code page, or the call fails.
        return WideCharToMultiByte(code_page, 0, s, n, o, on, nullptr, nullptr);
    });
}

size_t Utf8ToCodePage(char* out, size_t out_capacity, const char* src, size_t count, unsigned code_page) {
    size_t len = bounded_length(src, count);
    // UTF-16 never needs more units than UTF-8 has bytes, so len + 1 holds the text and its NUL. A
    // null out passes through to WideToCodePage, which then reports the size.
    std::wstring wide(len + 1, L'\0');
    size_t n = Utf8ToUtf16(&wide[0], wide.size(), src, len);
    return WideToCodePage(out, out_capacity, wide.c_str(), n, code_page);
}

size_t CodePageToUtf8(char* out, size_t out_capacity, const char* src, size_t count, unsigned code_page) {
    std::wstring wide;
    AppendCodePageText(wide, src, count, code_page);
    if (out) return Utf16ToUtf8(out, out_capacity, wide.c_str(), wide.size());
    // Utf16ToUtf8 cannot report a size without a buffer, so the text is converted into a scratch
    // one and the count returned. Three bytes per unit are enough, as a pair needs four for two
    // units.
    std::string tmp(3 * wide.size() + 1, '\0');
    return Utf16ToUtf8(&tmp[0], tmp.size(), wide.c_str(), wide.size());
}

void AppendCodePageText(std::wstring& out, const char* src, size_t count, unsigned code_page) {
    size_t need = CodePageToWide(nullptr, 0, src, count, code_page);
    if (!need) return;
    size_t old = out.size();
    // The extra unit takes the NUL the converter writes; the second resize removes it. If the
    // second call fails, n is 0 and out gets back its old text.
    out.resize(old + need + 1);
    size_t n = CodePageToWide(&out[old], need + 1, src, count, code_page);
    out.resize(old + n);
}

void AssignCodePageText(std::wstring& out, const char* src, size_t count, unsigned code_page) {
    out.clear();
    AppendCodePageText(out, src, count, code_page);
}

void AppendUtf8Text(std::wstring& out, const char* src, size_t count) {
    size_t len = bounded_length(src, count);
    if (!len) return;
    size_t old = out.size();
    // Sized for the worst case of one unit per byte, then cut to what was written. Invalid input
    // keeps the part before the bad sequence.
    out.resize(old + len + 1);
    size_t n = Utf8ToUtf16(&out[old], len + 1, src, len);
    out.resize(old + n);
}

bool LooksLikeUtf8(const void* data, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    if (!p || !n) return false;
    unsigned expected = 0;
    bool high = false;
    for (size_t i = 0; i < n; ++i) {
        unsigned b = p[i];
        if (expected) {
            if ((b & 0xC0) != 0x80) return false;
            --expected;
        } else if (b >= 0x80) {
            high = true;
            unsigned ones = 0;
            // Counts the set bits below the top one, which is the number of continuation bytes to
            // expect: 0xE2 gives 2. None means a continuation byte without a lead.
            for (unsigned mask = 0x40; mask && (b & mask); mask >>= 1) ++ones;
            if (!ones) return false;
            expected = ones;
        }
    }
    // A sequence cut off by the end of the data leaves expected above zero and gives false, so a
    // sample should end on a character boundary.
    return !expected && high;
}

bool IsValidUtf8(const char* text) {
    if (!text) return true;
    while (*text) {
        unsigned cp;
        size_t len = Utf8DecodeChar(text, 6, cp);
        if (!len) return false;
        text += len;
    }
    return true;
}

size_t Utf8CharLength(const char* text) {
    unsigned cp;
    return Utf8DecodeChar(text, 6, cp);
}

size_t Utf8Advance(const char* text, size_t n) {
    size_t bytes = 0;
    if (!text) return 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned cp;
        // The decoder returns 0 at the NUL as well as for an invalid sequence, so text + bytes
        // never moves past the terminator.
        size_t len = Utf8DecodeChar(text + bytes, 6, cp);
        if (!len) break;
        bytes += len;
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------------------------

namespace util {
namespace utf8 {

string_utf8_from_utf16::string_utf8_from_utf16(const wchar_t* src, size_t count) {
    size_t len = bounded_length(src, count);
    size_t size = 3 * len + 1;
    // Passes count, not len: with len, a lone high surrogate before the NUL would look cut off and
    // be dropped. alloc zeroes m_length, but the assignment comes after the call.
    m_length = Utf16ToUtf8(alloc(size), size, src, count);
}

string_utf16_from_utf8::string_utf16_from_utf8(const char* src, size_t count) {
    size_t len = bounded_length(src, count);
    m_length = Utf8ToUtf16(alloc(len + 1), len + 1, src, len);
}

// Sized by asking the converter: a fixed two bytes per unit is too small for UTF-8 and similar code pages.
string_ansi_from_utf16::string_ansi_from_utf16(const wchar_t* src, size_t count, unsigned code_page) {
    size_t len = bounded_length(src, count);
    // If the size query fails it gives 0, so one unit is allocated and the object holds an empty
    // text.
    size_t size = WideToCodePage(nullptr, 0, src, len, code_page) + 1;
    m_length = WideToCodePage(alloc(size), size, src, len, code_page);
}

}  // namespace utf8
}  // namespace util
