// Percent-encoding of query values and text replacement.
#include <gtest/gtest.h>
#include "sources/url_encode.h"

// Checks UrlEncode, PercentEncodeByte and the two text replacement functions against fixed
// expected strings. One table drives the encoder in both modes, with the reserved characters kept
// or encoded. The replacement cases fix that inserted text is not searched again and that an empty
// find ends.
TEST(UrlEncode, Table) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded null in x\0y, which a plain literal would cut off. A percent
    // sign is itself encoded, so %20 becomes %2520.
    struct {
        std::wstring in;
        bool reserved;
        std::wstring out;
    } cases[] = {
        {L"a/b", false, L"a/b"},
        {L"Rock and Roll", false, L"Rock%20and%20Roll"},
        {L"100%", false, L"100%25"},
        {L"%20", false, L"%2520"},
        {L"a\tb\x01", false, L"a%09b%01"},
        {L"x\0y"s, false, L"x%00y"},
        {L"\x7f", false, L"%7F"},
        {L"Beyonc\u00e9", false, L"Beyonc%C3%A9"},
        {L"\u4e2d", false, L"%E4%B8%AD"},
        {L"\u00e9t\u00e9 \u00e9", false, L"%C3%A9t%C3%A9%20%C3%A9"},
        {L"a+b", false, L"a+b"},
        {L"$&+,./:;=?@-_!*()'", false, L"$&+,./:;=?@-_!*()'"},
        {L"\"<>#{}|\\^~[]`", false, L"%22%3C%3E%23%7B%7D%7C%5C%5E%7E%5B%5D%60"},
        {L"a+b/c", true, L"a%2Bb%2Fc"},
        {L"$&,.:;=?@-_!*()'", true, L"%24%26%2C%2E%3A%3B%3D%3F%40%2D%5F%21%2A%28%29%27"},
        {L"", false, L""},
    };
    for (auto& c : cases) EXPECT_EQ(UrlEncode(c.in, c.reserved), c.out) << std::string(c.in.begin(), c.in.end());
    // A lone surrogate encodes as some bytes and the rest of the text is still encoded.
    std::wstring lone = UrlEncode(L"\xd800 x", false);
    // The surrogate's own bytes are left open: only the last four characters are fixed, the
    // encoded space and the x.
    EXPECT_EQ(lone.substr(lone.size() - 4), L"%20x");
    EXPECT_EQ(lone[0], L'%');
}

TEST(UrlEncode, PercentEncodeByte) {
    EXPECT_EQ(PercentEncodeByte(0), L"%00");
    EXPECT_EQ(PercentEncodeByte(0xAB), L"%AB");
    EXPECT_EQ(PercentEncodeByte(255), L"%FF");
}

TEST(ReplaceAll, NeverSearchesInsertedText) {
    EXPECT_EQ(ReplaceAll(L"\n", L"\r\n", L"a\nb\n"), L"a\r\nb\r\n");
    EXPECT_EQ(ReplaceAll(L"&", L"and", L"a & b & c"), L"a and b and c");
    EXPECT_EQ(ReplaceAll(L"a", L"aa", L"aaa"), L"aaaaaa");
    // Removing ab from aabbab leaves a and b, which now form a new ab. It stays, because the scan
    // does not go back.
    EXPECT_EQ(ReplaceAll(L"ab", L"", L"aabbab"), L"ab");
    EXPECT_EQ(ReplaceAll(L"", L"x", L"abc"), L"abc");  // an empty find changes nothing and ends
    std::wstring t = L"x-x-x";
    // The start offset 2 skips the first x. The following calls work on the t this one changed,
    // and a start of 100 lies past its 7 characters.
    EXPECT_EQ(ReplaceAllInPlace(t, L"x", L"yx", 2), L"x-yx-yx");
    EXPECT_EQ(ReplaceAllInPlace(t, L"", L"z"), L"x-yx-yx");
    EXPECT_EQ(ReplaceAllInPlace(t, L"-", L"", 100), L"x-yx-yx");
}
