// brisquel's string toolbox: UTF-16 / UTF-8 / code-page conversion, number parsing, wildcard matching,
// edit distance, trimming and splitting, path-string helpers, and an MD5 digest.
// Everything here is a pure function or a small owning object; any thread may use it.
//
// Counts: wherever a function takes "at most count" units or bytes, the input also ends at its first NUL;
// a count of (size_t)-1 (or -1 passed as an int) means no limit.
// ASCII folding maps A-Z to a-z and nothing else.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// -------------------------------------------------------------------------------------------------------
// Unit searches over [p, end), eight units at a time where SSE2 is there (large replies and documents).

// The first unit in [p, end) that is a or b, or end.
inline const wchar_t* FindUnit(const wchar_t* p, const wchar_t* end, wchar_t a, wchar_t b) {
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi16((short)a), vb = _mm_set1_epi16((short)b);
    for (; end - p >= 8; p += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb)));
        if (hits) return p + (__builtin_ctz((unsigned)hits) >> 1);
    }
#endif
    for (; p < end; ++p)
        if (*p == a || *p == b) return p;
    return end;
}

// The first unit in [p, end) that is a, b or c, or end.
inline const wchar_t* FindUnit(const wchar_t* p, const wchar_t* end, wchar_t a, wchar_t b, wchar_t c) {
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi16((short)a), vb = _mm_set1_epi16((short)b), vc = _mm_set1_epi16((short)c);
    for (; end - p >= 8; p += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb)), _mm_cmpeq_epi16(v, vc));
        int hits = _mm_movemask_epi8(m);
        if (hits) return p + (__builtin_ctz((unsigned)hits) >> 1);
    }
#endif
    for (; p < end; ++p)
        if (*p == a || *p == b || *p == c) return p;
    return end;
}

// How many units of [p, end) are a.
inline size_t CountUnit(const wchar_t* p, const wchar_t* end, wchar_t a) {
    size_t n = 0;
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi16((short)a), ones = _mm_set1_epi16(1);
    while (end - p >= 8) {
        // Sixteen-bit lane counts, summed before any can pass 0x7FFF.
        size_t blocks = (size_t)(end - p) / 8;
        if (blocks > 0x7FFF) blocks = 0x7FFF;
        __m128i lanes = _mm_setzero_si128();
        for (size_t i = 0; i < blocks; ++i, p += 8)
            lanes = _mm_sub_epi16(lanes, _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), va));
        __m128i s = _mm_madd_epi16(lanes, ones);
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
        n += (size_t)_mm_cvtsi128_si32(s);
    }
#endif
    for (; p < end; ++p) n += *p == a;
    return n;
}

// -------------------------------------------------------------------------------------------------------
// Numbers and matching

// Optional "-", then "0x"/"0X" selects base 16, "0" followed by 0-7 selects base 8, otherwise base 10.
// Reads digits of the base until the first other character or until max_chars characters (sign and prefix
// included) were looked at. No digits give 0; overflow wraps; "+" is not accepted.
int TextToInt(const wchar_t* text, size_t max_chars = (size_t)-1);
int TextToIntA(const char* text, size_t max_chars = (size_t)-1);
// The same; overflow is set when the value did not fit in 32 bits (and wrapped).
int TextToInt(const wchar_t* text, size_t max_chars, bool& overflow);

// (x * 10^n + 0.5) truncated toward zero to a 32-bit int (saturating), divided by 10^n; n may be negative.
double RoundTo(double x, int n);

// "*" matches any run (also empty), "?" any one character, everything else with ASCII folding. The pattern
// ends at its NUL or at separator (0 for none) and must consume the whole text. O(len text * len pattern).
bool WildcardMatch(const wchar_t* text, const wchar_t* pattern, wchar_t separator = 0);
// Patterns separated by separator, tried in order; after each separator further separators and then spaces
// are skipped. Separator 0: the whole list is one pattern. An empty list gives false.
bool WildcardMatchList(const wchar_t* text, const wchar_t* patterns, wchar_t separator);

// Levenshtein distance (insert, delete, substitute cost 1); fold compares with ASCII folding.
unsigned EditDistance(const wchar_t* a, size_t len_a, const wchar_t* b, size_t len_b, bool fold);

// Appends the decimal text of value.
void AppendDecimal(std::wstring& out, int value);

// -------------------------------------------------------------------------------------------------------
// Trimming, splitting, path strings

// Removes from the end every character found in set.
std::wstring& TrimRight(std::wstring& s, const wchar_t* set = L" \t\r\n");
// Removes space, tab, CR and LF from both ends / from the start.
std::wstring& Trim(std::wstring& s);
std::wstring& TrimLeft(std::wstring& s);

typedef std::vector<std::shared_ptr<std::wstring>> shared_wstring_list;
// Splits text at every occurrence of separator into out (cleared first). Empty pieces between separators and
// an empty last piece are not added (an empty first piece is); with trim every added piece is trimmed (and kept even when that empties
// it). An empty separator gives the whole text as one piece.
void SplitString(const std::wstring& text, const std::wstring& separator, shared_wstring_list& out,
                 bool trim = false);

// The character arguments below are one narrow character compared as a UTF-16 unit.
// Text after the last ch; the whole text when ch does not occur.
std::wstring AfterLast(const std::wstring& text, char ch);
std::wstring ToLowerAscii(const std::wstring& text);
// Erases everything up to and including the last ch; no change when ch does not occur.
void EraseThroughLast(std::wstring& s, char ch);
// Erases from the first / last ch to the end; no change when ch does not occur.
void TruncateAtFirst(std::wstring& s, char ch);
void TruncateAtLast(std::wstring& s, char ch);
// / : " * < > ? |  (the backslash is allowed)
bool IsBadFileNameChar(wchar_t c);

// -------------------------------------------------------------------------------------------------------
// Single characters

// Decodes one UTF-8 sequence from at most avail bytes (6 are looked at at most). Result: its length in bytes,
// 0 for an invalid sequence, a NUL or no input (code_point is then 0).
size_t Utf8DecodeChar(const char* src, size_t avail, unsigned& code_point);
// Encodes code_point as 1 to 6 bytes (0 above 0x7FFFFFFF); out may be null to ask for the length only.
size_t Utf8EncodeChar(unsigned code_point, char* out);
// A high surrogate followed by a low one gives the pair's code point and 2; any other unit gives itself and
// 1; a NUL or avail 0 gives 0.
size_t Utf16DecodeChar(const wchar_t* src, size_t avail, unsigned& code_point);
// 1..0xFFFF as one unit, 0x10000..0x10FFFF as a surrogate pair, otherwise 0 units; out may be null.
size_t Utf16EncodeChar(unsigned code_point, wchar_t* out);

// -------------------------------------------------------------------------------------------------------
// Buffers. Each writes a terminating NUL and returns the number of units/bytes written before it.
// out_capacity counts the NUL; output is cut at the last whole character that fits.

// Stops at the first invalid sequence, a sequence running past count, a code point of 0 or above 0x10FFFF.
// Never needs more than (input bytes + 1) units.
size_t Utf8ToUtf16(wchar_t* out, size_t out_capacity, const char* src, size_t count);
// Pairs surrogates; a lone surrogate is encoded as itself; stops when a pair would run past count.
// Never needs more than (3 * input units + 1) bytes.
size_t Utf16ToUtf8(char* out, size_t out_capacity, const wchar_t* src, size_t count);
// MultiByteToWideChar / WideCharToMultiByte with flags 0 (and no default character); 0 on failure.
// With out null the result is the size needed (without the NUL).
size_t CodePageToWide(wchar_t* out, size_t out_capacity, const char* src, size_t count, unsigned code_page);
size_t WideToCodePage(char* out, size_t out_capacity, const wchar_t* src, size_t count, unsigned code_page);
// Through a temporary UTF-16 buffer. With out null the result is the size needed (without the NUL).
size_t Utf8ToCodePage(char* out, size_t out_capacity, const char* src, size_t count, unsigned code_page);
size_t CodePageToUtf8(char* out, size_t out_capacity, const char* src, size_t count, unsigned code_page);

// Appends code-page / UTF-8 bytes (at most count, stopping at NUL) converted to UTF-16.
void AppendCodePageText(std::wstring& out, const char* src, size_t count, unsigned code_page);
void AssignCodePageText(std::wstring& out, const char* src, size_t count, unsigned code_page);
void AppendUtf8Text(std::wstring& out, const char* src, size_t count);

// Sniffing test: true when the n bytes are well-formed multi-byte sequences with at least one byte >= 0x80
// (NUL bytes are ordinary bytes here; pure ASCII gives false).
bool LooksLikeUtf8(const void* data, size_t n);

// -------------------------------------------------------------------------------------------------------
// Further helpers

std::string Int64ToTextA(int64_t value);
std::wstring Int64ToText(int64_t value);
// Lower-case hexadecimal text of value (as unsigned), no prefix.
std::wstring IntToHexText(int value);
// Text of x with decimals digits after the point: |x| rounded as floor(|x| * 10^n + 0.5), "-" for negative,
// "+" for non-negative when plus_sign, "0." and leading zeros when needed; cut at size with a NUL.
// Result: characters written (without the NUL).
size_t FormatFixed(char* out, size_t size, double x, unsigned decimals, bool plus_sign = false);
size_t FormatFixed(wchar_t* out, size_t size, double x, unsigned decimals, bool plus_sign = false);
// ASCII copies by character of at most count units (stopping at NUL); appended to out.
void CopyAsciiToWide(std::wstring& out, const char* src, size_t count = (size_t)-1);
void CopyWideToAscii(std::string& out, const wchar_t* src, size_t count = (size_t)-1);
// Copies at most size - 1 units and always terminates (nothing written when size is 0).
void CopyWideN(wchar_t* out, const wchar_t* src, size_t size);
int Min3(int a, int b, int c);
// <0, 0, >0 as a compares to b, optionally with ASCII folding.
int CompareChar(wchar_t a, wchar_t b, bool fold);
wchar_t ToLowerAsciiChar(wchar_t c);
// Each byte as two lower-case hexadecimal digits, appended to out.
void BytesToHex(const void* data, size_t n, std::wstring& out);
// Pairs of hexadecimal digits into bytes (appended); stops at the first pair that is not hexadecimal.
// Result: bytes added.
size_t HexToBytes(const wchar_t* hex, std::vector<uint8_t>& out);
// Splits a buffer of NUL-separated wide strings (at most n units) into pointers to each string's start; runs
// of NULs are skipped. out is cleared first.
void SplitNulSeparated(const wchar_t* buffer, size_t n, std::vector<const wchar_t*>& out);
// Every sequence of the NUL-terminated text decodes.
bool IsValidUtf8(const char* text);
// No byte of the NUL-terminated text is 0x80 or above.
bool IsAsciiText(const char* text);
// Length of the first UTF-8 sequence (0 when invalid or at the NUL).
size_t Utf8CharLength(const char* text);
// Bytes covered by at most n UTF-8 characters from text (stops at the NUL or an invalid sequence).
size_t Utf8Advance(const char* text, size_t n);
// The first byte is NUL (a null pointer counts as empty).
bool IsEmptyText(const char* text);

// -------------------------------------------------------------------------------------------------------
// MD5 (RFC 1321)

class MD5 {
public:
    MD5() { Reset(); }
    void Reset();
    void Update(const void* data, size_t n);
    void Update(const std::string& text) { Update(text.data(), text.size()); }
    void Update(const char* text);
    // The 16 digest bytes of everything added so far; further Update calls continue the message.
    const uint8_t* Digest();
    // Lower-case hexadecimal text of n bytes.
    static std::string ToHex(const void* bytes, size_t n);
    std::string ToHex() { return ToHex(Digest(), 16); }

private:
    void Block(const uint8_t* block);
    uint32_t m_state[4];
    uint64_t m_bits;
    uint8_t m_buffer[64];
    uint8_t m_digest[16];
    bool m_digest_valid;
};

// -------------------------------------------------------------------------------------------------------
// Owning converters: each converts in its constructor and exposes the NUL-terminated result for its lifetime.

namespace util {
namespace utf8 {

template <typename T>
class string_convert_base {
public:
    virtual ~string_convert_base() { delete[] m_buffer; }
    string_convert_base(const string_convert_base&) = delete;
    string_convert_base& operator=(const string_convert_base&) = delete;
    const T* get_ptr() const { return m_buffer ? m_buffer : empty(); }
    operator const T*() const { return get_ptr(); }
    // Units before the NUL.
    size_t length() const { return m_length; }

protected:
    string_convert_base() {}
    // Allocates size units (at least 1) holding an empty text.
    T* alloc(size_t size) {
        delete[] m_buffer;
        m_buffer = new T[size ? size : 1];
        m_buffer[0] = 0;
        m_length = 0;
        return m_buffer;
    }
    T* m_buffer = nullptr;
    size_t m_length = 0;

private:
    static const T* empty() {
        static const T zero = 0;
        return &zero;
    }
};

// UTF-16 (at most count units) to UTF-8.
class string_utf8_from_utf16 : public string_convert_base<char> {
public:
    explicit string_utf8_from_utf16(const wchar_t* src, size_t count = (size_t)-1);
    // Through the string's own terminator, so that a lone high surrogate at its end is kept.
    explicit string_utf8_from_utf16(const std::wstring& src) : string_utf8_from_utf16(src.c_str()) {}
};

// UTF-8 (at most count bytes) to UTF-16, stopping at the first invalid sequence.
class string_utf16_from_utf8 : public string_convert_base<wchar_t> {
public:
    explicit string_utf16_from_utf8(const char* src, size_t count = (size_t)-1);
    explicit string_utf16_from_utf8(const std::string& src) : string_utf16_from_utf8(src.c_str(), src.size()) {}
};

// UTF-16 (at most count units) to the given code page (CP_ACP = 0 for the system's).
class string_ansi_from_utf16 : public string_convert_base<char> {
public:
    string_ansi_from_utf16(const wchar_t* src, size_t count, unsigned code_page);
    string_ansi_from_utf16(const std::wstring& src, unsigned code_page)
        : string_ansi_from_utf16(src.c_str(), src.size(), code_page) {}
};

}  // namespace utf8
}  // namespace util
