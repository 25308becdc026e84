/*
 * Decodes UTF-8 sequences and UTF-16 surrogates with light checks, so that damaged text still
 * gives code points. Utf8ToUtf16Lenient walks its bytes through ReadUtf8Lenient, which calls
 * DecodeUtf8, and writes each code point with PutCodePoint; ReadCodePoint reads the other way,
 * from UTF-16 units.
 */
#include "text/xml_code_points.h"

#include <cstring>

namespace xml_text {

size_t DecodeUtf8(const unsigned char* p, size_t avail, unsigned& cp, bool& cut) {
    cut = false;
    unsigned b = p[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    size_t extra;
    if (!(b & 0x20)) {
        extra = 1;
        cp = b & 0x1F;
    } else if (!(b & 0x10)) {
        extra = 2;
        cp = b & 0x0F;
    } else if (!(b & 0x08)) {
        extra = 3;
        cp = b & 0x07;
    } else {
        return 0;
    }
    for (size_t i = 1; i <= extra; ++i) {
        if (i >= avail) {
            cut = true;
            return 0;
        }
        if (!(p[i] & 0x80)) return 0;
        // E2 82 AC builds 0x02, then 0x82, then 0x20AC; the result is 3.
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    return extra + 1;
}

int32_t ReadCodePoint(const wchar_t* s, size_t length, size_t& i) {
    uint32_t c = s[i++];
    if (c < 0xD800 || c > 0xDFFF) return (int32_t)c;
    if (i >= length || !s[i]) return -1;
    // D83D DE00 gives 0xF600 + 0x10000 = 0x1F600.
    return (int32_t)((((c & 0x3FF) << 10) | (s[i++] & 0x3FF)) + 0x10000);
}

std::wstring Utf8ToUtf16Lenient(const char* utf8, size_t count) {
    std::wstring out;
    if (!utf8) return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    size_t n = count == (size_t)-1 ? strlen(utf8) : count;
    // A sequence never gives more units than it has bytes, so this is enough.
    out.reserve(n);
    for (size_t i = 0; i < n;) {
        unsigned cp;
        size_t k = ReadUtf8Lenient(p + i, n - i, cp);
        if (!cp) break;
        wchar_t units[2];
        out.append(units, PutCodePoint(cp, units));
        i += k;
    }
    return out;
}

}  // namespace xml_text
