// Code points for the XML document's converter: the lenient UTF-8 decoder, reading one code point from
// UTF-16, and writing one as UTF-16. The converter, the UTF-8 detection and the two string helpers below
// share them, so every path reads a sequence the same way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace xml_text {

// One UTF-8 sequence at p (avail bytes, at least 1): the lead byte's bits choose 1 to 3 continuation bytes,
// of which only the top bit is tested; overlong forms pass. Result: the bytes taken, 0 for an invalid
// sequence (cut set when the data ended inside it).
size_t DecodeUtf8(const unsigned char* p, size_t avail, unsigned& cp, bool& cut);

// The converter's reading of UTF-8: one sequence as above, or '?' for one byte of an invalid one. Result: the
// bytes taken (at least 1).
inline size_t ReadUtf8Lenient(const unsigned char* p, size_t avail, unsigned& cp) {
    bool cut;
    size_t k = DecodeUtf8(p, avail, cp, cut);
    if (k) return k;
    cp = '?';
    return 1;
}

// The code point at s[i] of a UTF-16 text of length units; i moves past it. A surrogate followed by
// another non-zero unit is combined with it whatever that unit is; one at the end or before a 0 unit
// gives -1 (i moves past it alone).
int32_t ReadCodePoint(const wchar_t* s, size_t length, size_t& i);

// Writes cp as one unit or, from 0x10000, a surrogate pair, to out when given; the result is the units.
inline size_t PutCodePoint(uint32_t cp, wchar_t* out) {
    if (cp < 0x10000) {
        if (out) out[0] = (wchar_t)cp;
        return 1;
    }
    if (out) {
        out[0] = (wchar_t)(0xD800 + (((cp - 0x10000) >> 10) & 0x3FF));
        out[1] = (wchar_t)(0xDC00 + (cp & 0x3FF));
    }
    return 2;
}

// UTF-8 to UTF-16 up to a 0 code point (or the end): an invalid sequence gives '?' and the decoding goes on
// at the next byte. Unlike Utf8ToUtf16 it never stops early.
std::wstring Utf8ToUtf16Lenient(const char* utf8, size_t count = (size_t)-1);

}  // namespace xml_text
