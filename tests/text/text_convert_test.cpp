// UTF-8 / UTF-16 / code-page conversions, the UTF-8 tests and the owning converters.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>

#include "text/string_utils.h"

namespace {

using util::utf8::string_ansi_from_utf16;
using util::utf8::string_utf16_from_utf8;
using util::utf8::string_utf8_from_utf16;

// Passes the byte count explicitly, so a NUL inside the bytes reaches the converter instead of
// cutting the argument short.
std::wstring utf16_of(const std::string& bytes) {
    std::wstring out;
    AppendUtf8Text(out, bytes.data(), bytes.size());
    return out;
}

// The returned string is a copy made from pointer and length, so it outlives the local converter
// that owns the buffer.
std::string utf8_of(const std::wstring& text) {
    string_utf8_from_utf16 c(text);
    return std::string(c.get_ptr(), c.length());
}

// avail is the count the decoder is told, not the size of the literal: "A" is offered with 0 bytes
// and a two-byte prefix with 6. A length of 0 means the sequence is refused, and code_point is
// then 0.
struct DecodeCase {
    const char* bytes;
    size_t avail;
    size_t length;
    unsigned code_point;
};

// Values can be checked by hand: in F8 88 80 80 80 the only payload bits are the 8 in the second
// byte, and 8 << 18 is 0x200000. The five- and six-byte forms are accepted here, although they lie
// above U+10FFFF; the UTF-16 conversion sets that limit itself.
TEST(Utf8DecodeChar, LengthsInvalidFormsAndOverlongs) {
    const DecodeCase cases[] = {
        {"A", 1, 1, 0x41},
        {"", 1, 0, 0},
        {"A", 0, 0, 0},
        {"\xC3\xA9", 2, 2, 0xE9},
        {"\xC3\xA9", 1, 0, 0},  // runs past the bytes available
        {"\xE2\x82\xAC", 3, 3, 0x20AC},
        {"\xF4\x8F\xBF\xBF", 4, 4, 0x10FFFF},
        {"\xF8\x88\x80\x80\x80", 5, 5, 0x200000},
        {"\xFC\x84\x80\x80\x80\x80", 6, 6, 0x4000000},
        {"\x80", 1, 0, 0},
        {"\xBF", 1, 0, 0},
        {"\xFE", 1, 0, 0},
        {"\xFF", 1, 0, 0},
        {"\xC0\x80", 2, 0, 0},  // overlong NUL
        {"\xC1\xBF", 2, 0, 0},
        {"\xC2\x80", 2, 2, 0x80},
        {"\xE0\x80\x80", 3, 0, 0},
        {"\xC3\x41", 2, 0, 0},  // second byte is not a continuation
        {"\xE2\x82", 6, 0, 0},  // NUL inside the sequence
        {"\xF0\x80\x80\x80", 4, 0, 0},
        {"\xF0\x80\xA0\x80", 4, 4, 0x800},
    };
    for (const DecodeCase& c : cases) {
        // The odd starting value proves that a refused sequence sets cp to 0 instead of leaving it
        // untouched.
        unsigned cp = 12345;
        EXPECT_EQ(Utf8DecodeChar(c.bytes, c.avail, cp), c.length) << c.bytes;
        EXPECT_EQ(cp, c.code_point) << c.bytes;
    }
}

// From two bytes up, each row holds the largest value of its length: 0x7FF is 11111 111111 in
// binary, giving DF BF. 0x80000000 needs a 32nd bit, which six bytes cannot carry, so its length
// is 0.
TEST(Utf8EncodeChar, LengthsAndBytes) {
    struct Case {
        unsigned cp;
        const char* bytes;
        size_t length;
    } cases[] = {
        {0x41, "A", 1},
        {0x7FF, "\xDF\xBF", 2},
        {0xFFFF, "\xEF\xBF\xBF", 3},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF", 4},
        {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF", 5},
        {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF", 6},
        {0x80000000u, "", 0},
    };
    for (const Case& c : cases) {
        char out[8] = {};
        // With a null output the encoder only reports the length, and that must agree with the
        // length of the real write below.
        EXPECT_EQ(Utf8EncodeChar(c.cp, nullptr), c.length);
        ASSERT_EQ(Utf8EncodeChar(c.cp, out), c.length);
        EXPECT_EQ(std::string(out, c.length), std::string(c.bytes));
        unsigned back;
        // A refused value wrote nothing, so there is nothing to decode back.
        if (c.length) {
            EXPECT_EQ(Utf8DecodeChar(out, c.length, back), c.length);
            EXPECT_EQ(back, c.cp);
        }
    }
}

TEST(Utf16Chars, PairsLoneSurrogatesAndLimits) {
    unsigned cp;
    const wchar_t pair[] = {0xDBFF, 0xDFFF, 0};
    // 0x10000 + (0x3FF << 10) + 0x3FF gives 0x10FFFF, the highest value a pair can hold. With a
    // count of 1 the low half is out of reach, and the high half comes back alone.
    EXPECT_EQ(Utf16DecodeChar(pair, 2, cp), 2u);
    EXPECT_EQ(cp, 0x10FFFFu);
    EXPECT_EQ(Utf16DecodeChar(pair, 1, cp), 1u);
    EXPECT_EQ(cp, 0xDBFFu);
    const wchar_t low_first[] = {0xDC00, 0xD800, 0};
    // A low surrogate cannot start a pair, so it is returned as a single unit and the high one
    // after it is left for the next call.
    EXPECT_EQ(Utf16DecodeChar(low_first, 2, cp), 1u);
    EXPECT_EQ(cp, 0xDC00u);
    EXPECT_EQ(Utf16DecodeChar(L"", 1, cp), 0u);

    wchar_t out[2];
    EXPECT_EQ(Utf16EncodeChar(0x41, out), 1u);
    EXPECT_EQ(Utf16EncodeChar(0x1F600, out), 2u);
    // 0x1F600 - 0x10000 is 0xF600; its upper ten bits are 0x3D and its lower ten 0x200, hence D83D
    // DE00.
    EXPECT_EQ(out[0], 0xD83D);
    EXPECT_EQ(out[1], 0xDE00);
    // Zero is the failure result as well as the result for NUL, so a caller cannot tell the two
    // apart by length.
    EXPECT_EQ(Utf16EncodeChar(0, out), 0u);
    EXPECT_EQ(Utf16EncodeChar(0x110000, out), 0u);
    EXPECT_EQ(Utf16EncodeChar(0x10000, nullptr), 2u);
}

TEST(Utf8ToUtf16, StopsAtTheFirstInvalidSequence) {
    EXPECT_EQ(utf16_of("\x41\xC3\xA9\xFF\x42"), L"A\u00e9");
    // F4 90 80 80 decodes to 0x110000, which no surrogate pair can express. The literal is split
    // because "cd" would otherwise be read as more hex digits of the last escape.
    EXPECT_EQ(utf16_of("ab\xF4\x90\x80\x80" "cd"), L"ab");  // above U+10FFFF
    EXPECT_EQ(utf16_of(std::string("ab\0cd", 5)), L"ab");
    wchar_t buf[8];
    // A sequence cut by the count is not converted.
    EXPECT_EQ(Utf8ToUtf16(buf, 8, "a\xE2\x82\xAC", 3), 1u);
    EXPECT_STREQ(buf, L"a");
    // Output is cut at the last whole character that fits.
    EXPECT_EQ(Utf8ToUtf16(buf, 3, "ab\xF0\x9F\x98\x80", (size_t)-1), 2u);
    // One unit for the letter, two for the pair and one for the terminator fill the buffer
    // exactly; the result leaves out the terminator.
    EXPECT_EQ(Utf8ToUtf16(buf, 4, "a\xF0\x9F\x98\x80", (size_t)-1), 3u);
}

TEST(Utf16ToUtf8, SurrogatesRoundTrip) {
    const std::wstring top = {(wchar_t)0xDBFF, (wchar_t)0xDFFF};
    EXPECT_EQ(utf8_of(top), "\xF4\x8F\xBF\xBF");
    EXPECT_EQ(utf16_of(utf8_of(top)), top);
    // A lone surrogate is written as itself and read back as itself.
    const std::wstring lone = {L'a', (wchar_t)0xD800, L'b', (wchar_t)0xDC05};
    EXPECT_EQ(utf8_of(lone), "a\xED\xA0\x80" "b\xED\xB0\x85");
    EXPECT_EQ(utf16_of(utf8_of(lone)), lone);
    // A pair that would run past the count is left out.
    char buf[16];
    // Utf16DecodeChar returns the cut high half as a unit of its own, but the string conversion
    // does not write it.
    EXPECT_EQ(Utf16ToUtf8(buf, 16, top.c_str(), 1), 0u);
    // Each character takes two bytes, so three bytes hold one character and the terminator.
    EXPECT_EQ(Utf16ToUtf8(buf, 3, L"\u00e9\u00e9", (size_t)-1), 2u);
}

TEST(Utf8RoundTrip, EveryScalarValueBand) {
    std::wstring text;
    // The values sit at the edges of the encoded lengths and on both sides of the surrogate range.
    // NUL is left out because it would end the conversion.
    for (unsigned cp : {0x1u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        // The count returned by the encoder decides how much is appended, so a second unit left
        // from an earlier pass is not picked up.
        wchar_t units[2];
        text.append(units, Utf16EncodeChar(cp, units));
    }
    EXPECT_EQ(utf16_of(utf8_of(text)), text);
}

// Pure ASCII and empty input give false, because at least one multi-byte sequence is required. A
// NUL does not end the scan, and FF with seven continuation bytes passes although Utf8DecodeChar
// refuses FF.
TEST(LooksLikeUtf8, Table) {
    struct Case {
        const char* bytes;
        size_t n;
        bool expected;
    } cases[] = {
        {"\xC3\xA9", 2, true}, {"\x41\x42", 2, false}, {"\xC3\x41", 2, false}, {"\x41\xE2\x82", 3, false},
        {"", 0, false},        {"\x80", 1, false},     {"a\0\xC3\xA9", 4, true}, {"\xFF\x80\x80\x80\x80\x80\x80\x80", 8, true},
        {"\xE2\x82\xAC", 3, true},
    };
    for (const Case& c : cases) EXPECT_EQ(LooksLikeUtf8(c.bytes, c.n), c.expected) << c.n;
}

TEST(Utf8Tests, ValidityLengthsAndAdvance) {
    EXPECT_TRUE(IsValidUtf8("caf\xC3\xA9 \xE2\x82\xAC"));
    EXPECT_FALSE(IsValidUtf8("caf\xC3"));
    EXPECT_FALSE(IsValidUtf8("\xC0\x80"));
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_EQ(Utf8CharLength("\xE2\x82\xAC!"), 3u);
    EXPECT_EQ(Utf8CharLength(""), 0u);
    // Counts characters but returns bytes: 1 + 2 + 3 is 6. The lines below show it stopping at the
    // end of the text and before a broken sequence.
    EXPECT_EQ(Utf8Advance("a\xC3\xA9\xE2\x82\xAC" "b", 3), 6u);
    EXPECT_EQ(Utf8Advance("a\xC3\xA9", 10), 3u);
    EXPECT_EQ(Utf8Advance("a\xC3", 10), 1u);
}

TEST(CodePages, ConvertThroughTheSystem) {
    std::wstring w;
    AssignCodePageText(w, "caf\xE9 \x80", (size_t)-1, 1252);
    EXPECT_EQ(w, L"caf\u00e9 \u20ac");
    AppendCodePageText(w, "xyz", 2, 1252);
    EXPECT_EQ(w, L"caf\u00e9 \u20acxy");
    AssignCodePageText(w, "", (size_t)-1, 1252);
    EXPECT_EQ(w, L"");

    char buf[16];
    EXPECT_EQ(WideToCodePage(buf, 16, L"\u00e9\u20ac", (size_t)-1, 1252), 2u);
    EXPECT_STREQ(buf, "\xE9\x80");
    // A null buffer of size 0 asks for the size needed, without the terminator.
    EXPECT_EQ(WideToCodePage(nullptr, 0, L"\u20ac", (size_t)-1, CP_UTF8), 3u);
    // Too small a buffer fails cleanly instead of writing past it.
    EXPECT_EQ(WideToCodePage(buf, 2, L"\u20ac", (size_t)-1, CP_UTF8), 0u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(WideToCodePage(buf, 1, L"abc", (size_t)-1, 1252), 0u);
    wchar_t wbuf[4];
    EXPECT_EQ(CodePageToWide(wbuf, 1, "abc", (size_t)-1, 1252), 0u);
    EXPECT_EQ(CodePageToWide(wbuf, 4, "abc", (size_t)-1, 1252), 3u);
    EXPECT_STREQ(wbuf, L"abc");

    EXPECT_EQ(Utf8ToCodePage(buf, 16, "caf\xC3\xA9", (size_t)-1, 1252), 4u);
    EXPECT_STREQ(buf, "caf\xE9");
    EXPECT_EQ(CodePageToUtf8(nullptr, 0, "caf\xE9", (size_t)-1, 1252), 5u);
    EXPECT_EQ(CodePageToUtf8(buf, 16, "caf\xE9", (size_t)-1, 1252), 5u);
    EXPECT_STREQ(buf, "caf\xC3\xA9");
}

TEST(Converters, OwningBuffers) {
    string_utf8_from_utf16 a(L"caf\u00e9", (size_t)-1);
    EXPECT_STREQ(a.get_ptr(), "caf\xC3\xA9");
    EXPECT_EQ(a.length(), 5u);
    string_utf8_from_utf16 cut(L"abcdef", 3);
    EXPECT_STREQ(cut, "abc");
    string_utf8_from_utf16 none(nullptr);
    EXPECT_STREQ(none, "");

    string_utf16_from_utf8 b("caf\xC3\xA9\xFFzz", (size_t)-1);
    EXPECT_STREQ(b.get_ptr(), L"caf\u00e9");
    // The temporary string is gone by the next line, so the check also needs the converter to hold
    // its own buffer.
    string_utf16_from_utf8 c(std::string("ab\0c", 4));
    EXPECT_STREQ(c, L"ab");

    string_ansi_from_utf16 d(L"caf\u00e9", (size_t)-1, 1252);
    EXPECT_STREQ(d, "caf\xE9");
}

// Two bytes per unit is not enough for UTF-8: three-byte characters used to be cut off.
TEST(Converters, AnsiBufferFitsMultiByteCodePages) {
    std::wstring euros(100, L'\u20ac');
    string_ansi_from_utf16 e(euros, CP_UTF8);
    ASSERT_EQ(e.length(), 300u);
    // Reading up to the terminator, rather than by length, also checks that the terminator stands
    // right after byte 300.
    EXPECT_EQ(std::string(e.get_ptr()), std::string(utf8_of(euros)));
    string_ansi_from_utf16 one(L"\u20ac", 1, CP_UTF8);
    EXPECT_STREQ(one, "\xE2\x82\xAC");
    string_ansi_from_utf16 empty(L"", (size_t)-1, CP_UTF8);
    EXPECT_STREQ(empty, "");
}

TEST(BadInput, TruncatedUtf8AtEveryPosition) {
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    const std::wstring full = utf16_of(text);
    // One unit each for the first three characters, two for the surrogate pair and one for 'z'.
    ASSERT_EQ(full.size(), 6u);
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        std::wstring part = utf16_of(text.substr(0, cut));
        // Every cut gives a prefix of the whole, made of whole characters.
        EXPECT_EQ(full.compare(0, part.size(), part), 0) << cut;
        // The bytes after the cut are still in memory here, so the converter has to obey the count
        // and not run on to the terminator.
        string_utf16_from_utf8 conv(text.c_str(), cut);
        EXPECT_EQ(std::wstring(conv.get_ptr()), part) << cut;
        // Only cuts at a character boundary after the first non-ASCII character look like UTF-8.
        bool boundary = cut == 3 || cut == 6 || cut == 10 || cut == 11;
        EXPECT_EQ(LooksLikeUtf8(text.data(), cut), boundary) << cut;
    }
}

TEST(BadInput, RandomBytesAndUnitsNeverOverrun) {
    std::mt19937 rng(11);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(rng() % 64, '\0');
        for (char& c : bytes) c = (char)(rng() & 0xFF);
        std::wstring wide;
        AppendUtf8Text(wide, bytes.data(), bytes.size());
        // No sequence gives more units than it has bytes; even a surrogate pair comes from four
        // bytes.
        EXPECT_LE(wide.size(), bytes.size());
        string_utf16_from_utf8 c(bytes);
        EXPECT_EQ(std::wstring(c.get_ptr()), wide);
        LooksLikeUtf8(bytes.data(), bytes.size());

        std::wstring units(rng() % 64, L'\0');
        // About a third of the units are forced into D800 to DFFF, so lone halves and accidental
        // pairs turn up often.
        for (wchar_t& u : units) u = (wchar_t)(rng() % 3 ? rng() & 0xFFFF : 0xD800 + rng() % 0x800);
        // Conversion ends at the first NUL, so the bounds and the comparison below use only the
        // units before it.
        size_t len = wcsnlen(units.c_str(), units.size());
        string_utf8_from_utf16 u8(units);
        // A single unit needs at most three bytes, and a pair needs four for its two units.
        EXPECT_LE(u8.length(), 3 * len);
        // Lone surrogates travel through UTF-8 and back unchanged.
        std::wstring back;
        AppendUtf8Text(back, u8.get_ptr(), u8.length());
        EXPECT_EQ(back, units.substr(0, len));
        string_ansi_from_utf16 a(units, CP_UTF8);
        string_ansi_from_utf16 b(units, 1252);
        EXPECT_LE(b.length(), 2 * len);
    }
}

}  // namespace
