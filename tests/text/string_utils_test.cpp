// Numbers, matching, trimming, splitting, path strings, formatting and MD5 of the text toolbox.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "text/string_utils.h"

namespace {

// One row of the number table. max is the largest number of characters the parser may look at, and
// (size_t)-1 means no limit, so the row {"123", 2, 12} must stop before the 3.
struct IntCase {
    const wchar_t* text;
    size_t max;
    int expected;
};

// The base follows from the prefix: 0x means hexadecimal, and a 0 followed by an octal digit means
// octal. So "010" gives 8, "019" gives 1 because the 9 ends the octal number, yet "08" gives 8. A
// minus may come before the prefix, a plus is not accepted, and text without digits gives 0.
TEST(TextToInt, PrefixesSignsAndLimits) {
    const IntCase cases[] = {
        {L"0x1A", (size_t)-1, 26}, {L"0X1a", (size_t)-1, 26}, {L"010", (size_t)-1, 8},  {L"08", (size_t)-1, 8},
        {L"-12abc", (size_t)-1, -12}, {L"+5", (size_t)-1, 0},  {L"123", 2, 12},          {L"", (size_t)-1, 0},
        {L"-", (size_t)-1, 0},        {L"0x", (size_t)-1, 0},  {L"0xg", (size_t)-1, 0},  {L"-0x10", (size_t)-1, -16},
        {L"0", (size_t)-1, 0},        {L"019", (size_t)-1, 1}, {L"-123", 3, -12},        {L"0x1A", 3, 1},
        {L"42 7", (size_t)-1, 42},    {L"123", 0, 0},
    };
    for (const IntCase& c : cases) {
        std::string narrow;
        CopyWideToAscii(narrow, c.text);
        // The limit counts prefix characters too: "0x1A" with max 3 is read as "0x1" and gives 1.
        // The wide and the narrow parser have to agree on every row.
        EXPECT_EQ(TextToInt(c.text, c.max), c.expected) << narrow << " max " << c.max;
        EXPECT_EQ(TextToIntA(narrow.c_str(), c.max), c.expected) << narrow << " max " << c.max;
    }
}

TEST(TextToInt, OverflowWrapsAndIsReported) {
    // Starts as true so that the first check proves the call clears the flag, rather than only
    // setting it on overflow.
    bool overflow = true;
    EXPECT_EQ(TextToInt(L"2147483647", (size_t)-1, overflow), 2147483647);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(TextToInt(L"-2147483648", (size_t)-1, overflow), (int)0x80000000u);
    EXPECT_FALSE(overflow);
    // 4294967301 is 2^32 + 5, so wrapping to 32 bits leaves 5. The flag is the only sign that the
    // value did not fit, and the overload without it returns the same 5.
    EXPECT_EQ(TextToInt(L"4294967301", (size_t)-1, overflow), 5);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(TextToInt(L"4294967301"), 5);
}

TEST(RoundTo, Table) {
    EXPECT_DOUBLE_EQ(RoundTo(2.5, 0), 3);
    EXPECT_DOUBLE_EQ(RoundTo(0.125, 2), 0.13);
    EXPECT_DOUBLE_EQ(RoundTo(1234, -2), 1200);
    // Negative values do not round to the nearest integer here: -1.6 gives -1, which is what
    // adding 0.5 and cutting off the fraction yields (-1.1 becomes -1).
    EXPECT_DOUBLE_EQ(RoundTo(-1.6, 0), -1);
    EXPECT_DOUBLE_EQ(RoundTo(1.23456, 3), 1.235);
    EXPECT_DOUBLE_EQ(RoundTo(5e12, 0), 2147483647.0);  // saturates instead of undefined conversion
}

// The matcher as first written: tries the rest of the pattern at every position after a "*" (exponential).
bool reference_match(const wchar_t* t, const wchar_t* p, wchar_t sep) {
    // The pattern stops at the terminator or at the first separator. With sep 0 the second test is
    // off and the pattern runs to its terminator.
    auto end = [sep](const wchar_t* q) { return *q == 0 || (sep && *q == sep); };
    // Folds A to Z only, so accented letters match just themselves.
    auto fold = [](wchar_t c) { return (c >= 'A' && c <= 'Z') ? (wchar_t)(c + 32) : c; };
    for (;;) {
        if (end(p)) return *t == 0;
        if (*p == L'*') {
            // A star at the end takes whatever text is left, including none.
            if (end(p + 1)) return true;
            // Tries the rest of the pattern at every remaining position, the terminator included,
            // because that rest may match empty text: in "a" against "a**" the second star is
            // reached with no text left. Both ways out of this loop return, so the code below runs
            // only for patterns that do not start with a star.
            for (;; ++t) {
                if (reference_match(t, p + 1, sep)) return true;
                if (!*t) return false;
            }
        }
        // A question mark needs a real character: in "ac" against "a?c" it takes the c, and the
        // pattern's own c then meets the end of the text.
        if (!*t) return false;
        if (*p != L'?' && fold(*p) != fold(*t)) return false;
        ++p;
        ++t;
    }
}

// sep ends the pattern early, as in "abc;zzz" with ';', where only "abc" counts. A sep of 0 uses
// the whole pattern.
struct MatchCase {
    const wchar_t* text;
    const wchar_t* pattern;
    wchar_t sep;
    bool expected;
};

TEST(WildcardMatch, Table) {
    const MatchCase cases[] = {
        {L"Various Artists", L"various*", 0, true},
        {L"Various Artists", L"Various", 0, false},
        {L"", L"*", 0, true},
        {L"x", L"x*y", 0, false},
        {L"\u00e9", L"\u00c9", 0, false},
        {L"abc", L"a?c", 0, true},
        {L"ac", L"a?c", 0, false},
        {L"abcbd", L"a*b?", 0, true},
        {L"a", L"a**", 0, true},
        {L"", L"", 0, true},
        {L"a", L"", 0, false},
        {L"abc", L"abc;zzz", L';', true},
        {L"abc", L"ab;c", L';', false},
        {L"ab", L"*;", L';', true},
        {L"mississippi", L"m*iss*pi", 0, true},
        {L"mississippi", L"m*iss*pix", 0, false},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(WildcardMatch(c.text, c.pattern, c.sep), c.expected)
            << std::string(c.pattern, c.pattern + wcslen(c.pattern));
        // The reference is held to the same table, because the random comparison below is only
        // worth as much as the reference itself.
        EXPECT_EQ(reference_match(c.text, c.pattern, c.sep), c.expected);
    }
}

TEST(WildcardMatch, SameAnswersAsTheFullSearch) {
    // A fixed seed gives the same texts and patterns on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    const wchar_t text_chars[] = L"abAB";
    const wchar_t pattern_chars[] = L"ab*?A;";
    for (int n = 0; n < 20000; ++n) {
        std::wstring t, p;
        // Up to 7 characters of text and 6 of pattern from tiny alphabets keep the exponential
        // reference quick and make partial and full matches frequent.
        for (int i = rng() % 8; i > 0; --i) t += text_chars[rng() % 4];
        for (int i = rng() % 7; i > 0; --i) p += pattern_chars[rng() % 6];
        // With ';' as separator the pattern is cut at its first ';'. With 0 the ';' is an ordinary
        // character, which the texts never contain, so such a pattern cannot match.
        wchar_t sep = (rng() % 2) ? L';' : 0;
        ASSERT_EQ(WildcardMatch(t.c_str(), p.c_str(), sep), reference_match(t.c_str(), p.c_str(), sep))
            << "text " << std::string(t.begin(), t.end()) << " pattern " << std::string(p.begin(), p.end());
    }
}

// Thirty "*a" followed by "*b" over 20,000 letters a is the worst case for backtracking: each star
// can stop almost anywhere, and only the missing b decides the result.
TEST(WildcardMatch, ManyStarsStayFast) {
    std::wstring text(20000, L'a');
    std::wstring pattern;
    for (int i = 0; i < 30; ++i) pattern += L"*a";
    pattern += L"*b";
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WildcardMatch(text.c_str(), pattern.c_str()));
    // One b at the end turns the same search into a match, so a matcher that merely gives up early
    // would fail here.
    text += L'b';
    EXPECT_TRUE(WildcardMatch(text.c_str(), pattern.c_str()));
    // Exponential backtracking would not finish at all; this only guards against that.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(WildcardMatchList, SeparatorsSpacesAndEmptyLists) {
    // Spaces after a separator are skipped, so the second pattern is "b*" and not "  b*".
    EXPECT_TRUE(WildcardMatchList(L"bz", L"a*;  b*", L';'));
    EXPECT_TRUE(WildcardMatchList(L"bz", L"a*;;; b*", L';'));
    EXPECT_FALSE(WildcardMatchList(L"bz", L"a*;c*", L';'));
    EXPECT_FALSE(WildcardMatchList(L"bz", L"", L';'));
    // An empty list holds no pattern at all, so even empty text does not match it, unlike
    // WildcardMatch with an empty pattern.
    EXPECT_FALSE(WildcardMatchList(L"", L"", L';'));
    // A pattern's own trailing spaces count.
    EXPECT_FALSE(WildcardMatchList(L"ab", L"ab ;x", L';'));
    // Without a separator the whole list is one pattern.
    EXPECT_FALSE(WildcardMatchList(L"bz", L"a*;b*", 0));
    EXPECT_TRUE(WildcardMatchList(L"a;b", L"a;b", 0));
}

// Counts single insertions, deletions and replacements: "kitten" to "sitting" takes two
// replacements and one added g, so 3. The last argument ignores case, but for ASCII letters only.
TEST(EditDistance, Table) {
    EXPECT_EQ(EditDistance(L"Song", 4, L"song", 4, false), 1u);
    EXPECT_EQ(EditDistance(L"Song", 4, L"song", 4, true), 0u);
    EXPECT_EQ(EditDistance(L"", 0, L"abc", 3, false), 3u);
    EXPECT_EQ(EditDistance(L"abc", 3, L"", 0, false), 3u);
    EXPECT_EQ(EditDistance(L"kitten", 6, L"sitting", 7, false), 3u);
    EXPECT_EQ(EditDistance(L"flaw", 4, L"lawn", 4, false), 2u);
    EXPECT_EQ(EditDistance(L"\u00c9", 1, L"\u00e9", 1, true), 1u);
    // Only the given lengths count.
    EXPECT_EQ(EditDistance(L"abcdef", 3, L"abcxyz", 3, false), 0u);
}

TEST(Decimal, IntAndInt64Text) {
    std::wstring s = L"n=";
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    // Each call appends, so the three numbers run together after "n=".
    AppendDecimal(s, -2147483647 - 1);
    AppendDecimal(s, 0);
    AppendDecimal(s, 42);
    EXPECT_EQ(s, L"n=-2147483648042");
    EXPECT_EQ(Int64ToText(-9223372036854775807LL - 1), L"-9223372036854775808");
    EXPECT_EQ(Int64ToTextA(1234567890123LL), "1234567890123");
    EXPECT_EQ(IntToHexText(255), L"ff");
    // Negative numbers show their 32-bit two's complement pattern, without a minus sign.
    EXPECT_EQ(IntToHexText(-1), L"ffffffff");
    EXPECT_EQ(IntToHexText(0), L"0");
}

TEST(Trim, SetsAndEnds) {
    std::wstring s = L" \t a b \r\n";
    // Only characters of the given set are removed: the newline goes, then the carriage return,
    // which is not in the set, stops the trimming and protects the space before it.
    EXPECT_EQ(TrimRight(s, L" \n"), L" \t a b \r");
    s = L" \t a b \r\n";
    EXPECT_EQ(Trim(s), L"a b");
    s = L"\r\n x ";
    EXPECT_EQ(TrimLeft(s), L"x ");
    s = L" \t\r\n";
    EXPECT_EQ(Trim(s), L"");
}

std::vector<std::wstring> split(const std::wstring& text, const std::wstring& sep, bool trim) {
    shared_wstring_list out;
    // A leftover entry shows that SplitString replaces the contents of the list instead of adding
    // to them.
    out.push_back(std::make_shared<std::wstring>(L"stale"));
    SplitString(text, sep, out, trim);
    std::vector<std::wstring> pieces;
    for (auto& p : out) pieces.push_back(*p);
    return pieces;
}

TEST(SplitString, PiecesEmptiesAndTrim) {
    typedef std::vector<std::wstring> V;
    EXPECT_EQ(split(L"a;b;c", L";", false), (V{L"a", L"b", L"c"}));
    EXPECT_EQ(split(L"a;;b;", L";", false), (V{L"a", L"b"}));
    // Only the first piece is kept when empty.
    EXPECT_EQ(split(L";a", L";", false), (V{L"", L"a"}));
    // The empty piece before the first separator is kept, while the one between the separators and
    // the one after the last are dropped.
    EXPECT_EQ(split(L";;a;", L";", false), (V{L"", L"a"}));
    EXPECT_EQ(split(L";", L";", false), (V{L""}));
    EXPECT_EQ(split(L"<>a", L"<>", true), (V{L"", L"a"}));
    EXPECT_EQ(split(L"a<>b<>", L"<>", false), (V{L"a", L"b"}));
    // Whether a piece is empty is decided before trimming: the middle one holds a space and a tab,
    // so it is kept and then becomes empty.
    EXPECT_EQ(split(L" a ; \t;b", L";", true), (V{L"a", L"", L"b"}));
    EXPECT_EQ(split(L"", L";", false), V{});
    // An empty separator does not split; the whole text is the single piece.
    EXPECT_EQ(split(L"abc", L"", false), (V{L"abc"}));
}

TEST(PathStrings, Helpers) {
    EXPECT_EQ(AfterLast(L"C:\\music\\song.lrc", '\\'), L"song.lrc");
    EXPECT_EQ(AfterLast(L"song.lrc", '\\'), L"song.lrc");
    EXPECT_EQ(AfterLast(L"dir\\", '\\'), L"");
    // The three editing functions share one signature, so a pointer to each lets one table cover
    // them. When the character is absent, the text must stay as it was.
    struct Case {
        void (*edit)(std::wstring&, char);
        const wchar_t* text;
        char ch;
        const wchar_t* expected;
    } cases[] = {
        {TruncateAtLast, L"song.lrc", '.', L"song"},   {TruncateAtLast, L"a.b.c", '.', L"a.b"},
        {TruncateAtLast, L"song", '.', L"song"},       {TruncateAtFirst, L"a.b.c", '.', L"a"},
        {TruncateAtFirst, L"song", '.', L"song"},      {EraseThroughLast, L"song", '\\', L"song"},
        {EraseThroughLast, L"C:\\a\\b.lrc", '\\', L"b.lrc"}, {EraseThroughLast, L"dir\\", '\\', L""},
    };
    for (const Case& c : cases) {
        std::wstring s = c.text;
        c.edit(s, c.ch);
        EXPECT_EQ(s, c.expected);
    }
    // A narrow character above 0x7F stands for the UTF-16 unit of the same value.
    EXPECT_EQ(AfterLast(L"a\u00e9b", '\xe9'), L"b");
    EXPECT_EQ(ToLowerAscii(L"ABC \u00c9z"), L"abc \u00c9z");
    for (wchar_t c : std::wstring(L"/:\"*<>?|")) EXPECT_TRUE(IsBadFileNameChar(c)) << (int)c;
    // The backslash is accepted although it separates folders, so a check with this function does
    // not reject relative paths.
    for (wchar_t c : std::wstring(L"\\a .-_()")) EXPECT_FALSE(IsBadFileNameChar(c)) << (int)c;
}

// A negative value that rounds to zero keeps its sign: -0.004 with two digits prints "-0.00". The
// plus flag adds a sign to positive numbers.
TEST(FormatFixed, RoundingSignsAndCuts) {
    char buf[32];
    struct Case {
        double x;
        unsigned n;
        bool plus;
        const char* text;
    } cases[] = {
        {3.14159, 2, false, "3.14"}, {0.05, 2, false, "0.05"},  {-1.5, 0, false, "-2"}, {2.675, 1, true, "+2.7"},
        {0, 3, false, "0.000"},      {-0.004, 2, false, "-0.00"}, {123.0, 0, true, "+123"}, {0.5, 1, false, "0.5"},
    };
    for (const Case& c : cases) {
        FormatFixed(buf, sizeof(buf), c.x, c.n, c.plus);
        EXPECT_STREQ(buf, c.text);
    }
    wchar_t wbuf[5];
    // Five units hold four characters and the terminator, so "12.346" is cut to "12.3". The result
    // is the length written, not the length the full text would need, as snprintf would report.
    EXPECT_EQ(FormatFixed(wbuf, 5, 12.3456, 3), 4u);
    EXPECT_STREQ(wbuf, L"12.3");
}

TEST(SmallHelpers, CopiesComparesHexAndLists) {
    std::wstring w = L">";
    // Appends to the text already there and takes at most two characters of the source.
    CopyAsciiToWide(w, "abc", 2);
    EXPECT_EQ(w, L">ab");
    std::string a;
    CopyWideToAscii(a, L"xyz");
    EXPECT_EQ(a, "xyz");
    wchar_t buf[4] = {L'?', L'?', L'?', L'?'};
    // The size of 4 includes the terminator, so three characters are copied and the buffer always
    // ends properly.
    CopyWideN(buf, L"abcdef", 4);
    EXPECT_STREQ(buf, L"abc");
    CopyWideN(buf, L"a", 4);
    EXPECT_STREQ(buf, L"a");
    EXPECT_EQ(Min3(3, -1, 2), -1);
    EXPECT_EQ(CompareChar(L'A', L'a', true), 0);
    EXPECT_NE(CompareChar(L'A', L'a', false), 0);
    EXPECT_LT(CompareChar(L'a', L'b', true), 0);
    EXPECT_EQ(ToLowerAsciiChar(L'Q'), L'q');
    EXPECT_EQ(ToLowerAsciiChar(L'\u00c9'), L'\u00c9');

    const uint8_t bytes[] = {0x00, 0x7f, 0xab, 0xff};
    std::wstring hex;
    BytesToHex(bytes, 4, hex);
    EXPECT_EQ(hex, L"007fabff");
    std::vector<uint8_t> back;
    EXPECT_EQ(HexToBytes(L"007FabFF", back), 4u);
    EXPECT_EQ(back, std::vector<uint8_t>(bytes, bytes + 4));
    back.clear();
    // Conversion stops at the first pair that is not hexadecimal, so the valid 34 after it is not
    // read.
    EXPECT_EQ(HexToBytes(L"12zz34", back), 1u);
    EXPECT_EQ(HexToBytes(L"123", back), 1u);  // an odd digit at the end is left

    const wchar_t multi[] = L"one\0\0two\0three\0";
    std::vector<const wchar_t*> parts;
    // The size in units less one leaves out the terminator the compiler adds to the literal. The
    // empty piece between the two adjacent zeros is skipped.
    SplitNulSeparated(multi, sizeof(multi) / sizeof(wchar_t) - 1, parts);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_STREQ(parts[0], L"one");
    EXPECT_STREQ(parts[1], L"two");
    EXPECT_STREQ(parts[2], L"three");
    // The first five units are "one" and two zeros. A count of 1 after the earlier 3 shows that
    // the list is refilled, not extended.
    SplitNulSeparated(multi, 5, parts);
    ASSERT_EQ(parts.size(), 1u);

    EXPECT_TRUE(IsEmptyText(""));
    EXPECT_TRUE(IsEmptyText(nullptr));
    EXPECT_FALSE(IsEmptyText("x"));
    EXPECT_TRUE(IsAsciiText("plain\x7f"));
    EXPECT_FALSE(IsAsciiText("caf\xc3\xa9"));
}

std::string md5_hex(const std::string& s) {
    MD5 m;
    m.Update(s);
    return m.ToHex();
}

TEST(MD5, KnownDigests) {
    EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5_hex("a"), "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5_hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(md5_hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
    // Lengths around the padding boundary.
    EXPECT_EQ(md5_hex(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
    // MD5 padding needs one marker byte and eight length bytes. 55 bytes of data just fit into a
    // 64-byte block with them, 56 spill into a second block, and 64 fill a block and leave the
    // padding to the next.
    EXPECT_EQ(md5_hex(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(md5_hex(std::string(64, 'a')), "014842d480b571495a4a0363793f7367");
}

TEST(MD5, DigestContinuesPiecewiseAndReset) {
    MD5 m;
    m.Update("mess");
    // Asking for the digest midway must not disturb the running state: the later updates continue
    // from "mess" and must end in the digest of "message digest".
    std::string early = m.ToHex();
    EXPECT_EQ(early, md5_hex("mess"));
    EXPECT_EQ(m.ToHex(), early);  // unchanged until the next Update
    m.Update("age dig", 7);
    m.Update(std::string("est"));
    EXPECT_EQ(m.ToHex(), "f96b697d7cb7938d525a2f31aaf161d0");

    std::string big(1000, 'x');
    MD5 whole, pieces;
    whole.Update(big);
    // 37 does not divide the block size of 64, so the pieces cross block borders at changing
    // offsets. The last piece is a single byte, as 27 * 37 is 999, and min keeps it inside the
    // string.
    for (size_t i = 0; i < big.size(); i += 37) pieces.Update(big.data() + i, std::min<size_t>(37, big.size() - i));
    EXPECT_EQ(pieces.ToHex(), whole.ToHex());

    m.Reset();
    // After Reset the digest is that of empty input, so nothing of the earlier text remains.
    EXPECT_EQ(m.ToHex(), "d41d8cd98f00b204e9800998ecf8427e");
    const uint8_t bytes[] = {0x01, 0xfe};
    EXPECT_EQ(MD5::ToHex(bytes, 2), "01fe");
}

}  // namespace
